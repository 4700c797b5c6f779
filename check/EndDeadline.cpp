#include "EndDeadline.h"

#include "CallGate.h"
#include "MonotonicClock.h"

#include <chrono>

EndDeadline::EndDeadline(std::function<void()> atDeadline)
    : atDeadline(std::move(atDeadline))
    , thread([this] { wait(); })
{
    // As the watchdog: running before the load, whose start-up code may hold the loader.
    std::unique_lock lock(mutex);
    wake.wait(lock, [this] { return running; });
}

EndDeadline::~EndDeadline()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    thread.join();
}

void EndDeadline::arm(int64_t budgetNs)
{
    {
        std::lock_guard lock(mutex);
        if (untilNs)
            return;
        untilNs = MonotonicNs() + budgetNs;
    }
    wake.notify_all();
}

void EndDeadline::wait()
{
    CallGate::ThisThreadIsTheChecks();
    std::unique_lock lock(mutex);
    wake.wait_for(lock, std::chrono::milliseconds(0)); // the timed wait's clock, set up now
    running = true;
    wake.notify_all();
    wake.wait(lock, [this] { return stopping || untilNs; });
    while (!stopping && MonotonicNs() < *untilNs)
        wake.wait_for(lock, std::chrono::nanoseconds(*untilNs - MonotonicNs()));
    if (stopping)
        return;
    lock.unlock();
    atDeadline();
}
