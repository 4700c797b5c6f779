#include "SimCard.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr int64_t NsPerSecond = 1000000000;
constexpr size_t MaxLatencies = 1 << 16; // the oldest are forgotten beyond this
} // namespace

PeloxSimCardStats SimCard::initialStats()
{
    PeloxSimCardStats s {};
    s.lastSendNs = -1;
    s.lastStopNs = -1;
    return s;
}

// The slot is written only while this process has the card open: another process may own it.
void SimCard::publishTo(PeloxShm::CardSlot *target, int32_t processId)
{
    slot = target;
    ownerPid = processId;
}

// A sequence count made odd around the change lets a reader in another process tell a whole slot
// from one caught half-written. Odd while writing, even after, also when a process that ended
// mid-update left it odd.
void SimCard::beginPublish()
{
    const uint32_t writing = slot->sequence.load(std::memory_order_relaxed) | 1u;
    slot->sequence.store(writing, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
}

void SimCard::endPublish()
{
    slot->state.store(stats.state, std::memory_order_relaxed);
    slot->framesAccepted.store(stats.framesAccepted - framesAtOpen, std::memory_order_relaxed);
    slot->lastNewFrame.store(lastSendSinceOpen, std::memory_order_relaxed);
    slot->waitingFull.store(waitingFull ? 1 : 0, std::memory_order_relaxed);
    slot->drawingIndex.store(drawingIndex, std::memory_order_relaxed);
    const uint32_t writing = slot->sequence.load(std::memory_order_relaxed);
    slot->sequence.store(writing + 1, std::memory_order_release);
}

void SimCard::publish()
{
    if (!slot)
        return;
    beginPublish();
    endPublish();
}

// A new frame into one of the slot's two frames: the drawing one (k = drawingIndex) or the
// waiting one; one copy of its points.
void SimCard::publishFrame(int k, const Frame &frame, int64_t start)
{
    if (!slot)
        return;
    beginPublish();
    PeloxShm::WriteFrame(slot->frames[k], frame.points.data(), int32_t(frame.points.size()),
                         frame.rate, start, ++publishedFrames);
    endPublish();
}

void SimCard::open(int32_t newHandle, int64_t now)
{
    handle = newHandle;
    drawing = waitingFull = false;
    stats.state = PELOX_SIM_IDLE;
    stats.handle = newHandle;
    ++stats.opens;
    passStart = now;
    current = Frame(); // a freshly opened card shows no frame, not one from before
    framesAtOpen = stats.framesAccepted;
    lastSendSinceOpen = -1;
    if (!slot)
        return;
    // Serials go on from the slot's last one, so that no reader keeps a frame of an earlier run.
    publishedFrames = std::max(slot->frames[0].serial.load(), slot->frames[1].serial.load());
    beginPublish();
    slot->opens.store(slot->opens.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    slot->ownerPid.store(ownerPid, std::memory_order_relaxed);
    slot->frames[0].count.store(0, std::memory_order_relaxed);
    slot->frames[1].count.store(0, std::memory_order_relaxed);
    endPublish();
}

void SimCard::stop(int64_t now)
{
    advance(now);
    drawing = waitingFull = false;
    slotFreedAt = -1;
    stats.state = PELOX_SIM_STOPPED;
    stats.lastStopNs = now;
    publish();
}

void SimCard::close(int64_t now)
{
    stop(now);
    handle = 0;
    stats.state = PELOX_SIM_CLOSED;
    stats.handle = 0;
    if (slot) {
        beginPublish();
        slot->ownerPid.store(0, std::memory_order_relaxed);
        endPublish();
    }
}

void SimCard::account(int64_t ns, int64_t points)
{
    stats.pointsDrawn += points;
    (currentFresh ? stats.freshNs : stats.redrawNs) += ns;
}

void SimCard::startDrawing(Frame &frame, int64_t start)
{
    std::swap(current, frame);
    drawing = true;
    currentFresh = true;
    passStart = start;
    stats.state = PELOX_SIM_DRAWING;
}

// Catches the card up with the clock: finished passes are counted, the waiting frame takes over
// at the end of a pass, and without one the last frame is drawn again and again.
void SimCard::advance(int64_t now)
{
    while (drawing && passStart + current.durationNs <= now) {
        const int64_t passEnd = passStart + current.durationNs;
        account(current.durationNs, int64_t(current.points.size()));
        if (waitingFull) {
            waitingFull = false;
            slotFreedAt = passEnd;
            startDrawing(waiting, passEnd);
            drawingIndex = 1 - drawingIndex; // the waiting frame's points are in the slot already
            publish();
            continue;
        }
        const int64_t repeats = (now - passEnd) / current.durationNs;
        currentFresh = false;
        account(repeats * current.durationNs, repeats * int64_t(current.points.size()));
        passStart = passEnd + repeats * current.durationNs;
    }
}

void SimCard::waitForBuffer(int64_t now, int16_t *slotFree, int32_t *queued)
{
    advance(now);
    int64_t points = 0;
    if (drawing) {
        const int64_t drawn = (now - passStart) * current.rate / NsPerSecond;
        points = int64_t(current.points.size()) - drawn;
    }
    if (waitingFull)
        points += int64_t(waiting.points.size());
    *slotFree = waitingFull ? 0 : 1;
    *queued = static_cast<int32_t>(points);
}

int32_t SimCard::sendFrame(int64_t now, const FramePoint *points, int32_t count, int32_t scanRate)
{
    advance(now);
    if (waitingFull) {
        ++stats.rejectedBusy;
        return PELOX_ERR_BUSY;
    }
    Frame frame;
    frame.points.assign(points, points + count);
    frame.rate = scanRate;
    // At least 1 ns, so that a frame always takes time to draw.
    frame.durationNs = std::max<int64_t>(1, int64_t(count) * NsPerSecond / scanRate);

    ++stats.framesAccepted;
    stats.lastSendNs = now;
    stats.lastCount = count;
    stats.lastRate = scanRate;
    lastSendSinceOpen = now;
    if (!drawing) {
        startDrawing(frame, now);
        slotFreedAt = now;
        publishFrame(drawingIndex, current, now);
    } else {
        if (slotFreedAt >= 0) {
            if (latencies.size() == MaxLatencies)
                latencies.pop_front();
            latencies.push_back(now - slotFreedAt);
        }
        std::swap(waiting, frame);
        waitingFull = true;
        // It takes over when the pass under way ends; a reader follows by the card's clock.
        publishFrame(1 - drawingIndex, waiting, passStart + current.durationNs);
    }
    return 0;
}

PeloxSimCardStats SimCard::statsAt(int64_t now)
{
    advance(now);
    PeloxSimCardStats s = stats;
    if (drawing) {
        const int64_t elapsed = now - passStart;
        (currentFresh ? s.freshNs : s.redrawNs) += elapsed;
        s.pointsDrawn += elapsed * current.rate / NsPerSecond;
    }
    s.waitingSlotFull = waitingFull ? 1 : 0;
    return s;
}

int32_t SimCard::takeLatencies(int64_t *out, int32_t max)
{
    int32_t n = 0;
    while (n < max && !latencies.empty()) {
        out[n++] = latencies.front();
        latencies.pop_front();
    }
    return n;
}
