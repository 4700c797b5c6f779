#include "CallGate.h"

#include "CrashGuard.h"
#include "MonotonicClock.h"

#include <atomic>
#include <csignal>

namespace {

// Read by a signal handler on the same thread, which takes no lock: plain values.
thread_local volatile std::sig_atomic_t inCall = 0;
thread_local const char *volatile callName = nullptr;
thread_local volatile int callCard = 0;
thread_local volatile uint64_t callSerial = 0;
thread_local volatile std::sig_atomic_t checksThread = 0;

std::atomic<uint64_t> calls {0};

} // namespace

bool CallGate::InCallOnThisThread()
{
    return inCall != 0;
}

CallGate::Call CallGate::CallOnThisThread()
{
    if (!inCall)
        return {};
    return {callName, callCard, 0, callSerial};
}

void CallGate::ThisThreadIsTheChecks()
{
    checksThread = 1;
}

bool CallGate::OnTheChecksThread()
{
    return checksThread != 0;
}

CallGate::CallGate()
    : holder(std::this_thread::get_id())
{
    ThisThreadIsTheChecks();
}

void CallGate::rearmCrashGuard(const char *name)
{
    bool first = false;
    {
        std::lock_guard lock(mutex);
        first = namesCalled.insert(name).second;
    }
    CrashGuard::Rearm(first);
}

void CallGate::adopt()
{
    std::lock_guard lock(mutex);
    holder = std::this_thread::get_id();
    current.reset();
}

bool CallGate::holds() const
{
    std::lock_guard lock(mutex);
    return holder == std::this_thread::get_id();
}

void CallGate::enter(const char *name, int card)
{
    std::lock_guard lock(mutex);
    if (holder != std::this_thread::get_id())
        throw Abandoned {};
    current = Call {name, card, MonotonicNs(), ++calls};
    callName = name;
    callCard = card;
    callSerial = current->serial;
    inCall = 1;
}

// The call under way may meanwhile have been taken as hung: then another thread holds the library
// and its own call is the one under way.
void CallGate::leave()
{
    inCall = 0;
    std::lock_guard lock(mutex);
    if (current && current->serial == callSerial)
        current.reset();
    if (holder != std::this_thread::get_id())
        throw Abandoned {};
}

std::optional<CallGate::Call> CallGate::takeIfHung(int64_t limitNs)
{
    std::lock_guard lock(mutex);
    if (!current || MonotonicNs() - current->sinceNs <= limitNs)
        return std::nullopt;
    return takeLocked();
}

std::optional<CallGate::Call> CallGate::take()
{
    std::lock_guard lock(mutex);
    if (!current)
        return std::nullopt;
    return takeLocked();
}

void CallGate::seize()
{
    std::lock_guard lock(mutex);
    holder = std::thread::id();
}

uint64_t CallGate::runningSerial() const
{
    std::lock_guard lock(mutex);
    return current ? current->serial : 0;
}

CallGate::Call CallGate::takeLocked()
{
    const Call hung = *current;
    current.reset();
    holder = std::thread::id();
    return hung;
}

int64_t CallGate::runningNs() const
{
    std::lock_guard lock(mutex);
    return current ? MonotonicNs() - current->sinceNs : 0;
}
