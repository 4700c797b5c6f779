#include "KernelTimer.h"

#include <QCoreApplication>
#include <QEvent>

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

const QEvent::Type Expiry = static_cast<QEvent::Type>(QEvent::registerEventType());

} // namespace

// Without the high-resolution flag (before Windows 10 1803) a waitable timer wakes only on the
// system's timer tick, no better than a precise Qt timer: there is none then. The timer's
// completion routine runs on the thread that set it, inside the event loop's wait, which is
// alertable: one wake of that thread, with no other thread woken to pass the expiry on.
KernelTimer::KernelTimer()
{
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                   TIMER_ALL_ACCESS);
}

KernelTimer::~KernelTimer()
{
    if (!timer)
        return;
    CancelWaitableTimer(timer); // also drops a completion routine already queued
    CloseHandle(timer);
}

bool KernelTimer::isAvailable() const
{
    return timer != nullptr;
}

void KernelTimer::set(long long firstNs, long long intervalNs)
{
    if (!timer)
        return;
    CancelWaitableTimer(timer);
    pending = false; // an event already posted finds nothing to emit
    stoppedWhileOff = false;
    periodMs = intervalNs / 1000000;
    if (firstNs > 0)
        arm(firstNs);
}

void KernelTimer::arm(long long firstNs)
{
    LARGE_INTEGER due;
    due.QuadPart = -((firstNs + 99) / 100); // relative, in 100 ns
    SetWaitableTimer(timer, &due, LONG(periodMs), &KernelTimer::expiredOnThread, this, FALSE);
}

// A periodic timer stopped while off restarts from here, one period on; the expiry it had goes
// out at once.
void KernelTimer::setEnabled(bool on)
{
    enabled = on && timer;
    if (!enabled)
        return;
    if (stoppedWhileOff) {
        stoppedWhileOff = false;
        arm(periodMs * 1000000);
    }
    if (pending && !posted) {
        posted = true;
        QCoreApplication::postEvent(this, new QEvent(Expiry));
    }
}

// On this object's thread, in an alertable wait. Off, a periodic timer stops at its first
// expiry, so that it does not wake the thread each period for nothing.
void __stdcall KernelTimer::expiredOnThread(void *self, unsigned long, unsigned long)
{
    auto *t = static_cast<KernelTimer *>(self);
    t->pending = true;
    if (!t->enabled) {
        if (t->periodMs > 0 && !t->stoppedWhileOff) {
            CancelWaitableTimer(t->timer);
            t->stoppedWhileOff = true;
        }
        return;
    }
    if (!t->posted) {
        t->posted = true;
        QCoreApplication::postEvent(t, new QEvent(Expiry));
    }
}

bool KernelTimer::event(QEvent *e)
{
    if (e->type() != Expiry)
        return QObject::event(e);
    posted = false;
    if (enabled && pending) {
        pending = false;
        emit expired();
    }
    return true;
}
