// The stopwatch's arithmetic behind a stub counter, and Wait measured by it.

#include "CoreFixture.h"
#include "PromptWake.h"
#include "WakeMargin.h"
#include "xTimer.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <vector>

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

    TEST_CASE_FIXTURE(CoreFixture, "a sleeping Wait lasts its time, however often events wake it")
    {
        const struct
        {
            const char *name;
            double ms;
            double wakeEveryMs; // an event this often; 0: none
        } rows[] = {{"no event", 100, 0},
                    {"an event every 7 ms", 100, 7},
                    {"an event at once, again and again", 1000, 0.001},
                    {"no time", 0, 0}};
        for (const auto &row : rows) {
            CAPTURE(row.name);
            std::vector<double> asked;
            const double start = elapsedMs();
            Global::Wait(row.ms, [&](double ms) {
                asked.push_back(ms);
                const double slept = row.wakeEveryMs > 0 ? std::min(ms, row.wakeEveryMs) : ms;
                StubCounter::ns += std::max<int64_t>(0, int64_t(std::ceil(slept * double(Ms))));
            });
            CHECK(elapsedMs() - start >= row.ms);
            CHECK(elapsedMs() - start < row.ms + 1);
            REQUIRE(!asked.empty()); // events are processed once even for no time at all
            CHECK(asked.front() == doctest::Approx(row.ms));
            for (size_t i = 1; i < asked.size(); ++i)
                CHECK(asked[i] < asked[i - 1]); // each sleep asks for what is left
        }
    }

    TEST_CASE_FIXTURE(CoreFixture, "a sleeping Wait nested in another one ends after its own time")
    {
        double innerStart = -1, innerEnd = -1;
        const auto sleep = [&](double ms) {
            StubCounter::ns += int64_t(std::ceil(std::min(ms, 5.0) * double(Ms)));
            if (innerStart < 0 && elapsedMs() >= 20) {
                innerStart = elapsedMs();
                Global::Wait(150, [](double inner) {
                    StubCounter::ns += int64_t(std::ceil(inner * double(Ms)));
                });
                innerEnd = elapsedMs();
            }
        };
        Global::Wait(50, sleep);
        CHECK(innerEnd - innerStart >= 150);
        CHECK(elapsedMs() >= innerEnd);
    }

    TEST_CASE("the wake margin is the p99 of the recent wakes, their latest while they are few")
    {
        WakeMargin margin;
        CHECK(margin.ms(0) == WakeMargin::InitialMs); // nothing seen yet

        // Too few wakes to know the tail: their latest, never below the initial figure.
        margin.woke(10, 0.05);
        margin.woke(20, 3.0);
        CHECK(margin.ms(20) == 3.0);
        for (int i = 0; i < WakeMargin::EnoughSamples - 3; ++i)
            margin.woke(30 + i, 0.1);
        CHECK(margin.ms(100) == 3.0);
        const double quietAfterMs = 20 + WakeMargin::WindowMs + 1;
        CHECK(margin.ms(quietAfterMs) == 3.0); // still among the last few, however old
        // Enough of them: their p99, below the initial figure too; an old wake counts only while
        // the window holds too few, and is forgotten once enough newer ones came.
        margin.woke(quietAfterMs, 0.1);
        CHECK(margin.ms(quietAfterMs) == 3.0);
        for (int i = 0; i < WakeMargin::EnoughSamples - 1; ++i)
            margin.woke(quietAfterMs + i, 0.1);
        CHECK(margin.ms(quietAfterMs + WakeMargin::EnoughSamples) == 0.1);

        // Enough recent wakes (the last 2 s: 150 of them): their p99. One late wake among 150
        // is beyond it, two are not.
        const double lastMs = (WakeMargin::Samples - 1) * 13.4;
        WakeMargin once;
        for (int i = 0; i < WakeMargin::Samples; ++i)
            once.woke(i * 13.4, i == 120 ? 0.25 : 0.08);
        CHECK(once.ms(lastMs) == 0.08);
        WakeMargin steady;
        for (int i = 0; i < WakeMargin::Samples; ++i)
            steady.woke(i * 13.4, i == 120 || i == 160 ? 0.25 : 0.08);
        CHECK(steady.ms(lastMs) == 0.25);
        // The oldest wakes go as new ones come.
        for (int i = 1; i <= WakeMargin::Samples; ++i)
            steady.woke(lastMs + 0.1 * i, 0.08);
        CHECK(steady.ms(lastMs + 0.1 * WakeMargin::Samples) == 0.08);

        // A slow wait, five wakes a second: it learns from its last wakes, beyond the window while
        // it holds too few; a long wake among them counts until it has left both.
        WakeMargin slow;
        for (int i = 0; i < WakeMargin::EnoughSamples; ++i)
            slow.woke(i * 200, i == 0 ? 0.3 : 0.05);
        CHECK(slow.ms((WakeMargin::EnoughSamples - 1) * 200) == 0.3);
        slow.woke(WakeMargin::EnoughSamples * 200, 0.05);
        CHECK(slow.ms(WakeMargin::EnoughSamples * 200) == 0.05);
        CHECK(slow.ms(1e6) == 0.05); // after a pause: what the last wakes were

        // A wake before its moment is no lateness: the margin never wakes later than asked.
        WakeMargin early;
        for (int i = 0; i < WakeMargin::EnoughSamples; ++i)
            early.woke(i, -0.5);
        CHECK(early.ms(WakeMargin::EnoughSamples) == 0.0);
    }

    TEST_CASE("the system is asked for prompt wakes while they are held")
    {
        PromptWake wake;
        CHECK_FALSE(wake.held());
        CHECK(wake.hold());
        CHECK(wake.hold()); // held once, however often asked
        CHECK(wake.held());
        wake.release();
        CHECK_FALSE(wake.held());
        wake.release();
        CHECK(wake.hold());
    } // and given back when it goes
}
