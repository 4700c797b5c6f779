#include "SignalWatchdog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace {

constexpr unsigned char StopByte = 0; // no signal has the number 0
constexpr int PollMs = 50; // how often the deadlines are looked at once a signal came

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t msToNs(int64_t ms)
{
    return ms * 1000000;
}

} // namespace

SignalWatchdog::SignalWatchdog(std::string notice)
    : notice(std::move(notice) + "\n")
{
    if (pipe(wake) != 0) {
        wake[0] = wake[1] = -1;
        return;
    }
    for (int fd : wake) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    // The signals reach the other threads only: this one must stay free to end the program.
    sigset_t ending, before;
    sigemptyset(&ending);
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&ending, signalNumber);
    pthread_sigmask(SIG_BLOCK, &ending, &before);
    thread = std::thread(&SignalWatchdog::run, this);
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
}

// The pipe stays open: a handler still running on another thread may yet write to it, and a
// closed descriptor could by then belong to another file.
SignalWatchdog::~SignalWatchdog()
{
    if (!thread.joinable())
        return;
    const unsigned char stop = StopByte;
    while (write(wake[1], &stop, 1) != 1 && errno == EAGAIN)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    thread.join();
}

void SignalWatchdog::alive()
{
    aliveNs.store(steadyNs());
}

bool SignalWatchdog::stuck(int64_t nowNs, int64_t firstNs) const
{
    return nowNs - std::max(firstNs, aliveNs.load()) >= msToNs(StuckMs);
}

void SignalWatchdog::run()
{
    int signals = 0, lastSignal = 0;
    int64_t firstNs = 0;
    bool said = false;
    for (;;) {
        pollfd readable {wake[0], POLLIN, 0};
        poll(&readable, 1, signals == 0 ? -1 : PollMs);
        unsigned char byte = 0;
        while (read(wake[0], &byte, 1) == 1) {
            if (byte == StopByte)
                return;
            lastSignal = byte;
            if (signals++ == 0)
                firstNs = steadyNs();
        }
        const int64_t now = steadyNs();
        if (signals == 0 || !stuck(now, firstNs))
            continue;
        if (!said) {
            [[maybe_unused]] const ssize_t n = write(STDERR_FILENO, notice.data(), notice.size());
            said = true;
        }
        if (signals >= 2 || now - firstNs >= msToNs(LastChanceMs))
            endBy(lastSignal);
    }
}

// The default action of these signals ends the process, whichever thread takes the signal; this
// thread blocks them, so another one does. Should that not happen, the program ends here.
void SignalWatchdog::endBy(int signalNumber) const
{
    struct sigaction byDefault
    {
    };
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    sigaction(signalNumber, &byDefault, nullptr);
    kill(getpid(), signalNumber);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    _exit(128 + signalNumber);
}
