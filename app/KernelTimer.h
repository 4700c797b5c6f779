#pragma once

// A kernel timer whose expiries arrive on the event loop. It wakes within a few tens of
// microseconds, where Qt's own timers count whole milliseconds. On Linux a timerfd; on Windows a
// high-resolution waitable timer (Windows 10 1803 and later), whose expiry runs on the event
// loop's own thread while it waits. Elsewhere, and on a Windows without high-resolution timers, it
// is not available and its users keep time with a precise Qt timer instead.

#include <QObject>

class QSocketNotifier;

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
    // While busy() says so, an expiry is not emitted but kept for the event loop, which emits it
    // once busy() is over. On Windows an expiry runs in any alertable wait of the thread, also
    // one inside a library call that must not be entered again meanwhile; elsewhere expiries
    // come from the event loop alone, and this changes nothing. nullptr: never busy.
    void holdWhile(bool (*busy)());

signals:
    void expired();

private:
#if defined(_WIN32)
    bool event(QEvent *e) override;
    static void __stdcall expiredOnThread(void *self, unsigned long, unsigned long);
    void arm(long long firstNs);
    bool held() const;
    void keepForLater();

    void *timer = nullptr; // the waitable timer's HANDLE; null where there is none
    long long periodMs = 0;
    bool enabled = false;
    bool pending = false; // an expiry not yet emitted
    bool posted = false; // the event that emits it is on its way
    bool stoppedWhileOff = false; // a periodic timer that expired while off, to be restarted
    bool settling = false; // an expiry's events are being processed before it is emitted
    bool (*busy)() = nullptr;
#else
    void readExpiries();

    int fd = -1; // -1 where there is none
    QSocketNotifier *notifier = nullptr;
#endif
};
