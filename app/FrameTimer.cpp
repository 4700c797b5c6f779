#include "FrameTimer.h"

#include "Pelox_dll.h"

#include <QElapsedTimer>

FrameTimer::FrameTimer(QObject *parent)
    : QObject(parent)
{
    if (kernel.isAvailable()) {
        // The tick calls the card library: never from inside one of its calls.
        kernel.holdWhile(&Pelox_dll::CallUnderWay);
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
    if (!kernel.isAvailable()) {
        if (!emitting) // else expired() restarts it once the handler is done
            fallback.start(intervalMs);
        return;
    }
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
// delivered as one tick once it has returned, never nested inside it. Neither timer wakes the
// event loop meanwhile: the handler may sleep on it until a card has room.
void FrameTimer::expired()
{
    if (!active || emitting)
        return;
    kernel.setEnabled(false);
    fallback.stop();
    emitting = true;
    QElapsedTimer ran;
    ran.start();
    emit timeout();
    emitting = false;
    if (!active)
        return;
    if (kernel.isAvailable())
        return kernel.setEnabled(true); // a tick due meanwhile is waiting in the kernel
    // The Qt timer counts anew from here: its next tick where the period ends, at once if it did.
    fallback.start(int(qMax<qint64>(0, intervalMs - ran.elapsed())));
}
