// When a card is due to report room, from the polls and sends the program saw: a table of
// histories, each ending in the forecast it must give.

#include "RoomForecast.h"

#include <doctest/doctest.h>

#include <cmath>
#include <vector>

namespace {

// 402 points at 30000 pps last 13.4 ms, one point 1/30 ms; 8 points at 32000 pps 0.25 ms.
struct Step
{
    enum Kind { NoRoom, Room, Send, Forget } kind;
    double atMs; // a poll: when the call began
    int32_t points = 402; // a send
    int32_t rate = 30000;
    int32_t queued = 0; // a poll: the count the library wrote (0 as a library that counts nothing)
    double callMs = 0; // a poll: how long the call took
};

struct History
{
    const char *name;
    std::vector<Step> steps;
    double expectedMs; // NAN: nothing known
    bool countsHold = true;
};

constexpr double PointMs = 1.0 / 30;

// A poll without room at atMs on a card that counts the points still queued: those left of the
// drawing frame and the 402 of the waiting one.
Step counted(double atMs, int32_t left, double callMs = 0)
{
    return {Step::NoRoom, atMs, 402, 30000, 402 + left, callMs};
}

// Frame A goes to an idle card and draws at once; B waits behind it; the poll at 13.3 still finds
// the slot full, the one at 13.4 finds room as A ends and B begins; C fills the slot at once.
const std::vector<Step> Fed
    = {{Step::Room, 0},   {Step::Send, 0},      {Step::Room, 1},    {Step::Send, 1},
       {Step::NoRoom, 5}, {Step::NoRoom, 13.3}, {Step::Room, 13.4}, {Step::Send, 13.4}};

std::vector<Step> operator+(std::vector<Step> steps, const std::vector<Step> &more)
{
    steps.insert(steps.end(), more.begin(), more.end());
    return steps;
}

std::vector<Step> before(std::vector<Step> steps, size_t n)
{
    steps.resize(n);
    return steps;
}

const History Histories[] = {
    {"nothing seen yet", {}, NAN},
    {"room found at once: the slot's end was not seen", before(Fed, 4), NAN},
    {"full, then room: due one frame length after the last full poll", Fed, 13.3 + 13.4},
    {"the length is that of the frame that began at the report, not of the one just sent",
     before(Fed, 7) + std::vector<Step> {{Step::Send, 13.4, 8, 32000}}, 13.3 + 13.4},
    {"then that short frame's length",
     before(Fed, 7)
         + std::vector<Step> {{Step::Send, 13.4, 8, 32000},
                              {Step::NoRoom, 26.6},
                              {Step::Room, 26.7},
                              {Step::Send, 26.7, 8, 32000}},
     26.6 + 0.25},
    {"room, but no frame sent: nothing to expect", before(Fed, 7), NAN},
    {"a poll that finds room uses the forecast up", Fed + std::vector<Step> {{Step::Room, 26.8}},
     NAN},
    {"woke late, within the frame: the report came when due",
     Fed + std::vector<Step> {{Step::Room, 27.0}, {Step::Send, 27.0}}, 26.7 + 13.4},
    {"woke a whole frame late: the card has been redrawing since",
     Fed + std::vector<Step> {{Step::Room, 40.2}, {Step::Send, 40.2}}, NAN},
    {"room before it was due: the card is not where the forecast has it",
     Fed + std::vector<Step> {{Step::Room, 20}, {Step::Send, 20}}, NAN},
    {"sent after the frame that began at the report had ended",
     before(Fed, 7) + std::vector<Step> {{Step::Send, 26.8}}, NAN},
    {"stopped, closed or a frame refused", Fed + std::vector<Step> {{Step::Forget, 14}}, NAN},
    {"the card's count: the drawing frame's points left, the last of them perhaps under way",
     Fed + std::vector<Step> {counted(20, 210)}, 20 + 209 * PointMs},
    {"a count that has room sooner than what was seen: the later of the two, both the earliest",
     Fed + std::vector<Step> {counted(20, 201)}, 13.3 + 13.4},
    {"the count from the first frames on, before the program saw a report",
     before(Fed, 4) + std::vector<Step> {counted(5, 250)}, 5 + 249 * PointMs},
    {"the count's moment is the call's start",
     before(Fed, 4) + std::vector<Step> {counted(5, 250, 2)}, 5 + 249 * PointMs},
    {"no count (0), none left to draw, more than both frames hold: what was seen",
     Fed + std::vector<Step> {{Step::NoRoom, 20}, counted(20.1, 0), counted(20.2, 403)},
     13.3 + 13.4},
    {"without both frames known, a count tells nothing",
     std::vector<Step> {{Step::Room, 0}, {Step::Send, 0}, counted(5, 250)}, NAN},
    {"the report came no sooner than the last count had it",
     Fed + std::vector<Step> {counted(20, 201), {Step::Room, 26.7}, {Step::Send, 26.7}},
     20 + 200 * PointMs + 13.4},
    {"room a hair before the count had it: within what the clocks may differ by",
     before(Fed, 4)
         + std::vector<Step> {counted(5, 250),
                              {Step::Room, 5 + 249 * PointMs - 0.04},
                              {Step::Send, 13.3},
                              counted(14, 381)},
     5 + 249 * PointMs + 13.4},
    {"room before the count had it due, the call's end included: counts are no longer taken",
     before(Fed, 4)
         + std::vector<Step> {counted(5, 300),
                              {Step::Room, 10, 402, 30000, 0, 1},
                              {Step::Send, 11},
                              counted(12, 300)},
     5 + 13.4, false},
    {"a frame at a rate of 0 has no length",
     std::vector<Step> {{Step::Room, 0},
                        {Step::Send, 0, 402, 0},
                        {Step::NoRoom, 5},
                        {Step::Room, 6},
                        {Step::Send, 6}},
     NAN},
};

} // namespace

TEST_SUITE("commands")
{
    TEST_CASE("the next room report is forecast from what was seen of the card")
    {
        for (const History &h : Histories) {
            CAPTURE(h.name);
            RoomForecast forecast;
            for (const Step &step : h.steps) {
                if (step.kind == Step::NoRoom || step.kind == Step::Room)
                    forecast.polled(2, step.atMs, step.atMs + step.callMs, step.kind == Step::Room,
                                    step.queued);
                else if (step.kind == Step::Send)
                    forecast.sent(2, step.atMs, step.points, step.rate);
                else
                    forecast.forget(2);
            }
            const double next = forecast.nextRoomMs(2);
            if (std::isnan(h.expectedMs))
                CHECK(std::isinf(next));
            else
                CHECK(next == doctest::Approx(h.expectedMs).epsilon(1e-12));
            CHECK(forecast.countsHold() == h.countsHold);
            CHECK(std::isinf(forecast.nextRoomMs(1))); // every card on its own
            forecast.forgetAll();
            CHECK(std::isinf(forecast.nextRoomMs(2)));
        }
    }
}
