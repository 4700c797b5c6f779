/*
 * Waits on Qt's event loop for a bounded time. sleep arms a timer, makes one blocking pass of the
 * loop and disarms; an event or the timer ends the pass, whichever comes first. With a timerfd the
 * wake comes through a socket notifier, otherwise through a single-shot QTimer.
 */
#include "EventLoopSleep.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cmath>

#if defined(__linux__)
#include <sys/timerfd.h>
#include <unistd.h>
#endif

EventLoopSleep::EventLoopSleep(QObject *parent)
    : QObject(parent)
{
#if defined(__linux__)
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
    if (fd >= 0) {
        notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, this);
        notifier->setEnabled(false);
        connect(notifier, &QSocketNotifier::activated, this, &EventLoopSleep::expired);
    } else {
        fallback.setSingleShot(true);
        fallback.setTimerType(Qt::PreciseTimer);
    }
}

EventLoopSleep::~EventLoopSleep()
{
#if defined(__linux__)
    if (fd >= 0)
        close(fd);
#endif
}

// The wake is only there to end the wait: the timer's event needs no handler of its own.
void EventLoopSleep::sleep(double ms)
{
    // Negated so that NaN also takes the path that does not wait.
    if (!(ms > 0)) {
        QCoreApplication::processEvents();
        return;
    }
    arm(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    disarm();
}

void EventLoopSleep::arm(double ms)
{
#if defined(__linux__)
    if (fd >= 0) {
        // Rounded up, since a time of 0 would disarm the timer and leave the pass without its
        // wake.
        const auto ns = static_cast<long long>(std::ceil(ms * 1e6));
        itimerspec spec {};
        // 1500.5 ms becomes 1 s and 500500000 ns.
        spec.it_value = {time_t(ns / 1000000000LL), long(ns % 1000000000LL)};
        timerfd_settime(fd, 0, &spec, nullptr);
        notifier->setEnabled(true);
        return;
    }
#endif
    fallback.start(static_cast<int>(std::ceil(ms)));
}

void EventLoopSleep::disarm()
{
#if defined(__linux__)
    if (fd >= 0) {
        const itimerspec off {};
        timerfd_settime(fd, 0, &off, nullptr); // also clears an expiry not yet read
        notifier->setEnabled(false);
        return;
    }
#endif
    fallback.stop();
}

void EventLoopSleep::expired()
{
#if defined(__linux__)
    uint64_t expiries = 0;
    // Reading takes the expiry off the descriptor, which would otherwise stay readable.
    if (read(fd, &expiries, sizeof expiries) != sizeof expiries)
        return;
#endif
    notifier->setEnabled(false);
}
