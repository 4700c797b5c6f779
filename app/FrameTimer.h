#pragma once

// The window's periodic frame timer: an interval in milliseconds, an enabled flag and a timeout
// signal, like QTimer. On Linux it runs on a kernel periodic timer (timerfd): Qt's own timers wait
// in whole milliseconds and so lose about one tick in twelve at a 1 ms period. Ticks that fall due
// while a timeout handler still runs are merged into one tick after it, as with QTimer.

#include <QObject>
#include <QTimer>

class QSocketNotifier;

class FrameTimer : public QObject
{
    Q_OBJECT
public:
    explicit FrameTimer(QObject *parent);
    ~FrameTimer() override;

    void setInterval(int ms);
    int interval() const { return intervalMs; }
    bool isActive() const { return active; }
    void start();
    void stop();

signals:
    void timeout();

private:
    void expired();
    void arm(int ms);

    int intervalMs = 0;
    bool active = false;
    int fd = -1; // the kernel timer; -1 where there is none
    QSocketNotifier *notifier = nullptr; // reports the kernel timer's expiries
    QTimer fallback; // where no kernel timer is available
};
