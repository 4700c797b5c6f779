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
        if (crashedSince(0)) {
            closeAfterHang();
            return ends.afterCrash();
        }
        if (const auto hung = gate.takeIfHung(limitNs)) {
            check.reportHung(*hung, limitSeconds);
            closeAfterHang();
            return ends.afterHang();
        }
        if (interrupted && gate.runningNs() > SignalGraceNs)
            return ends.interruptedInCall();
    }
}

// A crash after the first `crashes`, reported with the call it happened in; that call's thread no
// longer holds the library.
bool Watchdog::crashedSince(int crashes)
{
    if (CrashGuard::Count() <= crashes)
        return false;
    if (const auto call = gate.take())
        check.reportCrash(*call, CrashGuard::Last());
    return true;
}

// The thread stuck in the hung (or crashed) call no longer holds the library; the closer adopts
// it. Should a call of the closer hang or crash too, it is left where it is, and the run ends all
// the same.
void Watchdog::closeAfterHang()
{
    const int cards = check.openCardCount();
    if (cards == 0)
        return; // a load that hangs: nothing opened, and no thread to start under its lock
    const int64_t budgetNs = limitNs * (2 * cards + 1);
    const int64_t start = MonotonicNs();
    const int crashes = CrashGuard::Count();
    closer = std::thread([this] {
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
        if (crashedSince(crashes))
            return closer.detach();
        if (MonotonicNs() - start > budgetNs || !tick())
            return closer.detach();
    }
    closer.join();
}
