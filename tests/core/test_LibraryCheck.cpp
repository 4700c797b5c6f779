// pelox-pruefen's checks against the scriptable library: a card that never has room, a library
// whose every call fails, opens that give 0 or a handle twice. Each ends with its failing lines
// and status 1, never a hang, and never a call with a handle that is not open.

#include "FakeControl.h"
#include "LibraryCheck.h"

#include <doctest/doctest.h>

namespace {

struct CheckRun
{
    FakeControl fake;
    CheckReport report {nullptr};
    CallWatch watch;
    std::atomic<bool> interrupted {false};
    CheckOptions options;

    CheckRun()
    {
        fake.reset();
        fake.setReadyOnPoll(0); // the measuring loops end at their room limits
        options.seconds = 0.05;
    }
    ~CheckRun() { fake.reset(); }
    int run() { return LibraryCheck(options, report, watch, interrupted).run(); }
    int count(CheckReport::Result result, int check) const
    {
        int n = 0;
        for (const auto &line : report.lines())
            n += line.check == check && line.result == result;
        return n;
    }
};

} // namespace

TEST_SUITE("check")
{
    TEST_CASE("a card that never has room fails its room checks within their limits")
    {
        CheckRun r;
        r.fake.setDeviceCount(1);
        CHECK(r.run() == LibraryCheck::SomeFailed);
        CHECK(r.count(CheckReport::Passed, 1) == 8); // the library and its seven entry points
        CHECK(r.report.find(2, "Version 210 – bestanden"));
        CHECK(r.report.find(4, "Karte 1 öffnen: Handle 1001 – bestanden"));
        CHECK(r.count(CheckReport::Failed, 5) == 3);
        CHECK(r.report.find(5,
                            "20001 Punkte bei 100000 Punkten/s (dunkel): 0 Bilder – nicht "
                            "bestanden (kein Platz für ein Bild innerhalb 500 ms)"));
        CHECK(r.report.find(6, "kein Platz"));
        CHECK(r.report.find(7, "Karte 1 stoppen und schließen: Ergebnis 0 und 0 – bestanden"));
        CHECK(r.fake.countOf(FAKE_CLOSE_DEVICE) == 1);
        CHECK(r.fake.callsWithClosedHandles() == 0);
    }

    TEST_CASE("a library whose every call fails")
    {
        CheckRun r;
        r.fake.setFailEverything(1);
        CHECK(r.run() == LibraryCheck::SomeFailed);
        CHECK(r.report.find(2, "Version -1 – nicht bestanden (keine gültige Version)"));
        CHECK(r.report.find(3, "-1 Karten – nicht bestanden (Fehler -1)"));
        CHECK(r.fake.countOf(FAKE_OPEN_DEVICE) == 0);
    }

    TEST_CASE("opens that give 0 or a handle twice")
    {
        const struct
        {
            int mode;
            int opened, closes;
        } cases[] = {{FAKE_OPEN_ZERO, 0, 0}, {FAKE_OPEN_REPEATED, 1, 1}};
        for (const auto &c : cases) {
            CAPTURE(c.mode);
            CheckRun r;
            r.fake.setOpenMode(c.mode);
            CHECK(r.run() == LibraryCheck::SomeFailed);
            CHECK(r.count(CheckReport::Passed, 4) == c.opened);
            CHECK(r.count(CheckReport::Failed, 4) == 3 - c.opened);
            if (c.mode == FAKE_OPEN_ZERO)
                CHECK(r.report.find(4, "Karte 2 öffnen: Handle 0 – nicht bestanden"));
            else
                CHECK(r.report.find(4,
                                    "Karte 3 öffnen: Handle 1000 – nicht bestanden (dasselbe "
                                    "Handle wie Karte 1"));
            CHECK(r.fake.countOf(FAKE_CLOSE_DEVICE) == c.closes);
            CHECK(r.fake.callsWithClosedHandles() == 0);
        }
    }

    TEST_CASE("the report as JSON")
    {
        CheckReport report(nullptr);
        report.add(5, "Karte 1", "74,63 Bilder/s \"gemessen\"", CheckReport::Passed);
        report.note("Ergebnis: alle Prüfungen bestanden");
        const std::string json = report.json(0);
        CHECK(json.find("\"exit_status\": 0") != std::string::npos);
        CHECK(json.find("\"value\": \"74,63 Bilder/s \\\"gemessen\\\"\"") != std::string::npos);
        CHECK(json.find("\"result\": \"bestanden\"") != std::string::npos);
        CHECK(CheckReport::Decimal(99.5, 1) == "99,5");
    }
}
