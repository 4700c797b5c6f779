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

void SimCard::publishTo(PeloxShm::CardSlot *target)
{
    slot = target;
    publish(drawing);
}

// A sequence count made odd around the change lets a reader in another process tell a whole slot
// from one caught half-written. The frame's points are copied only when a new frame begins.
void SimCard::publish(bool withFrame)
{
    if (!slot)
        return;
    // Odd while writing, even after, also when a process that ended mid-update left it odd.
    const uint32_t writing = slot->sequence.load(std::memory_order_relaxed) | 1u;
    slot->sequence.store(writing, std::memory_order_relaxed);
    std::atomic_thread_fence(std::memory_order_release);
    slot->state = stats.state;
    slot->framesAccepted = stats.framesAccepted;
    slot->lastNewFrame = stats.lastSendNs;
    if (withFrame) {
        slot->count = int32_t(current.points.size());
        slot->rate = current.rate;
        slot->frameSince = passStart;
        slot->frameSerial = ++publishedFrames;
        if (!current.points.empty())
            std::memcpy(slot->points, current.points.data(),
                        current.points.size() * sizeof(FramePoint));
    }
    slot->sequence.store(writing + 1, std::memory_order_release);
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
    publish(true);
}

void SimCard::stop(int64_t now)
{
    advance(now);
    drawing = waitingFull = false;
    slotFreedAt = -1;
    stats.state = PELOX_SIM_STOPPED;
    stats.lastStopNs = now;
    publish(false);
}

void SimCard::close(int64_t now)
{
    stop(now);
    handle = 0;
    stats.state = PELOX_SIM_CLOSED;
    stats.handle = 0;
    publish(false);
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
            publish(true);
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

    if (!drawing) {
        startDrawing(frame, now);
        slotFreedAt = now;
    } else {
        if (slotFreedAt >= 0) {
            if (latencies.size() == MaxLatencies)
                latencies.pop_front();
            latencies.push_back(now - slotFreedAt);
        }
        std::swap(waiting, frame);
        waitingFull = true;
    }
    ++stats.framesAccepted;
    stats.lastSendNs = now;
    stats.lastCount = count;
    stats.lastRate = scanRate;
    publish(!waitingFull);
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
