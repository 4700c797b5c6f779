// Choosing another card while output runs, and starting output on a card that is not open.

#include "CoreFixture.h"

namespace {

// The calls that named a handle of 0, which the library never gives out.
int callsWithHandleZero(const FakeControl &fake)
{
    int n = 0;
    // The comparison rests on the numeric order of the FAKE_ constants: entries below
    // FAKE_STOP_FRAME are passed over, so renumbering them changes which calls are counted.
    for (const FakeCall &call : fake.calls())
        n += call.entry >= FAKE_STOP_FRAME && call.handle == 0;
    return n;
}

} // namespace

TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "a card no longer fed is stopped at once, the new one fed next")
    {
        commands.Search();
        commands.Start();
        clickCard(2); // before any frame: card 1 draws nothing, so nothing is stopped
        CHECK(fake.countOf(FAKE_STOP_FRAME) == 0);
        tick();
        const std::string status = view.status;

        const int before = fake.callCount();
        const int64_t sentAt = fake.calls().back().ns;
        clickCard(3);
        auto calls = fake.calls(before);
        REQUIRE(calls.size() == 1);
        CHECK(calls[0].entry == FAKE_STOP_FRAME);
        CHECK(calls[0].handle == 1002);
        // One round of event processing takes 1 ms, so a gap below that means no round ran between
        // the frame and the stop.
        CHECK(calls[0].ns - sentAt < Ms); // no pause before the stop
        CHECK(view.status == status);
        CHECK(view.timer);

        tick();
        // Skips the stop made by the click, so the list holds just the calls of this tick.
        calls = fake.calls(before + 1);
        REQUIRE_FALSE(calls.empty());
        CHECK(calls.back().entry == FAKE_SEND_FRAME);
        CHECK(calls.back().handle == 1003);
        clickCard(3); // the same card again: nothing changes
        CHECK(fake.countOf(FAKE_STOP_FRAME) == 1);

        // The stop command then has only the selected card left to stop.
        commands.Stop();
        const auto stops = fake.callsOf(FAKE_STOP_FRAME);
        // Two stops in all: card 2 at the switch and card 3 now. Card 2, already dark, is not
        // stopped a second time.
        REQUIRE(stops.size() == 2);
        CHECK(stops[1].handle == 1003);
        commands.Close();
        CHECK(fake.callsWithClosedHandles() == 0);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a card switched during the wait goes dark before the new one")
    {
        commands.Search();
        commands.Start();
        tick(); // card 1 draws
        fake.setReadyOnPoll(0);
        // The time given to at counts from the fixture's start, hence the current time is added.
        // The click falls into the tick's wait, and the same action makes the buffer ready so that
        // the wait can end.
        at(elapsedMs() + 50, [&] {
            clickCard(2);
            fake.setReadyOnPoll(1);
        });
        const int before = fake.callCount();
        tick();
        const auto calls = fake.calls(before);
        // -1 stands for not found, so a missing stop fails at the first REQUIRE and a missing send
        // at the second, since -1 cannot be greater than stopAt.
        int stopAt = -1, sendAt = -1;
        for (size_t i = 0; i < calls.size(); ++i) {
            if (calls[i].entry == FAKE_STOP_FRAME && calls[i].handle == 1001)
                stopAt = int(i);
            if (calls[i].entry == FAKE_SEND_FRAME)
                sendAt = int(i);
        }
        REQUIRE(stopAt >= 0);
        REQUIRE(sendAt > stopAt);
        CHECK(calls[size_t(sendAt)].handle == 1002);
        // One frame per tick: the first to card 1, the second to card 2, none to card 1 after the
        // click.
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 2);
    }

    TEST_CASE_FIXTURE(CoreFixture, "no switch stop once output was stopped")
    {
        commands.Search();
        commands.Start();
        tick();
        commands.Stop();
        // The tick left card 1 drawing, so without the stop command a switch would stop it.
        // Counting after Stop separates its own call from any the clicks might add.
        const int stops = fake.countOf(FAKE_STOP_FRAME);
        clickCard(2);
        clickCard(1);
        CHECK(fake.countOf(FAKE_STOP_FRAME) == stops);
    }

    TEST_CASE_FIXTURE(CoreFixture, "start on a card that is not open: said, and no output")
    {
        struct Case
        {
            const char *name;
            int mode;
            int card;
            const char *found;
        };
        const Case cases[] = {
            {"no card opened", FAKE_OPEN_ZERO, 1,
             "3 Karten gefunden, nicht geöffnet: Karte 1, 2, 3"},
            {"card 2 of 3 not opened", FAKE_OPEN_REPEATED, 2,
             "3 Karten gefunden, nicht geöffnet: Karte 2, 3"},
        };
        for (const Case &c : cases) {
            CAPTURE(c.name);
            nextRow();
            fake.setOpenMode(c.mode);
            commands.Search();
            REQUIRE(view.status == c.found);
            clickCard(c.card);
            commands.Start();
            CHECK(view.status == "Karte " + std::to_string(c.card) + " ist nicht geöffnet");
            CHECK_FALSE(view.timer);
            // After a refused start the buttons stay as the search left them; a successful start
            // would leave 0001.
            CHECK(view.buttonStates() == "0111");
            view.timer = true; // ticks started by the timer slider instead
            for (int i = 0; i < 3; ++i)
                tick();
            // Neither count can be negative, so a sum of 0 means no poll and no frame.
            CHECK(fake.countOf(FAKE_WAIT_FOR_BUFFER) + fake.countOf(FAKE_SEND_FRAME) == 0);
            view.timer = false;
            commands.Stop();
            commands.Close();
            CHECK(callsWithHandleZero(fake) == 0);
            CHECK(fake.callsWithClosedHandles() == 0);
        }
    }

    TEST_CASE_FIXTURE(CoreFixture, "an open card starts, and the notice gives the line back")
    {
        fake.setOpenMode(FAKE_OPEN_REPEATED); // only card 1 opens
        commands.Search();
        clickCard(3);
        commands.Start();
        CHECK(view.status == "Karte 3 ist nicht geöffnet");
        clickCard(1);
        commands.Start();
        CHECK(view.status == "3 Karten gefunden, nicht geöffnet: Karte 2, 3");
        CHECK(view.timer);
        tick();
        // In this mode the handle of card 1 is 1000, not the 1001 of a normal open.
        CHECK(fake.callsOf(FAKE_SEND_FRAME).back().handle == 1000);

        // Switching to a card that is not open while output runs is said too, and it goes dark.
        clickCard(2);
        CHECK(view.status == "Karte 2 ist nicht geöffnet");
        CHECK(fake.callsOf(FAKE_STOP_FRAME).back().handle == 1000);
        tick();
        // Still the one frame from before the switch: the tick for the unopened card 2 sends
        // nothing.
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 1);
        clickCard(1);
        CHECK(view.status == "3 Karten gefunden, nicht geöffnet: Karte 2, 3");
        commands.Stop();
        commands.Close();
        CHECK(callsWithHandleZero(fake) == 0);
    }
}
