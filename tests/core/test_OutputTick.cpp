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
