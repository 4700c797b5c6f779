// The rate check's sleeps between room reports, against simulated cards: the periods it counts
// are the card's own, for a card on its rate, a little or much faster or slower, when every sleep
// wakes late, and when the check is not scheduled for a while; and it polls for only a small
// part of each frame. A run that counted too few periods measures on.

#include "RoomSchedule.h"

#include <doctest/doctest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr int64_t FrameNs = 10000000; // 10 ms: 300 points at 30000 points/s
constexpr int64_t SendNs = 20000; // a send's own time
constexpr int64_t PollNs = 1000; // a poll's

struct Watched
{
    std::vector<double> periodsMs;
    double pollingShare; // of the time, the part spent polling rather than asleep
};

// A card that reports room at once for its first two frames and then every periodNs, watched
// through the schedule by a check whose sleeps wake oversleepNs late, and which every fifth
// frame is not scheduled for lateNs while it polls. A poll finds the room once it is there.
Watched watch(int64_t periodNs, int64_t oversleepNs, int64_t lateNs)
{
    RoomSchedule schedule(FrameNs);
    int64_t now = 0, polling = 0;
    for (int i = 0; i < 60; ++i) {
        const int64_t room = i < 2 ? 0 : (i - 1) * periodNs;
        const int64_t waitStart = now;
        const int64_t wakeAt = schedule.wakeAtNs();
        const bool slept = wakeAt > now;
        if (slept)
            now = wakeAt + oversleepNs;
        int64_t seen = now + PollNs, lastFull = waitStart;
        if (room > now) { // polled until it came
            const int64_t late = i % 5 == 0 ? lateNs : 0;
            seen = room + late + PollNs;
            lastFull = room - PollNs;
        }
        polling += seen - now;
        schedule.reported(seen, lastFull, slept && room <= now);
        now = seen + SendNs;
    }
    return {schedule.periodsMs(), double(polling) / double(now)};
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

TEST_SUITE("check")
{
    TEST_CASE("sleeping between room reports keeps the periods the card's own")
    {
        const struct
        {
            const char *name;
            int64_t periodNs;
            int64_t oversleepNs;
            int64_t lateNs;
            size_t minPeriods;
            double maxPollingShare;
        } rows[] = {
            {"on its rate", FrameNs, 0, 0, 55, 0.2},
            {"1.9 % fast, within the tolerance", FrameNs * 981 / 1000, 0, 0, 55, 0.2},
            {"20 % fast: polled without sleeping after the first miss", FrameNs * 8 / 10, 0, 0, 20,
             1.0},
            {"10 % slow", FrameNs * 11 / 10, 0, 0, 55, 0.3},
            {"every sleep 3 ms late", FrameNs, 3000000, 0, 20, 1.0},
            {"not scheduled for 2 ms while polling, every fifth frame", FrameNs, 0, 2000000, 25,
             0.3},
        };
        for (const auto &row : rows) {
            const std::string name = row.name;
            CAPTURE(name);
            const Watched w = watch(row.periodNs, row.oversleepNs, row.lateNs);
            REQUIRE(w.periodsMs.size() >= row.minPeriods);
            for (double p : w.periodsMs)
                CHECK(p == doctest::Approx(double(row.periodNs) / 1e6).epsilon(1e-9));
            CHECK(median(w.periodsMs) == doctest::Approx(double(row.periodNs) / 1e6));
            CHECK(w.pollingShare <= row.maxPollingShare);
        }
    }

    TEST_CASE("a run that counted too few periods measures on, at most as long again")
    {
        constexpr int64_t RunNs = 10 * FrameNs; // ten reports: seven periods from the third on
        const struct
        {
            const char *name;
            std::vector<int> loose; // the reports seen 5 ms loosely
            size_t counted;
        } rows[] = {
            {"every report seen closely", {}, 7},
            {"every other one seen loosely", {4, 6, 8}, 1},
        };
        for (const auto &row : rows) {
            const std::string name = row.name;
            CAPTURE(name);
            RoomSchedule schedule(FrameNs);
            for (int i = 0; i < 10; ++i) {
                const int64_t seen = i < 2 ? i * PollNs : (i - 1) * FrameNs;
                const bool loose
                    = std::find(row.loose.begin(), row.loose.end(), i) != row.loose.end();
                schedule.reported(seen, seen - (loose ? 5000000 : PollNs), false);
            }
            REQUIRE(schedule.periodsMs().size() == row.counted);
            const bool enough = row.counted >= RoomSchedule::MinPeriods;
            CHECK(schedule.measuring(RunNs - 1, RunNs));
            CHECK(schedule.measuring(RunNs, RunNs) == !enough);
            CHECK(schedule.measuring(2 * RunNs - 1, RunNs) == !enough);
            CHECK_FALSE(schedule.measuring(2 * RunNs, RunNs));
        }
    }

    TEST_CASE("the first sleep comes once both of the card's slots are full")
    {
        RoomSchedule schedule(FrameNs);
        CHECK(schedule.wakeAtNs() == 0);
        schedule.reported(1000, 900, false); // came between 900 and 1000
        CHECK(schedule.wakeAtNs() == 0);
        schedule.reported(2000, 1900, false);
        // The first frame began when the first report came; it ends a frame later.
        CHECK(schedule.wakeAtNs() == 900 + FrameNs - schedule.guardNs());
        schedule.reported(900 + FrameNs + 500, 900 + FrameNs, false);
        CHECK(schedule.wakeAtNs() == 900 + 2 * FrameNs - schedule.guardNs());
        CHECK(schedule.guardNs() < FrameNs / 5);
    }
}
