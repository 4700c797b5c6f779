#include "RoomForecast.h"

#include <algorithm>
#include <limits>

namespace {

constexpr double Never = -std::numeric_limits<double>::infinity();

bool known(double ms)
{
    return ms != Never;
}

} // namespace

double RoomForecast::Frame::lengthMs() const
{
    return rate > 0 ? 1000.0 * points / rate : 0;
}

RoomForecast::Card RoomForecast::unknown()
{
    return {Never, Never, Never, Never, {}, {}};
}

std::array<RoomForecast::Card, Global::MaxCards + 1> RoomForecast::filled()
{
    std::array<Card, Global::MaxCards + 1> all;
    all.fill(unknown());
    return all;
}

// The drawing frame's points not yet drawn, at its rate: the last of them may be under way.
double RoomForecast::countedRoomMs(const Card &c, double atMs, int32_t queued)
{
    if (c.drawing.rate <= 0 || c.waiting.rate <= 0)
        return Never;
    const int64_t left = int64_t(queued) - c.waiting.points;
    if (left < 1 || left > c.drawing.points)
        return Never;
    return atMs + 1000.0 * double(left - 1) / c.drawing.rate;
}

// The report came after the last poll that found the slot full, and not before that poll's count
// had it. Without such a poll it came on time if the program was late to look, as long as the
// frame it started has not ended since.
void RoomForecast::polled(int card, double startMs, double endMs, bool room, int32_t queued)
{
    Card &c = cards[size_t(card)];
    if (!room) {
        c.fullSinceMs = startMs;
        c.countedMs = countsTrusted ? countedRoomMs(c, startMs, queued) : Never;
        return;
    }
    if (known(c.countedMs) && c.countedMs > endMs + CountSlackMs)
        countsTrusted = false;
    double reportMs = Never;
    if (known(c.fullSinceMs))
        reportMs = countsTrusted ? std::max(c.fullSinceMs, c.countedMs) : c.fullSinceMs;
    else if (known(c.expectedMs) && c.expectedMs <= endMs
             && endMs < c.expectedMs + c.waiting.lengthMs())
        reportMs = c.expectedMs;
    const double lengthMs = c.waiting.lengthMs();
    c.afterReportMs = known(reportMs) && lengthMs > 0 ? reportMs + lengthMs : Never;
    c.fullSinceMs = Never;
    c.countedMs = Never;
    c.expectedMs = Never;
}

// A frame handed over before the one that began at the report has ended fills the waiting slot
// until then; a later one goes out at an end of a pass nobody saw.
void RoomForecast::sent(int card, double nowMs, int32_t points, int32_t rate)
{
    Card &c = cards[size_t(card)];
    c.expectedMs = c.afterReportMs > nowMs ? c.afterReportMs : Never;
    c.afterReportMs = Never;
    c.drawing = c.waiting;
    c.waiting = {points, rate};
}

void RoomForecast::forget(int card)
{
    cards[size_t(card)] = unknown();
}

void RoomForecast::forgetAll()
{
    cards = filled();
}

// Both are the earliest moment room can come: the later of them is the closer one.
double RoomForecast::nextRoomMs(int card) const
{
    const Card &c = cards[size_t(card)];
    return countsTrusted ? std::max(c.countedMs, c.expectedMs) : c.expectedMs;
}
