#pragma once

// Ends the program by a signal's default action when the UI thread cannot take the signal: a
// card library call that never returns holds the thread, and the event loop that would stop and
// close the cards never runs again. POSIX only; plain C++, no Qt.
//
// The signal handler writes each signal's number as one byte to wakeDescriptor(), which is all
// it may safely do. A thread of the watchdog's own then waits for the UI thread to show that it
// answers (alive()). Once it has not answered for StuckMs since the first signal or its last
// sign of life, the notice goes to standard error; from then on a second signal, or
// LastChanceMs after the first, ends the program with the default action of the last signal.
// While the UI thread answers, more signals change nothing: the ordinary close is under way.

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class SignalWatchdog
{
public:
    static constexpr int64_t StuckMs = 1000; // the event loop answers within ms when it runs
    static constexpr int64_t LastChanceMs = 5000; // after the first signal

    // notice: the line said on standard error once the UI thread does not answer.
    explicit SignalWatchdog(std::string notice);
    ~SignalWatchdog();
    SignalWatchdog(const SignalWatchdog &) = delete;
    SignalWatchdog &operator=(const SignalWatchdog &) = delete;

    // For the signal handler: write(wakeDescriptor(), &number, 1) is async-signal-safe and
    // never blocks. -1 when the watchdog could not be set up.
    int wakeDescriptor() const { return wake[1]; }

    // Called on the UI thread whenever it runs its event loop after a signal.
    void alive();

private:
    void run();
    bool stuck(int64_t nowNs, int64_t firstNs) const;
    void endBy(int signalNumber) const;

    std::string notice;
    int wake[2] = {-1, -1}; // a pipe: [1] written by the handler and the destructor, [0] read here
    std::atomic<int64_t> aliveNs {0}; // the UI thread's last sign of life, by the steady clock
    std::thread thread;
};
