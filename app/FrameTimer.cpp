#include "FrameTimer.h"

FrameTimer::FrameTimer(QObject *parent)
    : QObject(parent)
{
    if (kernel.isAvailable()) {
        connect(&kernel, &KernelTimer::expired, this, &FrameTimer::expired);
    } else {
        fallback.setTimerType(Qt::PreciseTimer);
        connect(&fallback, &QTimer::timeout, this, &FrameTimer::expired);
    }
}

void FrameTimer::setInterval(int ms)
{
    intervalMs = ms;
    if (active)
        start();
}

void FrameTimer::start()
{
    active = true;
    if (!kernel.isAvailable())
        return fallback.start(intervalMs);
    arm(true);
    // Inside the handler the kernel timer stays off; expired() turns it on once that is done.
    kernel.setEnabled(!emitting);
}

void FrameTimer::stop()
{
    active = false;
    if (!kernel.isAvailable())
        return fallback.stop();
    arm(false);
    kernel.setEnabled(false);
}

// A period below 1 ms is taken as 1 ms, as QTimer does with 0.
void FrameTimer::arm(bool on)
{
    const long long ns = on ? qMax(intervalMs, 1) * 1000000LL : 0; // 0 disarms
    kernel.set(ns, ns);
}

// Ticks that fall due while the handler runs, also after the handler restarted the timer, are
// delivered as one tick once it has returned, never nested inside it.
void FrameTimer::expired()
{
    if (!active)
        return;
    if (emitting) {
        missed = true; // only the Qt timer gets here: the kernel timer is off while emitting
        return;
    }
    kernel.setEnabled(false);
    emitting = true;
    do {
        missed = false;
        emit timeout();
    } while (missed && active);
    emitting = false;
    if (active)
        kernel.setEnabled(true);
}
