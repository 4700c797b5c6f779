#pragma once

// Sleeping on the event loop for at most a given time: pending events are processed, and with
// none pending the thread sleeps until one arrives or the time is up. The time is kept by a kernel
// timer (KernelTimer: timerfd on Linux, a high-resolution waitable timer on Windows), which wakes
// within a fraction of a millisecond; Qt's own timers count whole milliseconds. Where there is
// none a precise Qt timer keeps it. A handler run inside a sleep may sleep again: each sleep sets
// the deadline anew when it begins.

#include "KernelTimer.h"

#include <QObject>
#include <QTimer>

class EventLoopSleep : public QObject
{
    Q_OBJECT
public:
    explicit EventLoopSleep(QObject *parent);

    void sleep(double ms);

private:
    void arm(double ms);
    void disarm();

    KernelTimer kernel;
    QTimer fallback; // where no kernel timer is available
};
