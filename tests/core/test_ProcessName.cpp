// The holder of a card as the texts name it: a process's program by the system's name for it,
// kept printable, beside its number.

#include "ProcessName.h"

#include <doctest/doctest.h>

#if defined(_WIN32)
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>

TEST_SUITE("commands")
{
    TEST_CASE("a holder is named by its program beside its number, or by its number alone")
    {
        CHECK(ProcessName::Holder(268, "pelox-pruefen") == "pelox-pruefen, Prozess 268");
        CHECK(ProcessName::Holder(268, "") == "Prozess 268");
    }

    TEST_CASE("a name a process gave itself is kept to one printable line")
    {
        const struct
        {
            const char *name;
            std::string given;
            std::string kept;
        } cases[] = {
            {"plain", "pelox-ausgabe", "pelox-ausgabe"},
            {"umlauts kept", "prüfen", "prüfen"},
            {"control characters", "a\nb\tc\x1b[2J", "a?b?c?[2J"},
            {"cut to 64 bytes", std::string(70, 'x'), std::string(64, 'x')},
            {"cut before a whole character", std::string(63, 'x') + "ü", std::string(63, 'x')},
        };
        for (const auto &c : cases) {
            CAPTURE(c.name);
            CHECK(ProcessName::Printable(c.given) == c.kept);
        }
    }

    TEST_CASE("the system names this process's program, and no process for 0")
    {
#if defined(_WIN32)
        const auto self = static_cast<int32_t>(GetCurrentProcessId());
#else
        const auto self = static_cast<int32_t>(getpid());
#endif
        CHECK(ProcessName::Of(self) == "core_tests");
        CHECK(ProcessName::Of(0).empty());
    }
}
