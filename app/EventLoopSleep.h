#pragma once

// Sleeping on the event loop for at most a given time: pending events are processed, and with
// none pending the thread sleeps until one arrives or the time is up; a sleep that processed
// events ends then, so that its caller looks again at what it waits for. A handler run inside a
// sleep may sleep again: each sleep sets the deadline anew when it begins.
//
// The time is kept by a kernel timer: on Linux a timerfd (KernelTimer), which wakes within a
// fraction of a millisecond, where Qt's own timers count whole milliseconds (where there is none,
// a precise Qt timer keeps it); on Windows a high-resolution waitable timer, for which the thread
// waits together with its messages itself, at a fraction of what a pass of Qt's event loop costs.
// A wait on the event loop can end late: a millisecond and more under Wine, always (its waits end
// on the Wine server's clock), and on a busy Linux machine, where a thread woken after a long
// sleep waits for a core far longer than one woken after a short one. So the timer is set early
// by how late its recent waits were, and the rest is slept in short naps, with a look at the
// events between them.

#include "WakeMargin.h"

#include <QObject>

#if !defined(_WIN32)
#include "KernelTimer.h"

#include <QTimer>
#endif

class EventLoopSleep : public QObject
{
    Q_OBJECT
public:
    explicit EventLoopSleep(QObject *parent);
    ~EventLoopSleep() override;

    void sleep(double ms);
    // The same, but allowed to end late (by however late the system wakes the thread): the timer
    // set at the time itself, no naps after it; for a wait whose end need not be precise, which
    // then costs one wake.
    void doze(double ms);
    // Processes the events pending now, as a pass of the event loop does. On Windows it also
    // hands over the events posted meanwhile, as the event loop's next pass would (see there).
    static void processPending();
    // The same where events are waiting; on Windows, where the thread's messages say so: an event
    // posted while a pass of the event loop has yet to hand over the last ones is not seen, so
    // whatever runs inside such a pass (as the frame timer's tick does) calls processPending once.
    static void processWaiting();
    // A sleep of the thread alone, no events processed.
    void nap(double ms);
    // Whether naps end precisely enough, and spinning costs enough, that a wait for room naps
    // between its last polls rather than spinning through them: under Wine and on Windows.
    bool napsPrecisely() const;

private:
    bool waitForTimer(double untilMs);
    void napUntil(double untilMs);

    WakeMargin timerLate; // how late the recent waits for the timer ended
#if defined(_WIN32)
    double trialNapsLateMs(bool onTimer);

    void *timer = nullptr; // a waitable timer's HANDLE, high-resolution where Windows has them
    void *napTimer = nullptr; // the same kind, for naps that wait on a timer
    bool napOnTimer = false; // chosen by which kind of nap ends sooner here
    double napLateMs = 0; // the latest of the trial naps of that kind; infinite: no naps
#else
    void arm(double ms);
    void disarm();

    KernelTimer kernel;
    QTimer fallback; // where no kernel timer is available
    int napFd = -1; // a timerfd of its own that naps wait on; -1: naps sleep the thread
    unsigned armings = 0; // counts the waits for the timer, nested ones included...
    unsigned expiredArming = 0; // ...and says which of them the timer ended
#endif
};
