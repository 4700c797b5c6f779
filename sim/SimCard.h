#pragma once

// One simulated card: a frame drawing and room for one frame waiting. Time is passed in by the
// caller (nanoseconds of the library's clock), and the card catches up with it lazily on every
// call, so the card needs no thread of its own; what it publishes says when the waiting frame
// takes over, so that a preview follows the card between calls by the same clock.

#include "PeloxShm.h"
#include "PeloxSim.h"

#include <cstdint>
#include <deque>
#include <vector>

class SimCard
{
public:
    // Where this card shows what it draws to other processes; nullptr for none.
    void publishTo(PeloxShm::CardSlot *target, int32_t processId);

    bool isOpen() const { return handle != 0; }
    int32_t currentHandle() const { return handle; }

    void open(int32_t newHandle, int64_t now);
    void close(int64_t now);
    void stop(int64_t now);

    // *slotFree: 1 when the waiting slot is empty; *queued: points not yet drawn.
    void waitForBuffer(int64_t now, int16_t *slotFree, int32_t *queued);
    // Returns 0 or PELOX_ERR_BUSY; count and rate are already checked.
    int32_t sendFrame(int64_t now, const FramePoint *points, int32_t count, int32_t scanRate);

    void countBadHandle() { ++stats.callsBadHandle; }
    void countInvalidFrame() { ++stats.rejectedInvalid; }

    PeloxSimCardStats statsAt(int64_t now);
    // The frame accepted last: the waiting one, else the one drawing (or drawn before a stop).
    const std::vector<FramePoint> &lastFrame() const
    {
        return waitingFull ? waiting.points : current.points;
    }
    int32_t takeLatencies(int64_t *out, int32_t max);

private:
    struct Frame
    {
        std::vector<FramePoint> points;
        int32_t rate = 0;
        int64_t durationNs = 0;
    };

    void advance(int64_t now);
    void beginPublish();
    void endPublish();
    void publish();
    void publishFrame(int k, const Frame &frame, int64_t start);
    void account(int64_t ns, int64_t points);
    void startDrawing(Frame &frame, int64_t start);

    int32_t handle = 0;
    bool drawing = false;
    bool waitingFull = false;
    bool currentFresh = false; // the current pass is the frame's first
    int64_t passStart = 0;
    int64_t slotFreedAt = -1; // when the waiting slot last became free while drawing
    Frame current;
    Frame waiting;
    std::deque<int64_t> latencies;
    PeloxShm::CardSlot *slot = nullptr;
    uint32_t publishedFrames = 0;
    int drawingIndex = 0; // which of the slot's two frames is the one drawing
    int32_t ownerPid = 0; // this process, as the slot names it while the card is open
    int64_t framesAtOpen = 0;
    int64_t lastSendSinceOpen = -1;
    PeloxSimCardStats stats = initialStats();

    static PeloxSimCardStats initialStats();
};
