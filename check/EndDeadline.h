#pragma once

// One deadline over the whole end after a call hung or the library broke the process: the cards
// stopped and closed, the report, the exit. Whatever the end waits on (a lock that a faulting
// thread holds, a call of the closer that neither returns nor hangs long enough to be taken),
// the process ends once the deadline has passed, through the function given, on a thread of its
// own that was started before the library was loaded.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class EndDeadline
{
public:
    explicit EndDeadline(std::function<void()> atDeadline);
    ~EndDeadline();
    EndDeadline(const EndDeadline &) = delete;
    EndDeadline &operator=(const EndDeadline &) = delete;

    // The end begins now and may take budgetNs; the first call counts.
    void arm(int64_t budgetNs);

private:
    void wait();

    std::function<void()> atDeadline;
    std::mutex mutex;
    std::condition_variable wake;
    std::optional<int64_t> untilNs; // MonotonicNs
    bool stopping = false;
    bool running = false;
    std::thread thread; // last: starts once everything above is set
};
