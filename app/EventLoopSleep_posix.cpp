#include "EventLoopSleep.h"

#include <QCoreApplication>

#include <chrono>
#include <cmath>
#include <thread>

EventLoopSleep::EventLoopSleep(QObject *parent)
    : QObject(parent)
{
    if (kernel.isAvailable()) {
        connect(&kernel, &KernelTimer::expired, this, [this] { kernel.setEnabled(false); });
    } else {
        fallback.setSingleShot(true);
        fallback.setTimerType(Qt::PreciseTimer);
    }
}

EventLoopSleep::~EventLoopSleep() = default;

void EventLoopSleep::processPending()
{
    QCoreApplication::processEvents();
}

void EventLoopSleep::processWaiting()
{
    QCoreApplication::processEvents();
}

// The tick's spin between its last polls costs little here, where the sleeps wake within a few
// hundredths of a millisecond and the margin is as short.
bool EventLoopSleep::napsPrecisely() const
{
    return false;
}

void EventLoopSleep::nap(double ms)
{
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

// The wake is only there to end the wait: the timer's event needs no handler of its own.
void EventLoopSleep::sleep(double ms)
{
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
    if (!kernel.isAvailable())
        return fallback.start(static_cast<int>(std::ceil(ms)));
    kernel.set(static_cast<long long>(std::ceil(ms * 1e6)), 0);
    kernel.setEnabled(true);
}

void EventLoopSleep::disarm()
{
    if (!kernel.isAvailable())
        return fallback.stop();
    kernel.set(0, 0); // also drops an expiry not yet read
    kernel.setEnabled(false);
}
