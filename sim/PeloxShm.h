#pragma once

// What the simulated card library publishes of each card for a preview in another process:
// POSIX shared memory, one fixed block, one slot per card (cards 1..10). Each slot is guarded
// by a sequence counter: the library makes it odd before it changes the slot and even again
// after, so a reader that saw the same even count before and after its copy holds a whole,
// consistent slot; the reader never blocks the card.
//
// The block is named /pelox-sim-<uid> unless PELOX_SIM_SHM names another ("off": none).

#include "pelox.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace PeloxShm {

inline constexpr uint32_t Magic = 0x58454C50; // "PLEX" in memory order
inline constexpr uint32_t Version = 1;
inline constexpr int Cards = 10;

struct CardSlot
{
    std::atomic<uint32_t> sequence; // odd while the library writes
    int32_t state; // PELOX_SIM_CLOSED ... PELOX_SIM_STOPPED
    int32_t count; // points of the frame being drawn
    int32_t rate; // its scan rate
    int64_t frameSince; // CLOCK_MONOTONIC ns when it began drawing
    int64_t framesAccepted;
    int64_t lastNewFrame; // CLOCK_MONOTONIC ns of the last frame accepted, -1 none
    uint32_t frameSerial; // counts frames published into this slot
    uint32_t padding;
    FramePoint points[PELOX_MAX_POINTS];
};

struct Block
{
    uint32_t magic;
    uint32_t version;
    int32_t writerPid;
    int32_t padding;
    CardSlot cards[Cards];
};

// The slot's fields without its points, as a reader keeps them.
struct CardView
{
    int32_t state = 0;
    int32_t count = 0;
    int32_t rate = 0;
    int64_t frameSince = 0;
    int64_t framesAccepted = 0;
    int64_t lastNewFrame = -1;
    uint32_t frameSerial = 0;
};

inline std::string DefaultName()
{
    const char *name = std::getenv("PELOX_SIM_SHM");
    if (name && *name)
        return name;
#if defined(_WIN32)
    return "off"; // no preview on Windows: the simulated cards draw unseen
#else
    return "/pelox-sim-" + std::to_string(getuid());
#endif
}

// Copies one slot; points only when the frame differs from knownSerial. False when the slot
// kept changing during the tries (the caller tries again on its next round).
inline bool ReadCard(const CardSlot &slot, CardView &view, FramePoint *points, uint32_t knownSerial,
                     bool *pointsCopied)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if (before & 1u)
            continue;
        CardView v;
        v.state = slot.state;
        v.count = slot.count;
        v.rate = slot.rate;
        v.frameSince = slot.frameSince;
        v.framesAccepted = slot.framesAccepted;
        v.lastNewFrame = slot.lastNewFrame;
        v.frameSerial = slot.frameSerial;
        const bool copy
            = v.frameSerial != knownSerial && v.count > 0 && v.count <= PELOX_MAX_POINTS;
        if (copy)
            std::memcpy(points, slot.points, size_t(v.count) * sizeof(FramePoint));
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot.sequence.load(std::memory_order_relaxed) != before)
            continue;
        view = v;
        *pointsCopied = copy;
        return true;
    }
    return false;
}

} // namespace PeloxShm
