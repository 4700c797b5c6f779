#include "Global.h"

namespace Global {

int32_t CardHandles[MaxCards + 1] = {};
bool CardOpen[MaxCards + 1] = {};
uint8_t CardCount = 0;
uint8_t SelectedCard = 0;

bool IsCardOpen(int n)
{
    return n >= 1 && n <= MaxCards && CardOpen[n];
}

xTimer &HiResTimer()
{
    static xTimer timer;
    return timer;
}

void UsePerformanceCounter(const PerformanceCounter &counter)
{
    HiResTimer() = xTimer(counter);
}

// A spin: every round processes pending events a few times and never sleeps.
void Wait(double ms, const EventPump &processEvents)
{
    Wait(ms, EventWait([&processEvents](double) {
        for (int i = 0; i < 6; ++i)
            processEvents();
    }));
}

// Each call compares only readings taken after its own Halt, so a Wait nested inside another one
// ends after its own time even though both move the shared stopwatch's end point.
void Wait(double ms, const EventWait &waitForEvents)
{
    xTimer &timer = HiResTimer();
    timer.Halt();
    const double t0 = timer.RunTime();
    double t = t0;
    do {
        waitForEvents(t0 + ms - t);
        timer.Halt();
        t = timer.RunTime();
    } while (t < t0 + ms && timer.CanMeasure());
}

double DegToRad(double degrees)
{
    return 3.14159265 * degrees / 180;
}

} // namespace Global
