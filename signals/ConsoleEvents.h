#pragma once

// The events of the console a Windows program was started from (Ctrl+C, Ctrl+Break, the console
// closed, log-off, shut-down), handed to the program as SignalBridge hands it the POSIX signals;
// and the end of the program when its UI thread cannot take them. Windows only; plain C++, no Qt.
//
// Windows calls the handler on a thread of its own for each event, and ends the process once the
// handler returns from a close, log-off or shut-down event (and 5 s after such an event in any
// case). So the handler gives the event to the program (take), and from a close does not return
// while the program runs. A thread of this object's own watches, as SignalWatchdog does, that
// the UI thread shows it answers (alive()). Once it has not answered for StuckMs since the first
// event or its last sign of life, the notice goes to standard error; from then on a second
// event, or LastChanceMs after the first, ends the process at once. While the UI thread
// answers, more events change nothing.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

class ConsoleEvents
{
public:
    static constexpr int64_t StuckMs = 1000; // the event loop answers within ms when it runs
    static constexpr int64_t LastChanceMs = 5000; // after the first event

    // notice: the line (UTF-8) said on standard error once the UI thread does not answer. take:
    // called on the handler's thread with each event, to hand it to the UI thread.
    ConsoleEvents(std::string notice, std::function<void(unsigned long event)> take);
    // Back to the system's handling: an event after this ends the process at once.
    ~ConsoleEvents();
    ConsoleEvents(const ConsoleEvents &) = delete;
    ConsoleEvents &operator=(const ConsoleEvents &) = delete;

    // Called on the UI thread whenever it runs its event loop after an event.
    static void alive();

private:
    static void watch();

    std::thread thread;
};
