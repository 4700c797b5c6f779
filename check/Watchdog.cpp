#include "Watchdog.h"

#include "CrashGuard.h"
#include "MonotonicClock.h"

#include <chrono>

Watchdog::Watchdog(LibraryCheck &check, CallGate &gate, double limitSeconds,
                   const std::atomic<bool> &interrupted, Ends ends)
    : check(check)
    , gate(gate)
    , limitSeconds(limitSeconds)
    , limitNs(int64_t(limitSeconds * 1e9))
    , interrupted(interrupted)
    , ends(std::move(ends))
    , thread([this] { watch(); })
{
    // On Windows a thread begins only once the loader lets it, and a library hanging in its
    // start-up holds the loader: the watchdog must be running before the load.
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return running; });
}

Watchdog::~Watchdog()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

bool Watchdog::tick()
{
    std::unique_lock lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(TickMs), [this] { return stopping || closed; });
    return !stopping;
}

void Watchdog::watch()
{
    CallGate::ThisThreadIsTheChecks();
    {
        std::unique_lock lock(mutex);
        // The first timed wait sets up the clock it waits by, and on Windows that takes the
        // loader lock: done here, before the load, so that a library hanging in its start-up
        // (which holds that lock) cannot stop the ticks.
        wake.wait_for(lock, std::chrono::milliseconds(0));
        running = true;
    }
    wake.notify_all();
    while (tick()) {
        if (CrashGuard::Count() > faultsSeen) {
            beginEnd();
            takeFault();
            closeAfterHang();
            return endWith(ends.afterCrash);
        }
        if (const auto hung = gate.takeIfHung(limitNs)) {
            beginEnd();
            check.reportHung(*hung, limitSeconds);
            closeAfterHang();
            return endWith(faultsSeen > 0 ? ends.afterCrash : ends.afterHang);
        }
        if (interrupted && gate.runningNs() > SignalGraceNs)
            return ends.interruptedInCall();
    }
}

void Watchdog::beginEnd()
{
    if (ends.endBegins)
        ends.endBegins(limitNs * (2 * check.openCardCount() + 2) + EndMarginNs);
}

// The cards a second fault left open are named before the end.
void Watchdog::endWith(const std::function<void()> &end)
{
    check.reportLeftOpen(check.cardsLeftOpen());
    end();
}

// The first fault: the library is taken from the thread that made it, or, from a thread of the
// library's own, from whichever thread holds it.
void Watchdog::takeFault()
{
    const CrashGuard::Crash crash = CrashGuard::Last();
    faultsSeen = CrashGuard::Count();
    check.reportCrash(crash, false);
    if (crash.onLibraryThread)
        gate.seize();
    else
        gate.take();
}

// A later fault: the closer's own call (then the closing ends here), or the late one of a call
// taken as hung, or one on a thread of the library's, which leave the closer at its work.
bool Watchdog::closerFaulted()
{
    if (CrashGuard::Count() <= faultsSeen)
        return false;
    const CrashGuard::Crash crash = CrashGuard::Last();
    faultsSeen = CrashGuard::Count();
    const bool closers
        = !crash.onLibraryThread && crash.serial != 0 && crash.serial == gate.runningSerial();
    check.reportCrash(crash, !closers && !crash.onLibraryThread);
    if (closers)
        gate.take();
    return closers;
}

// A call under way on the check's thread, whose library a thread of the library's own broke,
// comes back before the closer makes one; false when it hangs.
bool Watchdog::waitForCallUnderWay()
{
    while (gate.runningNs() > 0) {
        if (const auto hung = gate.takeIfHung(limitNs)) {
            check.reportHung(*hung, limitSeconds);
            return false;
        }
        if (interrupted || !tick())
            return false;
    }
    return true;
}

// The thread stuck in the hung (or faulted) call no longer holds the library; the closer adopts
// it. Should a call of the closer hang or fault too, it is left where it is, and the run ends all
// the same.
void Watchdog::closeAfterHang()
{
    const int cards = check.openCardCount();
    if (cards == 0)
        return; // a load that hangs: nothing opened, and no thread to start under its lock
    if (!waitForCallUnderWay())
        return;
    const int64_t budgetNs = limitNs * (2 * cards + 1);
    const int64_t start = MonotonicNs();
    closer = std::thread([this] {
        CallGate::ThisThreadIsTheChecks();
        gate.adopt();
        try {
            check.closeCards();
        } catch (const CallGate::Abandoned &) { }
        std::lock_guard lock(mutex);
        closed = true;
        wake.notify_all();
    });
    while (!closed) {
        if (interrupted) {
            closer.detach();
            return ends.interruptedInCall();
        }
        if (const auto hung = gate.takeIfHung(limitNs)) {
            check.reportHung(*hung, limitSeconds);
            return closer.detach();
        }
        if (closerFaulted())
            return closer.detach();
        if (MonotonicNs() - start > budgetNs || !tick())
            return closer.detach();
    }
    closer.join();
    closerFaulted(); // a late fault while the last card closed
}
