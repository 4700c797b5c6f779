// The stopwatch's arithmetic behind a stub counter, and Wait measured by it.

#include "CoreFixture.h"
#include "xTimer.h"

#include <deque>

struct xTimerProbe
{
    static double CounterToDouble(const CounterReading &r) { return xTimer::CounterToDouble(r); }
};

namespace {

CounterReading reading(int32_t high, int32_t low)
{
    CounterReading r;
    r.HighPart = high;
    r.LowPart = low;
    return r;
}

// Readings the test sets; each counter call returns the next one.
struct ScriptedCounter
{
    static inline std::deque<CounterReading> readings;
    static inline CounterReading frequency;
    static bool read(CounterReading *count)
    {
        *count = readings.empty() ? CounterReading() : readings.front();
        if (!readings.empty())
            readings.pop_front();
        return true;
    }
    static bool freq(CounterReading *f)
    {
        *f = frequency;
        return true;
    }
};

xTimer scriptedTimer()
{
    return xTimer(PerformanceCounter {ScriptedCounter::read, ScriptedCounter::freq});
}

} // namespace

TEST_SUITE("timing")
{
    TEST_CASE("counter halves are unsigned")
    {
        CHECK(xTimerProbe::CounterToDouble(reading(0, -1)) == 4294967295.0);
        CHECK(xTimerProbe::CounterToDouble(reading(1, 0)) == 4294967296.0);
        CHECK(xTimerProbe::CounterToDouble(reading(int32_t(0x80000000u), int32_t(0x80000001u)))
              == 2147483648.0 * 4294967296.0 + 2147483649.0);
        CHECK(xTimerProbe::CounterToDouble(reading(0, 12345)) == 12345.0);
    }

    TEST_CASE("run time from two readings, less the calibrated overhead")
    {
        ScriptedCounter::frequency = reading(0, 1000000); // a microsecond counter
        ScriptedCounter::readings = {reading(1, 0), reading(1, 2500000)};
        xTimer timer = scriptedTimer(); // a copy keeps its counter: no reference to a temporary
        timer.Start();
        timer.Halt();
        CHECK(timer.RunTime() == 2500.0);

        ScriptedCounter::frequency = reading(0, 1000);
        ScriptedCounter::readings = {reading(0, 10), reading(0, 13)}; // one pair costs 3 ms
        xTimer calibrated = scriptedTimer();
        calibrated.Calibrieren();
        CHECK(calibrated.RunTime() == 0.0);
        ScriptedCounter::readings = {reading(0, 100), reading(0, 150)};
        calibrated.Start();
        calibrated.Halt();
        CHECK(calibrated.RunTime() == 50.0 - 3.0);
    }

    TEST_CASE("a counter of frequency 0 measures nothing")
    {
        ScriptedCounter::frequency = reading(0, 0);
        ScriptedCounter::readings
            = {reading(0, 5), reading(0, 9), reading(0, 100), reading(0, 900)};
        xTimer timer = scriptedTimer();
        timer.Calibrieren();
        timer.Start();
        timer.Halt();
        CHECK_FALSE(timer.CanMeasure());
        CHECK(timer.RunTime() == 0.0);
    }

    TEST_CASE("the system counter runs forwards")
    {
        xTimer timer;
        timer.Start();
        double last = 0;
        for (int i = 0; i < 1000; ++i) {
            timer.Halt();
            CHECK(timer.RunTime() >= last);
            last = timer.RunTime();
        }
        CHECK(timer.CanMeasure());
    }

    TEST_CASE_FIXTURE(CoreFixture, "Wait lasts its time and processes events six times a pass")
    {
        Global::Wait(100, [this] {
            ++pumps;
            StubCounter::ns += Ms;
        });
        CHECK(elapsedMs() >= 100);
        CHECK(elapsedMs() < 106 + 1);
        CHECK(pumps % 6 == 0);

        pumps = 0;
        Global::Wait(0, [this] { ++pumps; }); // one pass even for no time at all
        CHECK(pumps == 6);
    }

    TEST_CASE_FIXTURE(CoreFixture, "a Wait nested in another one ends after its own time")
    {
        double innerStart = -1, innerEnd = -1;
        bool nested = false;
        const auto pump = [&] {
            StubCounter::ns += Ms;
            if (!nested && elapsedMs() >= 20) {
                nested = true;
                innerStart = elapsedMs();
                Global::Wait(150, [] { StubCounter::ns += Ms; });
                innerEnd = elapsedMs();
            }
        };
        Global::Wait(50, pump);
        CHECK(innerEnd - innerStart >= 150);
        CHECK(elapsedMs() >= innerEnd); // the outer one resumes once the inner one returned
        CHECK(elapsedMs() >= 50);
    }
}
