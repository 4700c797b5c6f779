#pragma once

// Asks the system to wake the calling thread promptly from its sleeps, for as long as it is held.
// A program that sleeps until shortly before a card is due needs its wake-ups on time, and holds
// this only while it feeds the card so, since it costs the system something while held:
// - Windows wakes a sleeping thread on its timer's tick, 15.6 ms apart by default: held, the
//   tick is 1 ms (timeBeginPeriod). Windows 10 1803 and later have high-resolution waitable
//   timers, on which the program's sleeps wake (KernelTimer), so the tick is left alone there.
// - Linux lets a woken thread wait for the end of the running thread's time slice, 3 ms and
//   more on a busy machine: held, the thread asks for a slice of 0.1 ms, which lets it run at
//   once when it wakes (kernels before 6.12 ignore the request).

class PromptWake
{
public:
    PromptWake() = default;
    PromptWake(const PromptWake &) = delete;
    PromptWake &operator=(const PromptWake &) = delete;
    ~PromptWake() { release(); }

    // Asks once, however often it is called, on the thread that calls it; false when refused.
    bool hold();
    void release();
    bool held() const { return holding; }

private:
    bool holding = false;
};
