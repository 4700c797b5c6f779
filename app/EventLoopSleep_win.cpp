#include "EventLoopSleep.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <limits>

#ifndef CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
#define CREATE_WAITABLE_TIMER_HIGH_RESOLUTION 0x00000002
#endif

namespace {

// Events are looked at between naps at least this often: far below anything a user notices. A nap
// costs a hundredth of a millisecond of CPU, where spinning through that time costs all of it, and
// under Wine each look at the messages twice that and more (the Wine server, and the X server's
// connection read each time).
constexpr double NapMs = 0.5;
// A nap at most this late counts as precise (the Wine server's clock counts whole milliseconds).
constexpr double PreciseNapMs = 0.25;
// Naps tried per kind when the sleep is made, to choose the kind that ends sooner.
constexpr int TrialNaps = 4;

double nowMs()
{
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

HANDLE makeTimer()
{
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, CREATE_WAITABLE_TIMER_HIGH_RESOLUTION,
                                          TIMER_ALL_ACCESS);
    // Before Windows 10 1803 there are no high-resolution ones; a plain one keeps the system's
    // timer tick, which the program holds at 1 ms while output runs.
    return timer ? timer : CreateWaitableTimerW(nullptr, TRUE, nullptr);
}

bool setTimer(HANDLE timer, double ms)
{
    LARGE_INTEGER due;
    due.QuadPart = -std::max<LONGLONG>(1, LONGLONG(ms * 1e4)); // relative, in 100 ns
    return SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE) != 0;
}

bool inputWaiting()
{
    return MsgWaitForMultipleObjectsEx(0, nullptr, 0, QS_ALLINPUT, MWMO_INPUTAVAILABLE)
        == WAIT_OBJECT_0;
}

// The thread's own delay, in 100 ns units. Under Wine it is a plain sleep of the thread, precise to
// a few hundredths of a millisecond; on Windows it keeps the system's timer tick.
using DelayExecution = LONG(WINAPI *)(BOOLEAN alertable, const LARGE_INTEGER *interval);

DelayExecution delayExecution()
{
    static const auto delay = reinterpret_cast<DelayExecution>(reinterpret_cast<void *>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtDelayExecution")));
    return delay;
}

} // namespace

EventLoopSleep::EventLoopSleep(QObject *parent)
    : QObject(parent)
    , timer(makeTimer())
    , napTimer(makeTimer())
{
    // Which nap ends sooner differs between Windows (the timer) and Wine (the thread's delay):
    // tried here, a few times each, the latest of each kind counts.
    constexpr double None = std::numeric_limits<double>::infinity();
    const double delayLateMs = delayExecution() ? trialNapsLateMs(false) : None;
    const double timerLateMs = napTimer ? trialNapsLateMs(true) : None;
    napOnTimer = timerLateMs < delayLateMs;
    napLateMs = std::min(delayLateMs, timerLateMs);
}

double EventLoopSleep::trialNapsLateMs(bool onTimer)
{
    napOnTimer = onTimer;
    double latestMs = 0;
    for (int i = 0; i < TrialNaps; ++i) {
        const double startMs = nowMs();
        nap(NapMs);
        latestMs = std::max(latestMs, nowMs() - startMs - NapMs);
    }
    return latestMs;
}

// A pass of Qt's event loop that meets its wake-up for posted events hands them over only at the
// start of the next pass, and until then takes no further wake-up: events posted meanwhile, also
// from other threads, wait for a timer of its own, 10 ms. Passes until one finds nothing, as
// Qt's own loop makes them, but a few at most, so that events posted on and on cannot hold a wait.
void EventLoopSleep::processPending()
{
    QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance();
    if (!loop)
        return QCoreApplication::processEvents();
    for (int pass = 0; pass < 4 && loop->processEvents(QEventLoop::AllEvents); ++pass) { }
}

// Looking costs one round trip to the Wine server under Wine, a pass of the event loop about three.
void EventLoopSleep::processWaiting()
{
    if (inputWaiting())
        processPending();
}

EventLoopSleep::~EventLoopSleep()
{
    for (HANDLE handle : {timer, napTimer}) {
        if (handle)
            CloseHandle(handle);
    }
}

void EventLoopSleep::sleep(double ms)
{
    if (!(ms > 0) || !timer) {
        processPending();
        return;
    }
    const double untilMs = nowMs() + ms;
    if (waitForTimer(untilMs))
        return;
    napUntil(untilMs);
}

void EventLoopSleep::doze(double ms)
{
    if (!(ms > 0) || !timer || !setTimer(timer, ms)) {
        processPending();
        return;
    }
    HANDLE handles[] = {timer};
    const DWORD woken
        = MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken != WAIT_OBJECT_0) {
        CancelWaitableTimer(timer);
        processPending();
    }
}

// Waits for the thread's messages or the timer, set early by how late its recent waits ended;
// true when messages came, which were processed then.
bool EventLoopSleep::waitForTimer(double untilMs)
{
    const double startMs = nowMs();
    const double wakeMs = untilMs - timerLate.ms(startMs);
    if (wakeMs <= startMs || !setTimer(timer, wakeMs - startMs))
        return false; // too close for the timer, or no timer to wait for: naps only
    HANDLE handles[] = {timer};
    const DWORD woken
        = MsgWaitForMultipleObjectsEx(1, handles, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woken == WAIT_OBJECT_0) {
        const double wokeMs = nowMs();
        timerLate.woke(wokeMs, wokeMs - wakeMs);
        return false;
    }
    CancelWaitableTimer(timer);
    processPending();
    return true;
}

void EventLoopSleep::napUntil(double untilMs)
{
    for (;;) {
        const double leftMs = untilMs - nowMs();
        if (leftMs <= 0)
            return;
        if (inputWaiting()) {
            processPending();
            return;
        }
        nap(std::min(leftMs, NapMs));
    }
}

// Under Wine the thread's delay ends a few hundredths of a millisecond late; a nap that ends on the
// timer tick would put off the tick's polls by a millisecond or more.
bool EventLoopSleep::napsPrecisely() const
{
    return napLateMs <= PreciseNapMs;
}

// A short sleep of the thread alone: no message ends it.
void EventLoopSleep::nap(double ms)
{
    if (napOnTimer) {
        if (setTimer(napTimer, ms))
            WaitForSingleObject(napTimer, INFINITE);
        return;
    }
    if (!delayExecution())
        return; // no kind of nap at all: the caller polls
    LARGE_INTEGER interval;
    interval.QuadPart = -std::max<LONGLONG>(1, LONGLONG(ms * 1e4));
    delayExecution()(FALSE, &interval);
}
