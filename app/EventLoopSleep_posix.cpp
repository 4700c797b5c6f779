#include "EventLoopSleep.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <thread>

#if defined(__linux__)
#include <poll.h>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace {

// Events are looked at between naps at least this often, as the tick looks at them between its
// polls: far below anything a user notices.
constexpr double NapMs = 0.2;

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int makeNapTimer()
{
#if defined(__linux__)
    return timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
#else
    return -1;
#endif
}

} // namespace

EventLoopSleep::EventLoopSleep(QObject *parent)
    : QObject(parent)
    , napFd(makeNapTimer())
{
    // The kernel timer's notifier stays on: a disarmed timer has nothing to say, and turning it on
    // and off with every sleep would register it with the event loop anew each time.
    if (kernel.isAvailable()) {
        kernel.setEnabled(true);
        connect(&kernel, &KernelTimer::expired, this, [this] { expiredArming = armings; });
    } else {
        fallback.setSingleShot(true);
        fallback.setTimerType(Qt::PreciseTimer);
        connect(&fallback, &QTimer::timeout, this, [this] { expiredArming = armings; });
    }
}

EventLoopSleep::~EventLoopSleep()
{
#if defined(__linux__)
    if (napFd >= 0)
        close(napFd);
#endif
}

void EventLoopSleep::processPending()
{
    QCoreApplication::processEvents();
}

void EventLoopSleep::processWaiting()
{
    QCoreApplication::processEvents();
}

// Not here: what is left of the tick's margin after the sleep is a few hundredths of a
// millisecond, and a nap that short costs most of what it sleeps in CPU, and ends later than a
// spin.
bool EventLoopSleep::napsPrecisely() const
{
    return false;
}

// On the timerfd, which wakes within microseconds; a plain sleep of the thread keeps the timer
// slack the system gives it (50 us by default).
void EventLoopSleep::nap(double ms)
{
#if defined(__linux__)
    if (napFd >= 0) {
        itimerspec spec {};
        const auto ns = std::max<int64_t>(1, int64_t(ms * 1e6));
        spec.it_value = {time_t(ns / 1000000000), long(ns % 1000000000)};
        if (timerfd_settime(napFd, 0, &spec, nullptr) == 0) {
            pollfd fd {napFd, POLLIN, 0};
            uint64_t expiries = 0;
            if (poll(&fd, 1, -1) == 1 && read(napFd, &expiries, sizeof expiries) > 0)
                return;
        }
    }
#endif
    std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(ms));
}

void EventLoopSleep::sleep(double ms)
{
    if (!(ms > 0)) {
        QCoreApplication::processEvents();
        return;
    }
    const double untilMs = nowMs() + ms;
    if (waitForTimer(untilMs))
        return;
    napUntil(untilMs);
}

void EventLoopSleep::doze(double ms)
{
    if (!(ms > 0)) {
        QCoreApplication::processEvents();
        return;
    }
    ++armings;
    arm(ms);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    disarm();
}

// Waits on the event loop until the timer, set early by how late its recent waits ended, or an
// event; true when events came, which were processed then. The timer's event needs no handler of
// its own: it only ends the wait, and says that it did. A sleep nested in a handler arms the
// timer anew, so an expiry counts for the wait that armed it last.
bool EventLoopSleep::waitForTimer(double untilMs)
{
    const double startMs = nowMs();
    const double wakeMs = untilMs - timerLate.ms(startMs);
    if (wakeMs <= startMs)
        return false; // too close for the timer: naps only
    const unsigned arming = ++armings;
    arm(wakeMs - startMs);
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    disarm();
    if (expiredArming != arming)
        return true;
    const double wokeMs = nowMs();
    timerLate.woke(wokeMs, wokeMs - wakeMs);
    return false;
}

// What the events may hold up is bounded by the naps' length: they are processed between naps,
// and the sleep still ends at its time, where its caller looks again at what it waits for.
void EventLoopSleep::napUntil(double untilMs)
{
    for (;;) {
        const double leftMs = untilMs - nowMs();
        if (leftMs <= 0)
            return;
        nap(std::min(leftMs, NapMs));
        if (leftMs > NapMs)
            QCoreApplication::processEvents();
    }
}

void EventLoopSleep::arm(double ms)
{
    if (!kernel.isAvailable())
        return fallback.start(static_cast<int>(std::ceil(ms)));
    kernel.set(static_cast<long long>(std::ceil(ms * 1e6)), 0);
}

void EventLoopSleep::disarm()
{
    if (!kernel.isAvailable())
        return fallback.stop();
    kernel.set(0, 0); // also drops an expiry not yet read
}
