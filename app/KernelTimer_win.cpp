#include "KernelTimer.h"

#include <QWinEventNotifier>

#include <windows.h>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

// A synchronization timer: the notifier's wait takes its signal, so each expiry is seen once.
// Without the high-resolution flag (before Windows 10 1803) a waitable timer wakes only on the
// system's timer tick, no better than a precise Qt timer: there is none then.
KernelTimer::KernelTimer()
{
    timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                   TIMER_ALL_ACCESS);
    if (!timer)
        return;
    notifier = new QWinEventNotifier(timer, this);
    notifier->setEnabled(false);
    connect(notifier, &QWinEventNotifier::activated, this, &KernelTimer::readExpiries);
}

KernelTimer::~KernelTimer()
{
    if (!timer)
        return;
    delete notifier; // stops waiting on the handle before it is closed
    CloseHandle(timer);
}

bool KernelTimer::isAvailable() const
{
    return timer != nullptr;
}

// The notifier is off while the timer changes: an expiry it already took is dropped with it.
void KernelTimer::set(long long firstNs, long long intervalNs)
{
    if (!timer)
        return;
    const bool on = notifier->isEnabled();
    notifier->setEnabled(false);
    CancelWaitableTimer(timer);
    WaitForSingleObject(timer, 0); // an expiry not yet taken
    if (firstNs > 0) {
        LARGE_INTEGER due;
        due.QuadPart = -((firstNs + 99) / 100); // relative, in 100 ns
        SetWaitableTimer(timer, &due, LONG(intervalNs / 1000000), nullptr, nullptr, FALSE);
    }
    notifier->setEnabled(on);
}

void KernelTimer::setEnabled(bool on)
{
    if (notifier)
        notifier->setEnabled(on);
}

void KernelTimer::readExpiries()
{
    emit expired();
}
