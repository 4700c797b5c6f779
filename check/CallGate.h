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
#include <thread>

class CallGate
{
public:
    struct Call
    {
        const char *name = nullptr; // the entry point, or LoadCall
        int card = 0; // the card the call is about; 0: none
        int64_t sinceNs = 0; // MonotonicNs at its start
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
        return result;
    }
    // Whether the calling thread is inside a call, from a signal handler too (CrashGuard).
    static bool InCallOnThisThread();

    // The call under way, when it has run for longer than limitNs: the library is then taken
    // from its thread, and nobody holds it until a thread adopts it.
    std::optional<Call> takeIfHung(int64_t limitNs);
    // The call under way, however long it has run, taken alike: for a call that crashed.
    std::optional<Call> take();
    // How long the call under way has run; 0 when none is.
    int64_t runningNs() const;

private:
    void enter(const char *name, int card);
    void leave();
    Call takeLocked(); // with the mutex held and a call under way

    mutable std::mutex mutex;
    std::thread::id holder;
    std::optional<Call> current;
};
