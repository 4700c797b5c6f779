#include "OutputTick.h"

#include "Pelox_dll.h"

#include <algorithm>
#include <limits>

namespace {

bool selectedCardUsable(const std::function<bool()> &outputWanted)
{
    return outputWanted() && Global::IsCardOpen(Global::SelectedCard);
}

void buildFrame(const TickSettings &settings, double &Winkel, IldaFigure *file)
{
    if (file) {
        file->writeNextFrame(settings.colour, Pelox_dll::Points, Pelox_dll::PointIndex);
        return;
    }
    const auto offsets = FrameBuilder::AdvanceAngle(Winkel, settings.angleStep);
    FrameBuilder::WriteSweeps(settings.halfLength, offsets, settings.colour, Pelox_dll::Points,
                              Pelox_dll::PointIndex);
}

// A sleeping tick's polls that find no room once room was due, or that fail: after GraceMs of
// them, each next poll later, from 0.01 ms doubling up to a frame's length, so that a card that
// stays full, or whose polls fail, costs next to nothing; once room comes, the frame goes out
// within that step. A card on time reports room within microseconds of its forecast, and is
// polled as before. Room found, or another card chosen, starts it over.
class PollBackoff
{
public:
    static constexpr double GraceMs = 1;
    static constexpr double FirstStepMs = 0.01;
    static constexpr double NoFrameLengthMs = 20; // the longest step where the rate says none

    // After each poll of a sleeping tick, the forecast told of it. Room is late from the first
    // moment it was known to be due in this wait on: a card whose count keeps saying "a frame
    // from now" is as full as one that says nothing.
    void polled(int card, const RoomForecast &forecast, double startMs, double endMs, bool failed,
                bool room)
    {
        if (card != dueCard) {
            dueCard = card;
            firstDueMs = forecast.nextRoomMs(card);
        }
        if (failed || (!room && startMs >= firstDueMs))
            missed(card, endMs);
    }

    // Whether card's polls are backed off: they need not come on time.
    bool active(int card) const { return card == backedOffCard && stepMs > 0; }
    // When the next poll of card may come; minus infinity: at once.
    double notBefore(int card) const
    {
        return active(card) ? notBeforeMs : -std::numeric_limits<double>::infinity();
    }

private:
    void missed(int card, double atMs)
    {
        if (card != backedOffCard) {
            backedOffCard = card;
            firstMissMs = atMs;
            stepMs = 0;
        }
        if (atMs - firstMissMs < GraceMs)
            return;
        stepMs = stepMs > 0 ? std::min(2 * stepMs, longestStepMs()) : FirstStepMs;
        notBeforeMs = atMs + stepMs;
    }

    static double longestStepMs()
    {
        if (Pelox_dll::ScanRate <= 0)
            return NoFrameLengthMs;
        return std::max(FirstStepMs, 1000.0 * (Pelox_dll::PointIndex + 1) / Pelox_dll::ScanRate);
    }
    int dueCard = 0; // the card firstDueMs is of
    double firstDueMs = 0;
    int backedOffCard = 0;
    double firstMissMs = 0;
    double stepMs = 0;
    double notBeforeMs = -std::numeric_limits<double>::infinity();
};

// When a sleeping tick polls card next: when room is due, and not before the backoff's moment.
double nextPollMs(int card, const RoomWait &wait, const PollBackoff &backoff)
{
    return std::max(wait.forecast->nextRoomMs(card), backoff.notBefore(card));
}

// Sleeps on the event loop while the card is not expected to report room before the margin;
// true when it slept, so that the caller checks again whether output is still wanted. How late
// the wake came is measured only when output goes on after it: a command that ran meanwhile (a
// stop with its pauses) says nothing about the event loop.
bool sleptBeforePoll(int card, const std::function<bool()> &outputWanted, const RoomWait &wait,
                     const PollBackoff &backoff)
{
    const double nowMs = wait.nowMs();
    const double dueMs = nextPollMs(card, wait, backoff);
    if (nowMs >= dueMs)
        return false; // nothing expected, or due already
    // Backed off: a poll a little late costs nothing, a precise wake a good part of the CPU.
    if (wait.doze && backoff.active(card) && dueMs - nowMs > wait.margin->ms(nowMs)) {
        wait.doze(dueMs - nowMs);
        return true;
    }
    const double wakeMs = dueMs - wait.margin->ms(nowMs);
    if (nowMs >= wakeMs)
        return false;
    wait.waitForEvents(wakeMs - nowMs);
    const double wokeMs = wait.nowMs();
    if (wokeMs >= wakeMs && card == Global::SelectedCard && selectedCardUsable(outputWanted))
        wait.margin->woke(wokeMs, wokeMs - wakeMs);
    return true;
}

// Between a sleeping tick's polls for room: it processes events only now and then, since under
// Wine each processing is a round trip to the Wine server that costs more than the polls (0.2 ms
// is far below anything a user notices), and polls the card no more often than the default wait
// would, a call or two per round of events; and not before the card is due to report room at
// all, so that a wake before the moment polls once (a late forecast, a card faster than it
// seemed) and then waits for it, or sleeps where it is further off than the margin. A clock that
// stood still since its last reading cannot time the gaps: events are processed then, so that the
// wait never runs without them. "Stood still" allows for a reading held in a wider register (32-bit
// x87) than the one stored; the clocks count at least every 0.1 us. Another card chosen, or output
// ended, ends the wait at once.
constexpr double PollEventsEveryMs = 0.2;
constexpr double PollEveryMs = 0.01;
constexpr double ClockStoodMs = 1e-6;

void waitBeforeNextPoll(int card, const std::function<bool()> &outputWanted, const RoomWait &wait,
                        const PollBackoff &backoff, double polledAtMs, double &processedAtMs)
{
    const double dueMs = nextPollMs(card, wait, backoff);
    if (dueMs - wait.margin->ms(polledAtMs) > polledAtMs)
        return; // far enough off to sleep until then
    const double untilMs = std::max(polledAtMs + PollEveryMs, dueMs);
    double readMs = polledAtMs;
    for (;;) {
        const double nowMs = wait.nowMs();
        if (nowMs - processedAtMs >= PollEventsEveryMs || nowMs - readMs < ClockStoodMs) {
            wait.processEvents();
            processedAtMs = wait.nowMs();
            if (card != Global::SelectedCard || !selectedCardUsable(outputWanted))
                return;
        }
        if (nowMs >= untilMs)
            return;
        if (wait.nap)
            wait.nap(std::min(PollEveryMs, untilMs - nowMs));
        readMs = nowMs;
    }
}

TickOutcome send(int card, const RoomWait &wait)
{
    TickOutcome outcome;
    outcome.sendResult
        = Pelox_dll::Pelox_SendFrame(Global::CardHandles[card], Pelox_dll::Points,
                                     Pelox_dll::PointIndex + 1, Pelox_dll::ScanRate, 0, 0);
    if (Pelox_dll::HasFailure())
        return outcome;
    outcome.card = card;
    if (wait.sleeps() && outcome.sendResult >= 0)
        wait.forecast->sent(card, wait.nowMs(), Pelox_dll::PointIndex + 1, Pelox_dll::ScanRate);
    else if (wait.sleeps())
        wait.forecast->forget(card);
    return outcome;
}

} // namespace

TickOutcome RunOutputTick(const TickSettings &settings, TickVariables vars, IldaFigure *file,
                          const std::function<bool()> &outputWanted, const RoomWait &wait)
{
    if (!selectedCardUsable(outputWanted))
        return {};

    buildFrame(settings, vars.Winkel, file);
    Pelox_dll::ScanRate = settings.scanRate;
    return HandOverFrame(vars, outputWanted, wait);
}

TickOutcome HandOverFrame(TickVariables vars, const std::function<bool()> &outputWanted,
                          const RoomWait &wait)
{
    double processedAtMs = 0; // a sleeping tick's last round of events: the sleep's
    PollBackoff backoff;
    while (selectedCardUsable(outputWanted)) {
        const int card = Global::SelectedCard;
        if (wait.sleeps() && sleptBeforePoll(card, outputWanted, wait, backoff)) {
            processedAtMs = wait.nowMs();
            continue;
        }
        // A library that fails without writing the flag must not leave an old 1 standing.
        vars.Buffer = 0;
        const double pollStartMs = wait.sleeps() ? wait.nowMs() : 0;
        const int32_t result = Pelox_dll::Pelox_WaitForBuffer(Global::CardHandles[card], 0,
                                                              &vars.Buffer2, &vars.Buffer);
        if (wait.pollResult)
            *wait.pollResult = result;
        if (Pelox_dll::HasFailure())
            return {}; // the entry point is missing: the window says so
        if (!wait.sleeps()) {
            wait.processEvents();
        } else {
            const double polledAtMs = wait.nowMs();
            wait.forecast->polled(card, pollStartMs, polledAtMs, vars.Buffer == 1, vars.Buffer2);
            backoff.polled(card, *wait.forecast, pollStartMs, polledAtMs, result < 0,
                           vars.Buffer == 1);
            if (vars.Buffer != 1)
                waitBeforeNextPoll(card, outputWanted, wait, backoff, polledAtMs, processedAtMs);
        }
        // The flag belongs to the card just polled; after a switch, poll the new card first.
        if (vars.Buffer == 1 && card == Global::SelectedCard && selectedCardUsable(outputWanted))
            return send(card, wait);
        if (vars.Buffer != 1 && !wait.sleeps())
            wait.processEvents();
    }
    return {};
}
