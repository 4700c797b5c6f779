#pragma once

// When a card will next report room for a frame. A card draws one frame and holds one more
// waiting; once both slots are full, the waiting slot frees when the drawing frame ends. Two
// things tell when that is, and each gives the earliest moment room can come, so that a wait
// timed by them is early rather than late:
// - The card's own count, where its library gives one: with the slot full, Pelox_WaitForBuffer
//   writes the points still queued, those the drawing frame has left and the waiting frame's.
//   Less the waiting frame, that is what the drawing frame has left to draw, at its rate. A count
//   outside what the two frames hold is not used; once room came before a count had it due, the
//   library's counts are not what they seem, and none is used again.
// - What the program saw of the card: room reports come one frame length (points / rate) apart,
//   so the next one is due one length of the frame that began drawing at the last report after
//   it. That holds only when the program filled the slot straight after that report; whatever
//   else happened (room found without having seen the slot full, a frame refused, a stop) leaves
//   nothing known until the card is seen to go from full to room again.
// Where both are known, the later of the two is the closer. Times are milliseconds on the
// program's own clock.

#include "Global.h"

#include <array>
#include <cstdint>

class RoomForecast
{
public:
    // How far the card's clock and the program's may part over a frame: a report of room that
    // comes no more than this before a count had it due does not gainsay the count.
    static constexpr double CountSlackMs = 0.05;

    // A poll of card between startMs and endMs; room: the card reported room for a frame;
    // queued: what the library wrote beside it, the points still queued on a card that counts.
    void polled(int card, double startMs, double endMs, bool room, int32_t queued);
    // A frame of points at rate was handed to card at nowMs, after a poll found room.
    void sent(int card, double nowMs, int32_t points, int32_t rate);
    // The card was stopped or closed, or refused a frame: its slots are not what was seen.
    void forget(int card);
    void forgetAll();

    // When the card is next expected to report room; minus infinity when that is not known.
    double nextRoomMs(int card) const;
    // Whether the library's counts are still taken (false once one had room due too late).
    bool countsHold() const { return countsTrusted; }

private:
    struct Frame
    {
        int32_t points = 0;
        int32_t rate = 0; // 0: no frame known
        double lengthMs() const;
    };
    struct Card
    {
        double expectedMs; // by what was seen: the next report, while both slots are full
        double afterReportMs; // the report after a frame sent now; set by a report, used by a send
        double fullSinceMs; // a poll without room since the last report, the latest one; or -inf
        double countedMs; // by the card's count at that poll; or -inf
        Frame waiting; // the frame sent last, which takes over at the next report
        Frame drawing; // the one sent before it, drawing while the other waits
    };
    static Card unknown();
    static double countedRoomMs(const Card &c, double atMs, int32_t queued);

    std::array<Card, Global::MaxCards + 1> cards = filled();
    static std::array<Card, Global::MaxCards + 1> filled();
    bool countsTrusted = true; // one library serves every card
};
