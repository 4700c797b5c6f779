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
        connect(&fallback, &QTimer::timeout, this, &FrameTimer::timeout);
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
    arm(intervalMs);
    notifier->setEnabled(true);
}

void FrameTimer::stop()
{
    active = false;
    if (fd < 0)
        return fallback.stop();
    arm(0);
    notifier->setEnabled(false);
}

// 0 disarms the kernel timer; a period below 1 ms is taken as 1 ms, as QTimer does with 0.
void FrameTimer::arm(int ms)
{
#if defined(__linux__)
    itimerspec spec {};
    if (ms > 0 || active) {
        const long ns = long(qMax(ms, 1)) * 1000000L;
        spec.it_interval = {ns / 1000000000L, ns % 1000000000L};
        spec.it_value = spec.it_interval;
    }
    timerfd_settime(fd, 0, &spec, nullptr);
#else
    Q_UNUSED(ms);
#endif
}

void FrameTimer::expired()
{
#if defined(__linux__)
    uint64_t expiries = 0;
    if (read(fd, &expiries, sizeof expiries) != sizeof expiries || !active)
        return;
#endif
    // Held off while the handler runs, so that ticks due meanwhile become one tick after it.
    notifier->setEnabled(false);
    emit timeout();
    if (active)
        notifier->setEnabled(true);
}
