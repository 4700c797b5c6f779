#include "ProcessEnd.h"

#include <csignal>
#include <cstdio>
#include <initializer_list>
#include <unistd.h>

namespace ProcessEnd {

namespace {

std::atomic<bool> requested {false};
std::atomic<int> firstSignal {0};

// Only what is safe in a signal handler: lock-free atomics, signal() and raise(). The signal is
// blocked while its handler runs, so the raised one takes its default action right after.
extern "C" void onSignal(int signal)
{
    int none = 0;
    if (!firstSignal.compare_exchange_strong(none, signal)) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    requested = true;
}

} // namespace

// A lost terminal (SIGHUP) is an interrupt as Ctrl+C is. A signal ignored when the check started
// (nohup) stays ignored. SIGPIPE is ignored: a report written into a pipe whose reader has gone
// (| head -1) is then a write that fails, and the check closes its cards and ends with status 4.
void InstallInterruptHandlers(const ConsoleText::Utf8Output &)
{
    std::signal(SIGPIPE, SIG_IGN);
    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction before
        {
        };
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signal, &action, nullptr);
    }
}

const std::atomic<bool> &InterruptRequested()
{
    return requested;
}

void EndAsInterrupted()
{
    // No flush: the report's lines are out already, and a faulting thread may hold stdout's lock.
    const int signal = firstSignal != 0 ? firstSignal.load() : SIGTERM;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
    _exit(128 + signal); // only if the signal was ignored from outside
}

void EndNow(int status)
{
    _exit(status);
}

} // namespace ProcessEnd
