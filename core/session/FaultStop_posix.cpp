#include "FaultStop.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace FaultStopPlatform {

namespace {

int wake[2] = {-1, -1}; // a pipe: written by the handler (write is async-signal-safe), read here

} // namespace

void Prepare()
{
    if (wake[0] < 0 && pipe(wake) != 0)
        wake[0] = wake[1] = -1;
}

void Wake()
{
    const char byte = 1;
    if (wake[1] >= 0)
        (void)!write(wake[1], &byte, 1);
}

void WaitForWake()
{
    char byte = 0;
    while (wake[0] >= 0 && read(wake[0], &byte, 1) < 0 && errno == EINTR) { }
}

void Release()
{
    Wake();
}

// The signal's default action on this thread ends the process as the fault would have, with
// the status the shell reads as that signal (and a core dump where the system makes one).
void EndAsFault(const CrashGuard::Crash &crash)
{
    std::fflush(stderr);
    const int signal = int(crash.code);
    if (signal > 0) {
        std::signal(signal, SIG_DFL);
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, signal);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        std::raise(signal);
    }
    _exit(128 + signal);
}

void EndNow(int status)
{
    std::fflush(stderr);
    _exit(status);
}

} // namespace FaultStopPlatform
