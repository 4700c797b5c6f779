#pragma once

// A kernel timer (timerfd) whose expiries arrive on the event loop. It wakes within a few tens of
// microseconds, where Qt's own timers count whole milliseconds. Linux only: elsewhere it is not
// available and its users keep time with a precise Qt timer instead.

#include <QObject>

class QSocketNotifier;

class KernelTimer : public QObject
{
    Q_OBJECT
public:
    KernelTimer();
    ~KernelTimer() override;

    bool isAvailable() const { return fd >= 0; }
    // Expires after firstNs, then every intervalNs (0: once); set(0, 0) disarms it and drops an
    // expiry not yet read.
    void set(long long firstNs, long long intervalNs);
    // Whether expired() is emitted; off, expiries wait in the kernel.
    void setEnabled(bool on);

signals:
    void expired();

private:
    void readExpiries();

    int fd = -1; // -1 where there is none
    QSocketNotifier *notifier = nullptr;
};
