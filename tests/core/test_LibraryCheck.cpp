// pelox-pruefen's checks against the scriptable library: a card that never has room, a library
// whose every call fails, opens that give 0 or a handle twice, a library without the stop or the
// close. Each ends with its failing lines and status 1, never a hang, and never a call with a
// handle that is not open. And the report as JSON.

#include "CheckRun.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <limits>
#include <thread>
#include <variant>

TEST_SUITE("check")
{
    TEST_CASE("a card that never has room fails its room checks within their limits")
    {
        CheckRun r;
        r.fake.setDeviceCount(1);
        CHECK(r.run() == LibraryCheck::SomeFailed);
        CHECK(r.count(CheckReport::Passed, 1) == 8); // the library and its seven entry points
        CHECK(r.report.find(2, "Version 210 – bestanden"));
        CHECK(r.report.find(3, "Pelox_GetPhysicalDevices: 1 Karte – bestanden"));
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

    TEST_CASE("an old library is a warning, not a failure")
    {
        CheckRun r;
        r.fake.setVersion(150);
        r.fake.setDeviceCount(0);
        r.run();
        const auto line = r.report.find(2, "Version 150 – Warnung (alte Pelox.dll, unter 207)");
        REQUIRE(line);
        CHECK(line->result == CheckReport::Warning);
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

    TEST_CASE("a call's error is said with the meaning the window gives it, and its code in JSON")
    {
        const struct
        {
            FakeEntry entry;
            int32_t result;
            int check;
            const char *line;
        } rows[] = {
            {FAKE_SEND_FRAME, PELOX_ERR_RATE, 5,
             "8 Punkte bei 1000 Punkten/s (dunkel): 1 Bild – nicht bestanden (Pelox_SendFrame: "
             "Fehler -4: Rate außerhalb des Bereichs)"},
            {FAKE_SEND_FRAME, PELOX_ERR_RATE, 6,
             "neues Bild: Fehler -4: Rate außerhalb des Bereichs – nicht bestanden (das neue Bild "
             "wurde nicht angenommen)"},
            {FAKE_WAIT_FOR_BUFFER, PELOX_ERR_BUSY, 5,
             "0 Bilder – nicht bestanden (Pelox_WaitForBuffer: Fehler -5: Warteplatz der Karte "
             "belegt)"},
            {FAKE_STOP_FRAME, PELOX_ERR_HANDLE, 7,
             "Karte 1 stoppen und schließen: Stoppen: Fehler -1: Handle unbekannt oder "
             "geschlossen, Schließen: Ergebnis 0 – nicht bestanden (Fehler beim Stoppen oder "
             "Schließen)"},
        };
        for (const auto &row : rows) {
            const std::string expected = row.line;
            CAPTURE(expected);
            CheckRun r;
            r.fake.setDeviceCount(1);
            r.fake.setReadyOnPoll(1);
            r.fake.setResult(row.entry, row.result);
            CHECK(r.run() == LibraryCheck::SomeFailed);
            const auto line = r.report.find(row.check, expected);
            REQUIRE(line);
            CHECK(line->result == CheckReport::Failed);
            if (row.check != 5)
                continue;
            const std::string json = r.report.json(1);
            CAPTURE(json);
            CHECK(json.find("\"failed_call\": \""
                            + std::string(row.entry == FAKE_SEND_FRAME ? "Pelox_SendFrame"
                                                                       : "Pelox_WaitForBuffer")
                            + "\", \"error\": " + std::to_string(row.result))
                  != std::string::npos);
        }
    }

    // Every call takes 8 ms and the card has room at once: it takes a frame every 16 ms at best,
    // too slow for the frames of 8 and 13.4 ms, too fast for the frame of 200 ms. One run shows
    // both ways; a busy machine only makes the calls slower.
    TEST_CASE("a card too slow or too fast fails its rate check, either way")
    {
        CheckRun r;
        r.fake.setDeviceCount(1);
        r.fake.setReadyOnPoll(1);
        r.fake.setCallDelayMs(8);
        r.options.seconds = 0.2; // periods enough for a verdict at a few times the delay too
        CHECK(r.run() == LibraryCheck::SomeFailed);
        const struct
        {
            const char *frame;
            bool tooFast;
        } rows[] = {{"8 Punkte bei 1000 Punkten/s", false},
                    {"402 Punkte bei 30000 Punkten/s", false},
                    {"20001 Punkte bei 100000 Punkten/s", true}};
        for (const auto &row : rows) {
            const auto line = r.report.find(5, row.frame);
            REQUIRE(line);
            CAPTURE(CheckReport::Format(*line));
            CHECK(line->result == CheckReport::Failed);
            CHECK(line->reason == "mehr als 2 % neben der Rate");
            const auto share = std::find_if(line->fields.begin(), line->fields.end(),
                                            [](const auto &f) { return f.key == "fps_share"; });
            REQUIRE(share != line->fields.end());
            const double value = std::get<double>(share->value);
            CHECK((row.tooFast ? value > 1.02 : value < 0.98));
        }
    }

    TEST_CASE("an interrupt: every card is stopped and closed, and the run says so")
    {
        CheckRun r;
        r.fake.setReadyOnPoll(1);
        r.options.seconds = 10;
        r.fake.setCallDelayMs(1);
        std::thread interrupter([&] {
            while (r.fake.countOf(FAKE_SEND_FRAME) < 20)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            r.interrupted = true;
        });
        CHECK(r.run() == LibraryCheck::SomeFailed);
        interrupter.join();
        CHECK(r.callsPerOpenedHandle(FAKE_CLOSE_DEVICE) == std::vector<int> {1, 1, 1});
        CHECK(r.count(CheckReport::Passed, 7) == 3);
        CHECK(r.fake.callsWithClosedHandles() == 0);
    }

    TEST_CASE("the report as JSON: numbers as numbers, fixed keys, the German text beside them")
    {
        CheckReport report(nullptr);
        report.describe("library", std::string("/opt/pelox/libpelox.so"));
        report.describe("bits", int64_t(64));
        report.describe("cards", nullptr);
        report.add(5, "Karte 1", "74,63 Bilder/s \"gemessen\"", CheckReport::Passed, "",
                   {{"card", int64_t(1)},
                    {"fps", 74.627},
                    {"visible", false},
                    {"period_p99_ms", std::numeric_limits<double>::infinity()}});
        report.add(2, "Pelox_GetApiVersion", "Version 150", CheckReport::Warning, "alt");
        report.note("Ergebnis: alle Prüfungen bestanden");
        const std::string json = report.json(0);
        CAPTURE(json);
        for (const char *part :
             {"\"program\": \"pelox-pruefen\", \"library\": \"/opt/pelox/libpelox.so\", "
              "\"bits\": 64, \"cards\": null",
              "\"exit_status\": 0, \"result\": \"passed\"",
              "{\"step\": 5, \"name\": \"Karte 1\", \"result\": \"passed\", \"text\": \"5. Karte "
              "1: 74,63 Bilder/s \\\"gemessen\\\" – bestanden\", \"reason\": \"\", \"card\": 1, "
              "\"fps\": 74.627, \"visible\": false, \"period_p99_ms\": null}",
              "\"result\": \"warning\", \"text\": \"2. Pelox_GetApiVersion: Version 150 – "
              "Warnung (alt)\"",
              "\"notes\": [\"Ergebnis: alle Prüfungen bestanden\"]"})
            CHECK_MESSAGE(json.find(part) != std::string::npos, part);
        CHECK(report.json(2).find("\"exit_status\": 2, \"result\": \"unusable\"")
              != std::string::npos);
        CHECK(report.json(4).find("\"exit_status\": 4, \"result\": \"report_unwritten\"")
              != std::string::npos);
        CHECK(CheckReport::Decimal(99.5, 1) == "99,5");
        CHECK(CheckReport::Seconds(0.5) == "0,5");
        CHECK(CheckReport::Rounded(13.40049, 3) == doctest::Approx(13.4));
    }

    TEST_CASE("the JSON report stays UTF-8 whatever bytes a path holds")
    {
        struct Row
        {
            const char *name;
            std::string path;
            std::string json;
        };
        const Row rows[] = {
            {"UTF-8 as it is", "/k\xc3\xa4rte/\xf0\x9f\x98\x80.so",
             "/k\xc3\xa4rte/\xf0\x9f\x98\x80.so"},
            {"a Latin-1 byte", "/k\xe4rte.so", "/k\\ufffdrte.so"},
            {"an overlong slash", "/a\xc0\xaf.so", "/a\\ufffd\\ufffd.so"},
            {"a surrogate", "/\xed\xa0\x80.so", "/\\ufffd\\ufffd\\ufffd.so"},
            {"past U+10FFFF", "/\xf4\x90\x80\x80", "/\\ufffd\\ufffd\\ufffd\\ufffd"},
            {"a sequence cut short at the end", "/a\xe2\x82", "/a\\ufffd\\ufffd"},
            {"a control character",
             std::string("/a\x01"
                         "b"),
             "/a\\u0001b"},
        };
        for (const Row &row : rows) {
            CAPTURE(std::string(row.name));
            CheckReport report(nullptr);
            report.describe("library", row.path);
            const std::string json = report.json(0);
            CAPTURE(json);
            CHECK(json.find("\"library\": \"" + row.json + "\",") != std::string::npos);
        }
    }
}

// Each against the scriptable library built without that entry point.
namespace {

// A library that could not stop or close a card: the entry point's line fails, no card is
// opened (each open is skipped for that reason), and nothing is ever sent.
void checkOpensNoCard(const char *entryPoint)
{
    CheckRun r;
    r.fake.setDeviceCount(2);
    CHECK(r.run() == LibraryCheck::SomeFailed);
    CHECK(r.report.find(1,
                        "Einstiegspunkt " + std::string(entryPoint) + ": fehlt – nicht bestanden"));
    for (const char *c : {"Karte 1 öffnen – übersprungen (", "Karte 2 öffnen – übersprungen ("})
        CHECK(r.report.find(4, c + std::string(entryPoint) + " fehlt)"));
    CHECK(r.count(CheckReport::Skipped, 4) == 2);
    for (const FakeCall &call : r.fake.calls()) {
        CAPTURE(call.entry);
        CHECK(call.entry != FAKE_OPEN_DEVICE);
        CHECK(call.entry != FAKE_SEND_FRAME);
    }
}

} // namespace

TEST_SUITE("check-noStopFrame")
{
    TEST_CASE("a library without Pelox_StopFrame opens no card")
    {
        checkOpensNoCard("Pelox_StopFrame");
    }
}

TEST_SUITE("check-noCloseDevice")
{
    TEST_CASE("a library without Pelox_CloseDevice opens no card")
    {
        checkOpensNoCard("Pelox_CloseDevice");
    }
}
