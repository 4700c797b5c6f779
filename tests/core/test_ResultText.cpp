// The German meaning of each result code of the card library.

#include "ResultText.h"

#include "pelox.h"

#include <doctest/doctest.h>

#include <set>
#include <string>

// Checks a few codes against their exact error text, then walks the whole span of codes to see
// that each has a known meaning shared with no other.
TEST_SUITE("commands")
{
    TEST_CASE("every result that pelox.h names has a meaning of its own")
    {
        // The row for -99 covers the fallback: an unknown code must still show its number.
        const struct
        {
            int32_t result;
            const char *text;
        } cases[] = {
            {PELOX_ERR_RATE, "Fehler -4: Rate außerhalb des Bereichs"},
            {PELOX_ERR_HANDLE, "Fehler -1: Handle unbekannt oder geschlossen"},
            {PELOX_ERR_BUSY, "Fehler -5: Warteplatz der Karte belegt"},
            {-99, "Fehler -99: unbekannter Fehler"},
        };
        for (const auto &c : cases) {
            CAPTURE(c.result);
            CHECK(ErrorText(c.result) == c.text);
        }
        std::set<std::string> meanings;
        // Counts upward, so a code added below PELOX_ERR_RESERVED would go untested here.
        for (int32_t result = PELOX_ERR_RESERVED; result <= PELOX_OK; ++result) {
            CAPTURE(result);
            CHECK(ResultMeaning(result) != "unbekannter Fehler");
            meanings.insert(ResultMeaning(result));
        }
        // The set drops duplicates, so two codes sharing one text would shrink the count.
        CHECK(meanings.size() == 7);
        CHECK(ResultMeaning(7) == ResultMeaning(PELOX_OK)); // 0 or more is success
    }
}
