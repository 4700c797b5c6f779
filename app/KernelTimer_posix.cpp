#include "KernelTimer.h"

#include <QSocketNotifier>

#include <cstdint>

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
#endif

KernelTimer::KernelTimer()
{
#if defined(__linux__)
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
    if (fd < 0)
        return;
    notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
    notifier->setEnabled(false);
    connect(notifier, &QSocketNotifier::activated, this, &KernelTimer::readExpiries);
}

KernelTimer::~KernelTimer()
{
#if defined(__linux__)
    if (fd >= 0)
        close(fd);
#endif
}

bool KernelTimer::isAvailable() const
{
    return fd >= 0;
}

void KernelTimer::set(long long firstNs, long long intervalNs)
{
#if defined(__linux__)
    itimerspec spec {};
    // The nanosecond field must stay below one second: 1500000000 splits into 1 s and 500000000
    // ns.
    spec.it_value = {time_t(firstNs / 1000000000LL), long(firstNs % 1000000000LL)};
    spec.it_interval = {time_t(intervalNs / 1000000000LL), long(intervalNs % 1000000000LL)};
    timerfd_settime(fd, 0, &spec, nullptr);
#else
    Q_UNUSED(firstNs);
    Q_UNUSED(intervalNs);
#endif
}

void KernelTimer::setEnabled(bool on)
{
    if (notifier)
        notifier->setEnabled(on);
}

// A wake-up with nothing to read (another reader, a disarm in between) is no expiry.
void KernelTimer::readExpiries()
{
#if defined(__linux__)
    uint64_t expiries = 0;
    // Reading resets the count; left unread, the descriptor would wake the notifier again at once.
    // Periods missed meanwhile arrive as one count, hence one signal.
    if (read(fd, &expiries, sizeof expiries) != sizeof expiries)
        return;
#endif
    emit expired();
}

// The timerfd's expiries come from the event loop's own wait, never from inside a call.
void KernelTimer::holdWhile(bool (*)()) { }
