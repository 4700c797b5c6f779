#include "KernelTimer.h"

#include "EventLoopSleep.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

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

// A periodic timer stopped at an expiry while off restarts at once, so that the expiry it had
// goes out from the event loop's next wait, and counts its periods from then.
void KernelTimer::setEnabled(bool on)
{
    enabled = on && timer;
    if (!enabled)
        return;
    if (stoppedWhileOff) {
        stoppedWhileOff = false;
        pending = false;
        arm(1);
        return;
    }
    if (pending && !posted) {
        posted = true;
        QCoreApplication::postEvent(this, new QEvent(Expiry));
    }
}

void KernelTimer::holdWhile(bool (*isBusy)())
{
    busy = isBusy;
}

bool KernelTimer::held() const
{
    return busy && busy();
}

// Kept as one expiry, with a periodic timer stopped so that it does not break into the same wait
// again and again, and handed to the event loop: an ordinary expiry then, emitted from event().
void KernelTimer::keepForLater()
{
    pending = true;
    if (periodMs > 0 && !stoppedWhileOff) {
        CancelWaitableTimer(timer);
        stoppedWhileOff = true;
    }
    if (enabled && !posted) { // off, setEnabled hands it over
        posted = true;
        QCoreApplication::postEvent(this, new QEvent(Expiry));
    }
}

// On this object's thread, in an alertable wait. One inside a call that must not be entered
// again (held: the card library's, which may wait so for its I/O) keeps the expiry for later.
// Otherwise it is the event loop's wait, which is where a posted event would be delivered too,
// so the expiry is emitted here at once. Under Wine each posted event costs several round trips
// to the Wine server, a third of a tick's work. The pass of the event loop that waits may have
// taken its wake-up for posted events and not yet handed them over: that is done first, so that
// the handler's own waits see them (an expiry meanwhile is kept as one while off). Off, a
// periodic timer stops at its first expiry, so that it does not wake the thread each period for
// nothing.
void __stdcall KernelTimer::expiredOnThread(void *self, unsigned long, unsigned long)
{
    auto *t = static_cast<KernelTimer *>(self);
    if (t->held())
        return t->keepForLater();
    if (t->enabled && !t->settling) {
        const QPointer<KernelTimer> alive(t); // a handler run meanwhile may end it
        t->settling = true;
        EventLoopSleep::processPending();
        if (!alive)
            return;
        t->settling = false;
    }
    if (!t->enabled || t->settling) {
        t->pending = true;
        if (t->periodMs > 0 && !t->stoppedWhileOff) {
            CancelWaitableTimer(t->timer);
            t->stoppedWhileOff = true;
        }
        return;
    }
    t->pending = false;
    emit t->expired();
}

bool KernelTimer::event(QEvent *e)
{
    if (e->type() != Expiry)
        return QObject::event(e);
    posted = false;
    if (held()) {
        // Delivered inside the call after all (the library dispatches the thread's messages):
        // looked at again a period from now.
        stoppedWhileOff = false;
        arm(qMax(periodMs, 1LL) * 1000000);
        return true;
    }
    if (enabled && pending) {
        if (stoppedWhileOff) { // kept from inside a call: the periods count from now
            stoppedWhileOff = false;
            arm(periodMs * 1000000);
        }
        pending = false;
        emit expired();
    }
    return true;
}
