#include "FrameTimer.h"

#include <QSocketNotifier>

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
#endif

FrameTimer::FrameTimer(QObject *parent)
    : QObject(parent)
{
#if defined(__linux__)
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
    if (fd >= 0) {
        notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        notifier->setEnabled(false);
        connect(notifier, &QSocketNotifier::activated, this, &FrameTimer::expired);
    } else {
        fallback.setTimerType(Qt::PreciseTimer);
        connect(&fallback, &QTimer::timeout, this, &FrameTimer::expired);
    }
}

FrameTimer::~FrameTimer()
{
#if defined(__linux__)
    if (fd >= 0)
        close(fd);
#endif
}

void FrameTimer::setInterval(int ms)
{
    intervalMs = ms;
    if (active)
        start();
}

void FrameTimer::start()
{
    active = true;
    if (fd < 0)
        return fallback.start(intervalMs);
    arm(true);
    // Inside the handler the notifier stays off; expired() turns it on once the handler is done.
    notifier->setEnabled(!emitting);
}

void FrameTimer::stop()
{
    active = false;
    if (fd < 0)
        return fallback.stop();
    arm(false);
    notifier->setEnabled(false);
}

// A period below 1 ms is taken as 1 ms, as QTimer does with 0.
void FrameTimer::arm(bool on)
{
#if defined(__linux__)
    itimerspec spec {}; // all zero disarms the kernel timer
    if (on) {
        const long ns = long(qMax(intervalMs, 1)) * 1000000L;
        spec.it_interval = {ns / 1000000000L, ns % 1000000000L};
        spec.it_value = spec.it_interval;
    }
    timerfd_settime(fd, 0, &spec, nullptr);
#else
    Q_UNUSED(on);
#endif
}

// Ticks that fall due while the handler runs, also after the handler restarted the timer, are
// delivered as one tick once it has returned, never nested inside it.
void FrameTimer::expired()
{
#if defined(__linux__)
    uint64_t expiries = 0;
    if (fd >= 0 && read(fd, &expiries, sizeof expiries) != sizeof expiries)
        return;
#endif
    if (!active)
        return;
    if (emitting) {
        missed = true; // only the Qt timer gets here: the notifier is off while emitting
        return;
    }
    if (notifier)
        notifier->setEnabled(false);
    emitting = true;
    do {
        missed = false;
        emit timeout();
    } while (missed && active);
    emitting = false;
    if (notifier && active)
        notifier->setEnabled(true);
}
