#pragma once

// Watches a check's library calls from a thread of its own.
//
// A call that has not come back within the limit cannot be cancelled. The watchdog reports it,
// takes the library away from the stuck thread, and has every open card stopped and closed once,
// on a thread of its own that then holds the library; each of those calls is watched alike, and
// the closing as a whole gets the limit once per call it may make. Then it ends the run through
// Ends::afterHang, which in the program ends the process at once, so that no call follows.
//
// A fault of the library (CrashGuard: a crash, an abort, an exit) is a call that will never come
// back: the same, at once, through Ends::afterCrash. It is blamed on the call its thread was
// inside; a fault of a thread whose call was already taken as hung, or of a thread the library
// started, does not stop the closing of the cards. Cards that a second fault leaves open are
// named. When the end begins (a hang, a fault), Ends::endBegins gets the time the whole end may
// take, the cards' stops and closes and the report, after which the program ends anyway.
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
        std::function<void(int64_t budgetNs)> endBegins; // may be empty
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
    // What the end takes beyond the calls' limits: the report, the JSON, the exit.
    static constexpr int64_t EndMarginNs = 5000000000;
    // How often the calls are looked at: often enough that a hang or an interrupt is acted on
    // at once, seldom enough to cost nothing.
    static constexpr int TickMs = 10;

private:
    void watch();
    // false when stopped, true after one tick.
    bool tick();
    void beginEnd();
    void takeFault();
    void closeAfterHang();
    bool waitForCallUnderWay();
    // Reports a fault since the last one seen; true when it was the closer's own call.
    bool closerFaulted();
    void endWith(const std::function<void()> &end);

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
    int faultsSeen = 0; // on the watchdog's thread
    std::thread closer;
    std::thread thread; // last: starts once everything above is set
};
