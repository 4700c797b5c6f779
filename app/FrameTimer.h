#pragma once

// The window's periodic frame timer: an interval in milliseconds, an enabled flag and a timeout
// signal, like QTimer. It runs on a kernel periodic timer (KernelTimer) where there is one: Qt's
// own timers wait in whole milliseconds and so lose about one tick in twelve at a 1 ms period.
// Ticks that fall due while a timeout handler still runs (it processes events) are merged into
// one tick after it, also when the handler restarted the timer; a tick never runs nested inside
// the handler, and none wakes the event loop while it runs.

#include "KernelTimer.h"

#include <QObject>
#include <QTimer>

class FrameTimer : public QObject
{
    Q_OBJECT
public:
    explicit FrameTimer(QObject *parent);

    void setInterval(int ms);
    int interval() const { return intervalMs; }
    bool isActive() const { return active; }
    void start();
    void stop();

signals:
    void timeout();

private:
    void expired();
    void arm(bool on);

    int intervalMs = 0;
    bool active = false;
    bool emitting = false; // the timeout handler is running
    KernelTimer kernel;
    QTimer fallback; // where no kernel timer is available
};
