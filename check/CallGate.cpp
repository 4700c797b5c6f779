#include "CallGate.h"

#include "MonotonicClock.h"

#include <csignal>

namespace {

// Read by a signal handler on the same thread, which takes no lock: a plain flag.
thread_local volatile std::sig_atomic_t inCall = 0;

} // namespace

bool CallGate::InCallOnThisThread()
{
    return inCall != 0;
}

CallGate::CallGate()
    : holder(std::this_thread::get_id())
{ }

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
    current = Call {name, card, MonotonicNs()};
    inCall = 1;
}

// The call under way may meanwhile have been taken as hung: then another thread holds the library
// and its own call is the one under way.
void CallGate::leave()
{
    inCall = 0;
    std::lock_guard lock(mutex);
    if (holder != std::this_thread::get_id())
        throw Abandoned {};
    current.reset();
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
