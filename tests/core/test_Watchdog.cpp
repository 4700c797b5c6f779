// A call that does not come back: the watchdog reports it, every card the check opened is stopped
// and closed once from the watchdog's side, and the stuck thread, when its call comes back, makes
// no other call. An interrupt while a call hangs does not wait for the limit. The ends are
// recorded here instead of ending the process.

#include "CheckRun.h"
#include "EndDeadline.h"
#include "MonotonicClock.h"
#include "Watchdog.h"

#include <doctest/doctest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

// Waits until the condition holds; a generous bound only catches a hang.
bool waitFor(const std::function<bool()> &condition)
{
    const int64_t until = MonotonicNs() + int64_t(30e9);
    while (!condition()) {
        if (MonotonicNs() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

struct WatchedRun : CheckRun
{
    double limitSeconds = 0.5; // a closer call on a busy machine stays well within it
    std::atomic<int> afterHang {0};
    std::atomic<int> interruptedInCall {0};
    std::atomic<int> callsAtEnd {-1};
    std::atomic<int64_t> endedAtNs {0};
    std::atomic<bool> checkReturned {false};
    int status = -1;

    // The check on a thread of its own until it returns and the watchdog has ended the run;
    // `meanwhile` runs on the test's thread beside it.
    void runWatched(const std::function<void()> &meanwhile = {})
    {
        LibraryCheck check(options, report, gate, interrupted);
        const auto ended = [this](std::atomic<int> &which) {
            callsAtEnd = fake.callCount();
            endedAtNs = MonotonicNs();
            ++which;
        };
        Watchdog::Ends ends;
        ends.afterHang = [&] { ended(afterHang); };
        ends.interruptedInCall = [&] { ended(interruptedInCall); };
        Watchdog watchdog(check, gate, limitSeconds, interrupted, ends);
        std::thread checker([&] {
            gate.adopt();
            status = check.run();
            checkReturned = true;
        });
        if (meanwhile)
            meanwhile();
        checker.join();
        CHECK(waitFor([this] { return afterHang + interruptedInCall > 0; }));
    }

    // The calls from the first call of the entry point on: "poll 1001, stop 1001, ...".
    std::string callsFrom(FakeEntry entry) const
    {
        static const char *const names[]
            = {"version", "count", "open", "stop", "close", "poll", "send"};
        std::string text;
        bool from = false;
        for (const FakeCall &call : fake.calls()) {
            from = from || call.entry == entry;
            if (from)
                text += std::string(text.empty() ? "" : ", ") + names[call.entry] + " "
                    + std::to_string(call.handle);
        }
        return text;
    }
};

} // namespace

TEST_SUITE("check")
{
    TEST_CASE("a call that hangs past the limit: the cards closed once, and no call after it")
    {
        const struct
        {
            const char *name;
            FakeEntry hangs;
            int delayMs; // each call's own time: the closing outlasts the hung call
            int readyOnPoll;
            const char *from; // the calls from the hung one on
            const char *line;
        } rows[] = {
            {"a poll while measuring card 1, back while the cards are closed", FAKE_WAIT_FOR_BUFFER,
             150, 1,
             "poll 1001, stop 1001, close 1001, stop 1002, close 1002, stop 1003, close 1003",
             "7. Aufruf Pelox_WaitForBuffer: kehrt seit 0,5 s nicht zurück – nicht bestanden "
             "(Karte 1; die Prüfung endet hier)"},
            {"the close of card 1: it is not closed again, the others are", FAKE_CLOSE_DEVICE, 0, 0,
             "close 1001, stop 1002, close 1002, stop 1003, close 1003",
             "7. Aufruf Pelox_CloseDevice: kehrt seit 0,5 s nicht zurück"},
            {"the open of card 1: nothing to close", FAKE_OPEN_DEVICE, 0, 0, "open 1",
             "7. Aufruf Pelox_OpenDevice: kehrt seit 0,5 s nicht zurück"},
        };
        for (const auto &row : rows) {
            const std::string name = row.name;
            CAPTURE(name);
            WatchedRun r;
            r.fake.setReadyOnPoll(row.readyOnPoll);
            r.fake.setCallDelayMs(row.delayMs);
            // The limit and half a second more.
            r.fake.setHang(row.hangs, int32_t(r.limitSeconds * 1000) + 500, 1);
            r.runWatched();
            CHECK(r.afterHang == 1);
            CHECK(r.status == LibraryCheck::SomeFailed);
            CHECK(r.says(row.line));
            CHECK(r.callsFrom(row.hangs) == row.from);
            CHECK(r.fake.callCount()
                  == int(r.callsAtEnd)); // the stuck thread, back, called nothing
            CHECK(r.fake.callsWithClosedHandles() == 0);
        }
    }

    TEST_CASE("an interrupt while a call hangs ends the run without waiting for the limit")
    {
        WatchedRun r;
        r.limitSeconds = 30;
        r.fake.setReadyOnPoll(1);
        r.fake.setHang(FAKE_WAIT_FOR_BUFFER, 3000, 1);
        int64_t hungSinceNs = 0;
        r.runWatched([&] {
            REQUIRE(waitFor([&] { return r.fake.countOf(FAKE_WAIT_FOR_BUFFER) == 1; }));
            hungSinceNs = r.fake.callsOf(FAKE_WAIT_FOR_BUFFER)[0].ns;
            r.interrupted = true;
            REQUIRE(waitFor([&] { return r.interruptedInCall > 0; }));
            CHECK_FALSE(r.checkReturned); // the call has not come back yet
        });
        CHECK(r.interruptedInCall == 1);
        CHECK(r.afterHang == 0);
        CHECK(r.endedAtNs - hungSinceNs >= Watchdog::SignalGraceNs);
        CHECK(r.fake.callsWithClosedHandles() == 0);
    }

    TEST_CASE("the end's deadline: the end comes once its time has passed, never unarmed")
    {
        std::atomic<int64_t> endedAtNs {0};
        {
            EndDeadline unarmed([&] { endedAtNs = MonotonicNs(); });
        }
        CHECK(endedAtNs == 0);
        EndDeadline deadline([&] { endedAtNs = MonotonicNs(); });
        const int64_t armedAtNs = MonotonicNs();
        deadline.arm(100000000);
        deadline.arm(0); // the first counts
        REQUIRE(waitFor([&] { return endedAtNs != 0; }));
        CHECK(endedAtNs - armedAtNs >= 100000000);
    }
}
