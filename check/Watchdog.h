#pragma once

// Watches a check's library calls from a thread of its own.
//
// A call that has not come back within the limit cannot be cancelled. The watchdog reports it,
// takes the library away from the stuck thread, and has every open card stopped and closed once,
// on a thread of its own that then holds the library; each of those calls is watched alike, and
// the closing as a whole gets the limit once per call it may make. Then it ends the run through
// Ends::afterHang, which in the program ends the process at once, so that no call follows.
//
// A call that crashed (CrashGuard) is one that will never come back: the same, at once, through
// Ends::afterCrash.
//
// After an interrupt, a call under way that has run for SignalGraceNs, or any call while the
// cards are being closed after a hang, ends the run through Ends::interruptedInCall (in the
// program: the interrupt's default action), since nothing can wait for it.

#include "CallGate.h"
#include "LibraryCheck.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

class Watchdog
{
public:
    struct Ends
    {
        std::function<void()> afterHang;
        std::function<void()> afterCrash;
        std::function<void()> interruptedInCall;
    };

    Watchdog(LibraryCheck &check, CallGate &gate, double limitSeconds,
             const std::atomic<bool> &interrupted, Ends ends);
    // Stops watching; for after the check has returned.
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

    // A card call comes back in microseconds, or milliseconds behind a bus; one that has run for
    // half a second after an interrupt is taken as hanging.
    static constexpr int64_t SignalGraceNs = 500000000;
    // How often the calls are looked at: often enough that a hang or an interrupt is acted on
    // at once, seldom enough to cost nothing.
    static constexpr int TickMs = 10;

private:
    void watch();
    // false when stopped, true after one tick.
    bool tick();
    void closeAfterHang();
    bool crashedSince(int crashes);

    LibraryCheck &check;
    CallGate &gate;
    double limitSeconds;
    int64_t limitNs;
    const std::atomic<bool> &interrupted;
    Ends ends;

    std::mutex mutex;
    std::condition_variable wake;
    bool running = false;
    bool stopping = false;
    std::atomic<bool> closed {false};
    std::thread closer;
    std::thread thread; // last: starts once everything above is set
};
