#pragma once

// When a card will next report room for a frame, from what the program itself saw of it. A card
// draws one frame and holds one more waiting; once both slots are full, the waiting slot frees
// when the drawing frame ends, so room reports come one frame length (points / rate) apart: the
// next one is due one length of the frame that began drawing at the last report after it. That
// holds only when the program filled the slot straight after that report; whatever else happened
// (room found without having seen the slot full, a frame refused, a stop) leaves nothing known
// until the card is seen to go from full to room again. Times are milliseconds on the program's
// own clock; nothing here asks the card anything.

#include "Global.h"

#include <array>
#include <cstdint>

class RoomForecast
{
public:
    // A poll of card at nowMs; room: the card reported room for a frame.
    void polled(int card, double nowMs, bool room);
    // A frame of points at rate was handed to card at nowMs, after a poll found room.
    void sent(int card, double nowMs, int32_t points, int32_t rate);
    // The card was stopped or closed, or refused a frame: its slots are not what was seen.
    void forget(int card);
    void forgetAll();

    // When the card is next expected to report room; minus infinity when that is not known.
    double nextRoomMs(int card) const;
    // The frame length that expectation counts on, from the report before it; 0 when none.
    double periodMs(int card) const;

private:
    struct Card
    {
        double expectedMs; // the next report, while both slots are known to be full
        double periodMs; // from the report before it
        double afterReportMs; // the report after a frame sent now; set by a report, used by a send
        double fullSinceMs; // a poll without room since the last report, the latest one; or -inf
        double frameMs; // length of the last frame sent, the one drawing after the next report
    };
    static Card unknown();

    std::array<Card, Global::MaxCards + 1> cards = filled();
    static std::array<Card, Global::MaxCards + 1> filled();
};
