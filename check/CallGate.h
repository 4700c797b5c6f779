#pragma once

// The one door to the card library during a check. One thread at a time holds the library and
// makes every call, the load included, through call(); the gate keeps which call is under way
// and since when, for the watchdog on another thread.
//
// A call that does not come back cannot be cancelled. The watchdog then takes the library away
// from the thread that is stuck in it (takeIfHung) and hands it to a thread of its own (adopt),
// which stops and closes the cards. Should the stuck call ever return, its thread gets
// Abandoned instead of its result, so that it never makes another call.

#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

class CallGate
{
public:
    struct Call
    {
        const char *name = nullptr; // the entry point, or LoadCall
        int card = 0; // the card the call is about; 0: none
        int64_t sinceNs = 0; // MonotonicNs at its start
        uint64_t serial = 0; // counts the calls of the run from 1
    };

    // Thrown to a thread whose call was taken as hung, once that call has returned.
    struct Abandoned
    {
    };

    // The name of the "call" that loads the library and binds its entry points.
    static constexpr const char *LoadCall = "Bibliothek laden";

    // The thread that constructs the gate holds the library.
    CallGate();

    // From now on the calling thread holds the library.
    void adopt();
    // Whether the calling thread holds the library.
    bool holds() const;

    template<typename Fn> auto call(const char *name, int card, Fn fn)
    {
        enter(name, card);
        const auto result = fn();
        leave();
        rearmCrashGuard(name); // a library may have put its own handler in the check's place
        return result;
    }
    // Whether the calling thread is inside a call, from a signal handler too (CrashGuard).
    static bool InCallOnThisThread();
    // The call the calling thread is inside (name nullptr: none), from a signal handler too.
    static Call CallOnThisThread();
    // The check's own threads say so once they start: a thread the check did not start is the
    // library's. The thread that constructs a gate is one.
    static void ThisThreadIsTheChecks();
    static bool OnTheChecksThread();

    // The call under way, when it has run for longer than limitNs: the library is then taken
    // from its thread, and nobody holds it until a thread adopts it.
    std::optional<Call> takeIfHung(int64_t limitNs);
    // The call under way, however long it has run, taken alike: for a call that crashed.
    std::optional<Call> take();
    // The library taken from whichever thread holds it, in a call or not: for a fault on a thread
    // of the library's own. A call under way stays the one under way until it returns.
    void seize();
    // The serial of the call under way; 0 when none is.
    uint64_t runningSerial() const;
    // How long the call under way has run; 0 when none is.
    int64_t runningNs() const;

private:
    void enter(const char *name, int card);
    void leave();
    void rearmCrashGuard(const char *name);
    Call takeLocked(); // with the mutex held and a call under way

    mutable std::mutex mutex;
    std::thread::id holder;
    std::optional<Call> current;
    std::set<const char *> namesCalled; // by their place in the program: a few
};
