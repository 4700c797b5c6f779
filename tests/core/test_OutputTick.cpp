// The output tick against the scriptable card library: what is sent, when, and when not.

#include "CoreFixture.h"

#include <vector>

TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "a tick sends the figure at the slider's rate")
    {
        commands.Search();
        commands.Start();
        // The first two frames with the defaults, worked out from the figure: 1 and 2 degrees.
        const struct
        {
            int firstX, lastX, y;
        } frames[] = {{23116, 23116, 52764}, {23465, 23465, 52755}};
        for (size_t f = 0; f < 2; ++f) {
            tick();
            const auto sends = fake.callsOf(FAKE_SEND_FRAME);
            REQUIRE(sends.size() == f + 1);
            CHECK(sends.back().count == 402);
            CHECK(sends.back().rate == 5000);
            CHECK(sends.back().handle == 1001);
            std::vector<FramePoint> sent(PELOX_MAX_POINTS);
            REQUIRE(fake.lastFrame(sent.data(), PELOX_MAX_POINTS) == 402);
            CHECK(sent[0].x == frames[f].firstX);
            CHECK(sent[200].x == frames[f].firstX + 20000);
            CHECK(sent[401].x == frames[f].lastX);
            CHECK(sent[0].y == frames[f].y);
            CHECK(sent[401].y == frames[f].y);
        }
        CHECK(Winkel == 2.0);
        CHECK(Pelox_dll::ScanRate == 5000);

        TickSettings shortRed = defaults();
        shortRed.halfLength = 150;
        shortRed.colour = {255, 0, 1};
        shortRed.scanRate = 32000;
        tick(shortRed);
        const auto last = fake.callsOf(FAKE_SEND_FRAME).back();
        CHECK(last.count == 8);
        CHECK(last.rate == 32000);
        FramePoint p[8];
        REQUIRE(fake.lastFrame(p, 8) == 8);
        CHECK(p[0].r == 0xFFFF);
        CHECK(p[0].g == 0);
        CHECK(p[0].b == 0x0101);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a tick polls until the card has room, then sends")
    {
        commands.Search();
        commands.Start();
        for (int readyOnPoll : {1, 5}) {
            CAPTURE(readyOnPoll);
            fake.setReadyOnPoll(readyOnPoll);
            const int before = fake.callCount();
            const int pumpsBefore = pumps;
            tick();
            const auto calls = fake.calls(before);
            REQUIRE(calls.size() == size_t(readyOnPoll + 1));
            for (int i = 0; i < readyOnPoll; ++i)
                CHECK(calls[size_t(i)].entry == FAKE_WAIT_FOR_BUFFER);
            CHECK(calls.back().entry == FAKE_SEND_FRAME);
            // Events are processed twice after a poll without room, once after the last.
            CHECK(pumps - pumpsBefore == 2 * (readyOnPoll - 1) + 1);
        }
    }

    // The flag is the window's variable: after a send it still says 1 when the next tick polls.
    TEST_CASE_FIXTURE(CoreFixture, "a poll that fails without writing the room flag sends nothing")
    {
        commands.Search();
        commands.Start();
        tick();
        REQUIRE(fake.countOf(FAKE_SEND_FRAME) == 1);
        REQUIRE(Buffer == 1);
        fake.setFailEverything(1); // each poll returns -1 and leaves the flag as it was
        at(elapsedMs() + 50, [&] {
            fake.setFailEverything(0);
            commands.Stop();
        });
        tick();
        CHECK(fake.countOf(FAKE_WAIT_FOR_BUFFER) > 2);
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 1);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a card switched during the wait is polled before the send")
    {
        commands.Search();
        commands.Start();
        fake.setReadyOnPoll(0);
        at(50, [&] {
            selectCard(2);
            fake.setReadyOnPoll(1);
        });
        const int before = fake.callCount();
        tick();
        const auto calls = fake.calls(before);
        CHECK(calls.front().handle == 1001);
        CHECK(calls.back().entry == FAKE_SEND_FRAME);
        CHECK(calls.back().handle == 1002);
        CHECK(calls[calls.size() - 2].handle == 1002);
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 1);
    }

    TEST_CASE_FIXTURE(CoreFixture, "stop or close during the wait: nothing more is sent")
    {
        for (const bool close : {false, true}) {
            CAPTURE(close);
            nextRow();
            commands.Search();
            commands.Start();
            fake.setReadyOnPoll(0); // no room while the user acts
            const double actAt = elapsedMs() + 50;
            at(actAt, [&] {
                fake.setReadyOnPoll(1); // room comes during the command's pauses
                if (close)
                    commands.Close();
                else
                    commands.Stop();
            });
            tick();
            CHECK(fake.countOf(FAKE_SEND_FRAME) == 0);
            CHECK(fake.calls().back().entry == (close ? FAKE_CLOSE_DEVICE : FAKE_STOP_FRAME));
            CHECK(fake.callsWithClosedHandles() == 0);
            if (!close)
                commands.Close();
        }
    }

    TEST_CASE_FIXTURE(CoreFixture, "a tick calls nothing without a selected, open card")
    {
        view.timer = true; // the timer slider starts ticks before any search
        tick();
        CHECK(fake.callCount() == 0);
        commands.Search();
        commands.Close();
        const int afterClose = fake.callCount();
        view.timer = true;
        tick();
        CHECK(fake.callCount() == afterClose);
        CHECK(Winkel == 0.0); // not even the angle moved
    }

    TEST_CASE_FIXTURE(CoreFixture, "stop stops the selected card first, then every card fed")
    {
        commands.Search();
        commands.Start();
        tick();
        selectCard(3);
        tick();
        selectCard(2);
        commands.Stop();
        const auto stops = fake.callsOf(FAKE_STOP_FRAME);
        REQUIRE(stops.size() == 3);
        CHECK(stops[0].handle == 1002);
        CHECK(stops[1].handle == 1001);
        CHECK(stops[2].handle == 1003);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a tick says when the card has had no room for 2 s")
    {
        commands.Search();
        commands.Start();
        fake.setReadyOnPoll(0);
        std::string early, late;
        at(elapsedMs() + 300, [&] { early = view.status; });
        at(elapsedMs() + 2300, [&] {
            late = view.status;
            commands.Stop();
        });
        tick();
        CHECK(early == "3 Karten gefunden");
        CHECK(late == "Karte 1 hat seit 2 s keinen Platz für ein neues Bild");
        CHECK(view.status == "3 Karten gefunden"); // the tick ended: the old text
        CHECK(fake.countOf(FAKE_WAIT_FOR_BUFFER) > 1000);
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 0);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a card whose polls fail says so after 2 s, and is still polled")
    {
        commands.Search();
        commands.Start();
        fake.setReadyOnPoll(0);
        fake.setResult(FAKE_WAIT_FOR_BUFFER, PELOX_ERR_HANDLE);
        std::string early, failing, back;
        at(elapsedMs() + 300, [&] { early = view.status; });
        at(elapsedMs() + 2300, [&] {
            failing = view.status;
            fake.setResult(-1, 0); // the card answers again, still without room
        });
        at(elapsedMs() + 2600, [&] {
            back = view.status;
            commands.Stop();
        });
        tick();
        CHECK(early == "3 Karten gefunden");
        CHECK(failing
              == "Karte 1 meldet beim Warten auf Platz Fehler -1: Handle unbekannt oder "
                 "geschlossen");
        CHECK(back == "Karte 1 hat seit 2 s keinen Platz für ein neues Bild");
        CHECK(view.status == "3 Karten gefunden"); // the tick ended: the old text
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 0);
    }

    TEST_CASE_FIXTURE(CoreFixture,
                      "closing the window: the fed card dark at once, then each "
                      "card stopped and closed")
    {
        fake.setDeviceCount(10);
        commands.Search();
        commands.Start();
        selectCard(10);
        tick();
        const int before = fake.callCount();
        const double closedAt = elapsedMs();
        CHECK(commands.WindowClosing());
        const auto calls = fake.calls(before);
        REQUIRE(calls.size() == 21);
        CHECK(calls[0].entry == FAKE_STOP_FRAME);
        CHECK(calls[0].handle == 1010); // the beam goes dark first, with no pause before
        CHECK(double(calls[0].ns - fake.calls(before - 1)[0].ns) / double(Ms) < 1);
        for (int n = 1; n <= 10; ++n) {
            CHECK(calls[size_t(2 * n - 1)].entry == FAKE_STOP_FRAME);
            CHECK(calls[size_t(2 * n - 1)].handle == 1000 + n);
            CHECK(calls[size_t(2 * n)].entry == FAKE_CLOSE_DEVICE);
            CHECK(calls[size_t(2 * n)].handle == 1000 + n);
        }
        for (size_t i = 2; i < calls.size(); ++i)
            CHECK(double(calls[i].ns - calls[i - 1].ns) / double(Ms) >= 100);
        CHECK(elapsedMs() - closedAt >= 2000);
        CHECK_FALSE(view.timer);
    }

    // The session's end (WM_ENDSESSION) comes in a pause of whatever runs; the process ends soon
    // after, so the cards cannot wait for the command to finish.
    TEST_CASE_FIXTURE(CoreFixture,
                      "the session's end in a command: every card stopped and closed once, at once")
    {
        enum Running { StopPause, SearchPause, WindowClosingPause };
        struct Row
        {
            const char *name;
            Running running;
            double endAfterMs; // from the command's start
            int closesLater; // the window closed once the command is done
        };
        const Row rows[]
            = {{"in the stop's pause", StopPause, 500, 1},
               {"in the search, after card 2 opened", SearchPause, 350, 1},
               {"between a stop and a close of the window's close", WindowClosingPause, 50, 0}};
        for (const Row &row : rows) {
            SUBCASE(row.name)
            {
                fake.setDeviceCount(3);
                if (row.running != SearchPause) {
                    commands.Search();
                    commands.Start();
                    tick();
                }
                int openedAtEnd = -1, closedAtEnd = -1;
                at(elapsedMs() + row.endAfterMs, [&] {
                    commands.SessionEnding();
                    openedAtEnd = fake.countOf(FAKE_OPEN_DEVICE);
                    closedAtEnd = fake.countOf(FAKE_CLOSE_DEVICE);
                });
                if (row.running == StopPause)
                    commands.Stop();
                else if (row.running == SearchPause)
                    commands.Search();
                else
                    CHECK(commands.WindowClosing());
                REQUIRE(openedAtEnd >= 2);
                CHECK(closedAtEnd == openedAtEnd); // all of them before the session's end returned
                CHECK(fake.countOf(FAKE_OPEN_DEVICE) == openedAtEnd); // and none opened after
                for (const FakeCall &open : fake.callsOf(FAKE_OPEN_DEVICE)) {
                    int closes = 0;
                    for (const FakeCall &close : fake.callsOf(FAKE_CLOSE_DEVICE))
                        closes += close.handle == open.result;
                    CAPTURE(open.result);
                    CHECK(closes == 1);
                }
                CHECK(fake.callsWithClosedHandles() == 0);
                CHECK_FALSE(view.timer);
                CHECK(view.closesLater == row.closesLater);
            }
        }
    }

    TEST_CASE_FIXTURE(CoreFixture, "closing the window during a search: it ends, then closes")
    {
        fake.setDeviceCount(5);
        bool closedAtOnce = true;
        at(350, [&] { closedAtOnce = commands.WindowClosing(); });
        commands.Search();
        CHECK_FALSE(closedAtOnce);
        CHECK(view.closesLater == 1);
        const int opened = fake.countOf(FAKE_OPEN_DEVICE);
        CHECK(opened < 5); // the search stops opening cards once the window is closed
        CHECK(commands.WindowClosing());
        CHECK(fake.countOf(FAKE_CLOSE_DEVICE) == opened);
        CHECK(fake.callsWithClosedHandles() == 0);
    }
}

// The same commands and ticks with sleeping waits (pelox-ausgabe --sparsam): the same calls, each
// pause slept through in one piece, and the tick asleep until shortly before room is due.
TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(SleepingCoreFixture, "sleeping: every pause of the commands lasts its time")
    {
        wakeLateNs = 300000; // the system wakes a sleeper a little late
        commands.Search();
        commands.Start();
        tick();
        commands.Stop();
        commands.Close();
        const auto calls = fake.calls();
        CHECK(entriesOf(calls)
              == std::vector<int> {FAKE_GET_API_VERSION, FAKE_GET_PHYSICAL_DEVICES,
                                   FAKE_OPEN_DEVICE, FAKE_OPEN_DEVICE, FAKE_OPEN_DEVICE,
                                   FAKE_WAIT_FOR_BUFFER, FAKE_SEND_FRAME, FAKE_STOP_FRAME,
                                   FAKE_STOP_FRAME, FAKE_CLOSE_DEVICE, FAKE_STOP_FRAME,
                                   FAKE_CLOSE_DEVICE, FAKE_STOP_FRAME, FAKE_CLOSE_DEVICE});
        const auto gaps = gapsMs(calls);
        for (size_t i : {0, 1, 2, 3, 8, 9, 10, 11, 12})
            CHECK(gaps[i] >= 100);
        CHECK(gaps[6] >= 1000); // the second before the stop
        CHECK(pumps <= 3); // the tick's poll and send, no spinning in the pauses
        for (double ms : sleeps)
            CHECK((ms == doctest::Approx(100) || ms == doctest::Approx(1000) || ms <= 0));
    }

    TEST_CASE_FIXTURE(SleepingCoreFixture,
                      "sleeping: a tick sleeps until shortly before room is due, then polls")
    {
        commands.Search();
        commands.Start();
        fake.setReadyOnPoll(3);
        const size_t pauses = sleeps.size();
        tick(); // sent to a card whose slot was free: nothing known
        tick(); // full, full, room: the card's report seen, the next one due 80.4 ms after
        CHECK(sleeps.size() == pauses); // without a forecast it polls at once, as by default
        const auto report = fake.callsOf(FAKE_WAIT_FOR_BUFFER)[4]; // the last poll without room
        const int before = fake.callCount();
        const int pumpsBefore = pumps;
        tick();
        const auto calls = fake.calls(before);
        REQUIRE(calls.size() == 4);
        CHECK(sleeps.size() == pauses + 1);
        const double frameMs = 402 / 5000.0 * 1000;
        const double dueMs = double(report.ns) / double(Ms) + frameMs;
        const double firstPollMs = double(calls[0].ns) / double(Ms);
        // The poll may lie exactly on the bound; at the clock readings of a machine up for hours
        // the bound in double milliseconds rounds a hair either way.
        const double roundingMs = 0.001;
        CHECK(firstPollMs >= dueMs - WakeMargin::InitialMs - roundingMs);
        CHECK(firstPollMs < dueMs);
        // Then polls, processing events between the polls without room, once each here (a
        // round of events takes 1 ms on this clock), not twice a poll as by default.
        CHECK(pumps - pumpsBefore == 2);
        CHECK(calls.back().entry == FAKE_SEND_FRAME);
    }

    TEST_CASE_FIXTURE(NappingCoreFixture, "napping: between polls without room the tick naps")
    {
        commands.Search();
        commands.Start();
        fake.setReadyOnPoll(3);
        tick();
        tick(); // the card's report seen: the next tick sleeps, then polls
        naps.clear();
        const int before = fake.callCount();
        tick();
        const auto calls = fake.calls(before);
        REQUIRE(entriesOf(calls)
                == std::vector<int> {FAKE_WAIT_FOR_BUFFER, FAKE_WAIT_FOR_BUFFER,
                                     FAKE_WAIT_FOR_BUFFER, FAKE_SEND_FRAME});
        // One nap after each poll without room, for what is left of the gap between polls; the
        // events are processed there as when spinning.
        REQUIRE(naps.size() == 2);
        for (double ms : naps)
            CHECK((ms > 0 && ms <= 0.01));
        CHECK(naps.front() == doctest::Approx(0.01).epsilon(0.01));
    }

    TEST_CASE_FIXTURE(SleepingCoreFixture, "sleeping: the card without room is said after 2 s")
    {
        commands.Search();
        commands.Start();
        fake.setReadyOnPoll(3);
        TickSettings slow = defaults();
        slow.scanRate = 100; // 4.02 s a frame
        tick(slow);
        tick(slow); // the next report due 4.02 s after this one
        std::string at1900, at2100;
        const double tickAt = elapsedMs();
        at(tickAt + 1900, [&] { at1900 = view.status; });
        at(tickAt + 2100, [&] { at2100 = view.status; });
        tick(slow);
        CHECK(at1900 == "3 Karten gefunden");
        CHECK(at2100 == "Karte 1 hat seit 2 s keinen Platz für ein neues Bild");
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 3);
        CHECK(view.status == "3 Karten gefunden");
    }

    TEST_CASE_FIXTURE(SleepingCoreFixture, "sleeping: stop or close while asleep sends nothing")
    {
        for (const bool close : {false, true}) {
            CAPTURE(close);
            nextRow();
            commands.Search();
            commands.Start();
            fake.setReadyOnPoll(2);
            TickSettings slow = defaults();
            slow.scanRate = 1000; // 402 ms a frame
            tick(slow);
            tick(slow);
            const int sends = fake.countOf(FAKE_SEND_FRAME);
            at(elapsedMs() + 50, [&] {
                if (close)
                    commands.Close();
                else
                    commands.Stop();
            });
            const size_t sleptBefore = sleeps.size();
            tick(slow);
            // Asleep until shortly before the frame's end, in the second row too: a wake held
            // up by a command is no measure of how late the event loop wakes.
            REQUIRE(sleeps.size() > sleptBefore);
            CHECK(sleeps[sleptBefore] > 300);
            CHECK(fake.countOf(FAKE_SEND_FRAME) == sends);
            CHECK(fake.calls().back().entry == (close ? FAKE_CLOSE_DEVICE : FAKE_STOP_FRAME));
            CHECK(fake.callsWithClosedHandles() == 0);
            if (!close)
                commands.Close();
        }
    }

    // A card that stays full, or whose polls fail, once room was due: each next poll later, up to
    // a frame's length apart, instead of a poll every round of events; the status line says it as
    // before, and once room comes the frame goes out at the next poll.
    TEST_CASE_FIXTURE(SleepingCoreFixture, "sleeping: a full or failing card is polled ever less")
    {
        struct Row
        {
            const char *name;
            int32_t pollResult; // 0: the polls succeed, without room
            const char *status;
        };
        const Row rows[] = {
            {"no room for ever", 0, "Karte 1 hat seit 2 s keinen Platz für ein neues Bild"},
            {"every poll fails", PELOX_ERR_HANDLE, "Karte 1 meldet beim Warten auf Platz"},
        };
        const double frameMs = 402 / 5000.0 * 1000;
        for (const Row &row : rows) {
            CAPTURE(row.name);
            nextRow();
            commands.Search();
            commands.Start();
            tick();
            tick();
            fake.setReadyOnPoll(0);
            if (row.pollResult != 0)
                fake.setResult(FAKE_WAIT_FOR_BUFFER, row.pollResult);
            const int before = fake.callCount();
            const double startMs = elapsedMs();
            std::string status;
            int pollsBeforeRoom = 0;
            at(startMs + 2500, [&] { status = view.status; });
            at(startMs + 4000, [&] {
                pollsBeforeRoom = fake.countOf(FAKE_WAIT_FOR_BUFFER);
                fake.setResult(-1, 0);
                fake.setReadyOnPoll(1);
            });
            tick();
            CHECK(status.rfind(row.status, 0) == 0);
            const auto calls = fake.calls(before);
            REQUIRE(calls.back().entry == FAKE_SEND_FRAME);
            std::vector<int64_t> polls;
            for (const FakeCall &c : calls) {
                if (c.entry == FAKE_WAIT_FOR_BUFFER)
                    polls.push_back(c.ns);
            }
            // In the fourth second, 1 s past the first step's end: no two polls closer than
            // half a frame, none more than a frame and a round of events apart.
            int lastSecond = 0;
            for (size_t i = 1; i < polls.size(); ++i) {
                if (polls[i] - polls.front() < 3000 * Ms || polls[i] - polls.front() > 4000 * Ms)
                    continue;
                ++lastSecond;
                const double gapMs = double(polls[i] - polls[i - 1]) / double(Ms);
                CHECK(gapMs >= frameMs / 2);
                CHECK(gapMs <= frameMs + double(PumpNs) / double(Ms) + 1);
            }
            CHECK(lastSecond >= 5);
            CHECK(lastSecond <= int(1000 / frameMs) + 2);
            // Room came: the next poll found it, and the frame went out.
            CHECK(fake.countOf(FAKE_WAIT_FOR_BUFFER) == pollsBeforeRoom + 1);
            commands.Stop();
            commands.Close();
        }
    }
}
