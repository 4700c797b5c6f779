#include "RoomForecast.h"

#include <limits>

namespace {

constexpr double Never = -std::numeric_limits<double>::infinity();

bool known(double ms)
{
    return ms != Never;
}

} // namespace

RoomForecast::Card RoomForecast::unknown()
{
    return {Never, 0, Never, Never, 0};
}

std::array<RoomForecast::Card, Global::MaxCards + 1> RoomForecast::filled()
{
    std::array<Card, Global::MaxCards + 1> all;
    all.fill(unknown());
    return all;
}

// The report came after the last poll that found the slot full. Without such a poll it came on
// time if the program was late to look, as long as the frame it started has not ended since.
void RoomForecast::polled(int card, double nowMs, bool room)
{
    Card &c = cards[size_t(card)];
    if (!room) {
        c.fullSinceMs = nowMs;
        return;
    }
    double reportMs = Never;
    if (known(c.fullSinceMs))
        reportMs = c.fullSinceMs;
    else if (known(c.expectedMs) && c.expectedMs <= nowMs && nowMs < c.expectedMs + c.frameMs)
        reportMs = c.expectedMs;
    c.afterReportMs = known(reportMs) && c.frameMs > 0 ? reportMs + c.frameMs : Never;
    c.fullSinceMs = Never;
    c.expectedMs = Never;
    c.periodMs = 0;
}

// A frame handed over before the one that began at the report has ended fills the waiting slot
// until then; a later one goes out at an end of a pass nobody saw.
void RoomForecast::sent(int card, double nowMs, int32_t points, int32_t rate)
{
    Card &c = cards[size_t(card)];
    c.expectedMs = c.afterReportMs > nowMs ? c.afterReportMs : Never;
    c.periodMs = known(c.expectedMs) ? c.frameMs : 0;
    c.afterReportMs = Never;
    c.frameMs = rate > 0 ? 1000.0 * points / rate : 0;
}

void RoomForecast::forget(int card)
{
    cards[size_t(card)] = unknown();
}

void RoomForecast::forgetAll()
{
    cards = filled();
}

double RoomForecast::nextRoomMs(int card) const
{
    return cards[size_t(card)].expectedMs;
}

double RoomForecast::periodMs(int card) const
{
    return cards[size_t(card)].periodMs;
}
