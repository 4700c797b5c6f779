#pragma once

// A kernel timer whose expiries arrive on the event loop. It wakes within a few tens of
// microseconds, where Qt's own timers count whole milliseconds. On Linux a timerfd; on Windows a
// high-resolution waitable timer (Windows 10 1803 and later), whose signal a QWinEventNotifier
// brings to the event loop. Elsewhere, and on a Windows without high-resolution timers, it is not
// available and its users keep time with a precise Qt timer instead.

#include <QObject>

class QSocketNotifier;
class QWinEventNotifier;

class KernelTimer : public QObject
{
    Q_OBJECT
public:
    KernelTimer();
    ~KernelTimer() override;

    bool isAvailable() const;
    // Expires after firstNs, then every intervalNs (0: once); set(0, 0) disarms it and drops an
    // expiry not yet read. On Windows the interval counts whole milliseconds.
    void set(long long firstNs, long long intervalNs);
    // Whether expired() is emitted; off, expiries wait in the kernel.
    void setEnabled(bool on);

signals:
    void expired();

private:
    void readExpiries();

#if defined(_WIN32)
    void *timer = nullptr; // the waitable timer's HANDLE; null where there is none
    QWinEventNotifier *notifier = nullptr;
#else
    int fd = -1; // -1 where there is none
    QSocketNotifier *notifier = nullptr;
#endif
};
