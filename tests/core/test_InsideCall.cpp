// A card library that runs the window's messages inside its calls: a click, a card switch or the
// window's close that comes inside a call waits until the call has returned, and then runs, in
// the order they came. The scriptable library plays the message by running the input inside the
// call, on the same thread, as a dispatched message runs the window's handler.

#include "CoreFixture.h"

#include <map>
#include <string>

namespace {

std::function<void()> insideAction;

void runInsideAction(void *)
{
    if (insideAction)
        insideAction();
}

// What the library saw: the index of the first stop from `first` on (-1: none), and whether a
// frame went out after it.
struct CallOrder
{
    int firstStop = -1;
    bool sendAfterStop = false;
    bool closedUnstopped = false; // a handle closed without a stop since its last frame
    int closes = 0;
};

CallOrder orderOf(const std::vector<FakeCall> &calls)
{
    CallOrder order;
    std::map<int32_t, bool> stopped; // per handle: stopped since its last frame
    for (size_t i = 0; i < calls.size(); ++i) {
        const FakeCall &c = calls[i];
        if (c.entry == FAKE_STOP_FRAME) {
            stopped[c.handle] = true;
            if (order.firstStop < 0)
                order.firstStop = int(i);
        }
        if (c.entry == FAKE_SEND_FRAME) {
            stopped[c.handle] = false;
            order.sendAfterStop = order.sendAfterStop || order.firstStop >= 0;
        }
        if (c.entry == FAKE_CLOSE_DEVICE) {
            ++order.closes;
            order.closedUnstopped = order.closedUnstopped || !stopped[c.handle];
        }
    }
    return order;
}

struct InsideCase
{
    const char *name;
    FakeEntry entry; // the call inside which the input comes
    int input; // what comes: an Input below
};

enum Input { StopClicked, CardSwitched, WindowClosed, StopThenClose };

} // namespace

TEST_SUITE("commands")
{
    TEST_CASE_FIXTURE(CoreFixture, "input inside a library call runs after it returns, in order")
    {
        const InsideCase cases[] = {
            {"Beende Ausgabe during a poll", FAKE_WAIT_FOR_BUFFER, StopClicked},
            {"Beende Ausgabe during the send", FAKE_SEND_FRAME, StopClicked},
            {"Karte 2 during the send", FAKE_SEND_FRAME, CardSwitched},
            {"the window's close during a poll", FAKE_WAIT_FOR_BUFFER, WindowClosed},
            {"the window's close during the send", FAKE_SEND_FRAME, WindowClosed},
            {"Beende Ausgabe, then the close, during the send", FAKE_SEND_FRAME, StopThenClose},
        };
        for (const InsideCase &c : cases) {
            CAPTURE(c.name);
            nextRow();
            commands.Search();
            commands.Start();
            tick(); // card 1 draws
            const int before = fake.callCount();
            std::string order; // what ran, in the order it ran
            bool inCall = false;
            insideAction = [&] {
                inCall = true;
                if (c.input == StopClicked || c.input == StopThenClose)
                    commands.Input([&] {
                        order += "stop ";
                        commands.Stop();
                    });
                if (c.input == CardSwitched)
                    commands.Input([&] {
                        order += "switch ";
                        commands.SelectCard(2);
                    });
                if (c.input == WindowClosed || c.input == StopThenClose) {
                    order += "close-asked ";
                    CHECK_FALSE(commands.WindowClosing()); // not from inside the call
                }
                CHECK(order.find("switch") == std::string::npos);
                CHECK(order.find("stop") == std::string::npos);
                inCall = false;
            };
            fake.runInsideNextCall(c.entry, runInsideAction, nullptr);
            tick();
            CHECK_FALSE(inCall);
            CHECK(fake.nestedCalls() == 0);
            const CallOrder seen = orderOf(fake.calls(before));
            CHECK_FALSE(seen.sendAfterStop);
            if (c.input == CardSwitched) {
                CHECK(order == "switch ");
                REQUIRE(seen.firstStop >= 0);
                CHECK(fake.calls(before)[size_t(seen.firstStop)].handle == 1001);
                tick();
                CHECK(fake.calls().back().entry == FAKE_SEND_FRAME);
                CHECK(fake.calls().back().handle == 1002);
            }
            if (c.input == StopClicked || c.input == StopThenClose) {
                CHECK(seen.firstStop >= 0);
                CHECK_FALSE(view.timer);
                if (c.input == StopClicked)
                    CHECK(order == "stop ");
            }
            if (c.input == WindowClosed || c.input == StopThenClose) {
                // The close is asked for again once the call has returned, and then done.
                CHECK(view.closesLater == 1);
                CHECK(commands.WindowClosing());
                const CallOrder closed = orderOf(fake.calls(before));
                CHECK(closed.closes == 3);
                CHECK_FALSE(closed.closedUnstopped);
                CHECK_FALSE(closed.sendAfterStop);
            }
            if (c.input == StopThenClose)
                CHECK(order == "close-asked stop ");
            CHECK(fake.callsWithClosedHandles() == 0);
            CHECK(fake.nestedCalls() == 0);
        }
        insideAction = nullptr;
    }

    // The process may be ended as soon as the session's end returns, and the call below it
    // cannot be waited for: every open card is stopped from inside the call (the one call made
    // there), and once the call has returned, stopped again and closed.
    TEST_CASE_FIXTURE(CoreFixture, "the session's end inside a call stops every card at once")
    {
        commands.Search();
        commands.Start();
        tick();
        const int before = fake.callCount();
        insideAction = [&] { commands.SessionEnding(); };
        fake.runInsideNextCall(FAKE_SEND_FRAME, runInsideAction, nullptr);
        tick();
        insideAction = nullptr;
        CHECK(fake.nestedCalls() == 3); // one stop of each open card
        const auto calls = fake.calls(before);
        const CallOrder seen = orderOf(calls);
        CHECK_FALSE(seen.sendAfterStop);
        CHECK(seen.closes == 3);
        CHECK(fake.countOf(FAKE_STOP_FRAME) >= 6); // inside the call, then again after it
        CHECK_FALSE(view.timer);
        CHECK(fake.callsWithClosedHandles() == 0);
    }
}
