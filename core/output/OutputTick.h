#pragma once

// core/output, part of the card core (no Qt): the figure, the tick that sends it, and the
// recording of what went to the cards.
//
// One tick of the frame output: build the figure from the current settings (or take the next
// frame of an ILDA file), wait until the selected card has room for a frame, then send it. The
// wait processes pending UI events, so any handler may run inside it; the tick therefore checks
// before every poll and before the send that output is still wanted and the selected card still
// open, and gives up otherwise.

#include "FrameBuilder.h"
#include "Global.h"
#include "IldaFigure.h"
#include "RoomForecast.h"
#include "WakeMargin.h"

#include <cstdint>
#include <functional>

struct TickSettings
{
    int32_t halfLength = 0; // line half-length in device units
    int32_t angleStep = 0; // hundredths of a degree per tick
    FrameBuilder::Colour colour; // with a file: each channel's maximum
    int32_t scanRate = 0; // points per second
};

// The window's variables that the tick works on.
struct TickVariables
{
    double &Winkel;
    int16_t &Buffer;
    int32_t &Buffer2;
};

// How the tick waits for room. By default it polls the card again straight after processing
// events. With waitForEvents set it first sleeps on the event loop, woken by any event, until
// shortly before the card is expected to report room (forecast, less margin), then polls as by
// default; where nothing is expected it polls at once.
struct RoomWait
{
    Global::EventPump processEvents;
    Global::EventWait waitForEvents = nullptr; // empty: never sleeps
    RoomForecast *forecast = nullptr; // these three with waitForEvents
    WakeMargin *margin = nullptr;
    std::function<double()> nowMs; // the program's clock, in milliseconds
    // Set: between polls the thread naps for about that long instead of spinning; events are
    // processed between naps as between spinning polls. Only where a nap ends precisely.
    Global::EventWait nap = nullptr;
    // Set: a sleep on the event loop allowed to end late, for the polls of a card that had no
    // room once it was due, or whose polls failed, which need not come on time; else
    // waitForEvents.
    Global::EventWait doze = nullptr;
    int32_t *pollResult = nullptr; // set: what each Pelox_WaitForBuffer returns is put here

    bool sleeps() const { return bool(waitForEvents); }
};

struct TickOutcome
{
    int card = 0; // the card the frame was handed to; 0 when none was sent
    int32_t sendResult = 0; // what Pelox_SendFrame returned (negative: the card refused it)
};

// file: the frames sent in turn instead of the figure, or null; line length and angle step have
// no effect then. outputWanted is asked before every poll and before the send; false ends the
// tick unsent.
TickOutcome RunOutputTick(const TickSettings &settings, TickVariables vars, IldaFigure *file,
                          const std::function<bool()> &outputWanted, const RoomWait &wait);

// The tick's wait and send alone, for the frame that Points, PointIndex and ScanRate already
// hold.
TickOutcome HandOverFrame(TickVariables vars, const std::function<bool()> &outputWanted,
                          const RoomWait &wait);
