#pragma once

// sim/protocol: the shared block between the simulator and the preview, a header of its own.
//
// What the simulated card library publishes of each card for a preview in another process:
// POSIX shared memory (on Windows a file, see PeloxShmWin.h), one fixed block, one slot per card
// (cards 1..10). A slot holds both of the card's frames, the one drawing and the one waiting,
// each with the moment it starts, so that a reader follows the card by the card's own clock: the
// waiting frame takes over at its start even when nobody calls the library then.
//
// Each slot is guarded by a sequence count: the library makes it odd before it changes the slot
// and even again after, so a reader that saw the same even count before and after its copy holds
// a whole, consistent slot; the reader never blocks the card. Every shared field, the points
// included (as 64-bit words), is read and written as an atomic.
//
// A card belongs to one process at a time, as a real card does: the process that opens card n
// (any n the library opens, above 10 too) holds a write lock on byte n of the block, and every
// process that uses the block a read lock on byte 0. They are open-file-description locks
// (F_OFD_SETLK), held by the library's one open of the block: no close() of another descriptor
// drops them, and a reader sees them through its own open, in the same process too. The system
// drops them when the process ends in any way, so a card is free again, and a block that nobody
// holds is a stale one. The last process removes the block only while it holds byte 0 alone; a
// starting one, once it holds byte 0, makes sure that the name still names what it opened.
//
// The block is the user's alone: made with O_EXCL and mode 0600, and used only with this user
// as its owner, no access for group or others, and this layout's size, magic and version. The
// version is in the name too, /pelox-sim-v<Version>-<uid>, unless PELOX_SIM_SHM names another
// ("off": none).

#include "pelox.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include "PeloxShmWin.h"
#endif

namespace PeloxShm {

inline constexpr uint32_t Magic = 0x58454C50; // "PLEX" in memory order
inline constexpr uint32_t Version = 3; // also in the name: another layout, another block
inline constexpr int Cards = 10;
// A frame's points travel as their bytes in 64-bit words, each read and written as an atomic.
inline constexpr size_t FrameWords = (PELOX_MAX_POINTS * sizeof(FramePoint) + 7) / 8;

static_assert(std::atomic<uint64_t>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);
static_assert(std::atomic<uint32_t>::is_always_lock_free);
static_assert(std::atomic<int64_t>::is_always_lock_free);

// One frame as shared.
struct FrameSlot
{
    std::atomic<int32_t> count; // points
    std::atomic<int32_t> rate; // points per second
    std::atomic<int64_t> start; // the library's clock (ns) when it begins or began drawing
    std::atomic<uint32_t> serial; // counts the frames published into this card's slot
    std::atomic<uint64_t> words[FrameWords];
};

struct CardSlot
{
    std::atomic<uint32_t> sequence; // odd while the library writes
    std::atomic<int32_t> state; // PELOX_SIM_CLOSED ... PELOX_SIM_STOPPED
    std::atomic<int32_t> opens; // times the card was opened: a reader's texts start afresh
    std::atomic<int32_t> ownerPid; // the process that has it open, 0 when closed; only the
                                   // lock on byte n says whether that process still lives
    std::atomic<int32_t> drawingIndex; // frames[drawingIndex] draws, the other one waits
    std::atomic<int32_t> waitingFull; // 1 while a frame waits
    std::atomic<int64_t> framesAccepted;
    std::atomic<int64_t> lastNewFrame; // clock (ns) of the last frame accepted since the open, -1
    FrameSlot frames[2];
};

struct Block
{
    std::atomic<uint32_t> magic;
    std::atomic<uint32_t> version;
    CardSlot cards[Cards];
};

// A frame without its points, as a reader keeps it.
struct FrameView
{
    int32_t count = 0;
    int32_t rate = 0;
    int64_t start = 0;
    uint32_t serial = 0;
};

// The slot's fields without its points, as a reader keeps them.
struct CardView
{
    int32_t state = 0;
    int32_t opens = 0;
    int32_t ownerPid = 0;
    int64_t framesAccepted = 0;
    int64_t lastNewFrame = -1;
    bool waitingFull = false;
    FrameView drawing;
    FrameView waiting;
};

#if !defined(_WIN32)
// Byte 0 of the block stands for its users, byte n for card n.
inline struct flock ByteRange(off_t at, short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return lock;
}

// Takes, changes or drops (F_UNLCK) this open's lock on byte `at` without waiting; false when
// another open of the block holds one in the way.
inline bool LockByte(int fd, off_t at, short type)
{
    struct flock lock = ByteRange(at, type);
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True when a lock on byte `at` of the block, taken through another open of it, conflicts with
// a write lock: a reader's own open holds none, so it sees every process's locks, its own too.
inline bool IsLocked(int fd, off_t at)
{
    struct flock lock = ByteRange(at, F_WRLCK);
    return fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
}

// Why the file is not this user's block; empty when it may be. Size 0 is left to Unfinished().
inline std::string Refusal(const struct stat &info)
{
    if (!S_ISREG(info.st_mode))
        return S_ISFIFO(info.st_mode) ? "it is a FIFO, not a block"
                                      : "it is no file of shared memory (a device or folder)";
    if (info.st_uid != geteuid())
        return "it belongs to uid " + std::to_string(info.st_uid) + ", not "
            + std::to_string(geteuid());
    if (info.st_mode & 077) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", unsigned(info.st_mode & 07777));
        return std::string("its mode ") + mode + " lets other users in";
    }
    if (info.st_size != 0 && size_t(info.st_size) != sizeof(Block))
        return "it has " + std::to_string(info.st_size) + " bytes, not "
            + std::to_string(sizeof(Block));
    return {};
}
#endif

inline std::string Refusal(const Block &block)
{
    if (block.magic.load(std::memory_order_acquire) != Magic)
        return "it is no block of the simulated cards (wrong magic)";
    const uint32_t version = block.version.load(std::memory_order_relaxed);
    if (version != Version)
        return "its layout version is " + std::to_string(version) + ", not "
            + std::to_string(Version);
    return {};
}

#if defined(_WIN32)
// Why a file of this size is not a block of this layout; empty when it may be.
inline std::string Refusal(int64_t size)
{
    if (size != int64_t(sizeof(Block)))
        return "it has " + std::to_string(size) + " bytes, not " + std::to_string(sizeof(Block));
    return {};
}
#else
// A block its maker has not finished yet: no size, or no magic yet (it is written last).
inline bool Unfinished(const struct stat &info)
{
    return info.st_size == 0;
}

inline bool Unfinished(const Block &block)
{
    return block.magic.load(std::memory_order_acquire) == 0;
}
#endif

inline std::string DefaultName()
{
#if defined(_WIN32)
    const std::string name = Environment(L"PELOX_SIM_SHM");
    if (!name.empty())
        return name;
    const std::string folder = DefaultFolder();
    return folder.empty() ? std::string()
                          : folder + "\\pelox-sim-v" + std::to_string(Version) + ".block";
#else
    const char *name = std::getenv("PELOX_SIM_SHM");
    if (name && *name)
        return name;
    return "/pelox-sim-v" + std::to_string(Version) + "-" + std::to_string(geteuid());
#endif
}

inline void WriteFrame(FrameSlot &slot, const FramePoint *points, int32_t count, int32_t rate,
                       int64_t start, uint32_t serial)
{
    slot.count.store(count, std::memory_order_relaxed);
    slot.rate.store(rate, std::memory_order_relaxed);
    slot.start.store(start, std::memory_order_relaxed);
    slot.serial.store(serial, std::memory_order_relaxed);
    const auto *bytes = reinterpret_cast<const unsigned char *>(points);
    const size_t size = size_t(count) * sizeof(FramePoint);
    for (size_t at = 0, w = 0; at < size; at += 8, ++w) {
        uint64_t word = 0;
        std::memcpy(&word, bytes + at, std::min<size_t>(8, size - at));
        slot.words[w].store(word, std::memory_order_relaxed);
    }
}

inline FrameView ReadFrameView(const FrameSlot &slot)
{
    FrameView v;
    v.count = slot.count.load(std::memory_order_relaxed);
    v.rate = slot.rate.load(std::memory_order_relaxed);
    v.start = slot.start.load(std::memory_order_relaxed);
    v.serial = slot.serial.load(std::memory_order_relaxed);
    return v;
}

// A slot may change under a reader all the time (a writer that never pauses, a faulty one): a
// reader tries this often per call, and then keeps what it read last, so that such a slot costs
// it a bounded share of a core.
inline constexpr int ReadTries = 3;
// The points are copied in pieces of this many words, the sequence count looked at after each:
// a try whose slot changed stops at once, not after copying up to 720 KB for nothing.
inline constexpr size_t WordsPerPiece = 2048;

// Copies the frame's points; false as soon as the slot's sequence count is no longer `before`.
inline bool ReadPoints(const FrameSlot &slot, int32_t count, FramePoint *points,
                       const std::atomic<uint32_t> &sequence, uint32_t before)
{
    auto *bytes = reinterpret_cast<unsigned char *>(points);
    const size_t size = size_t(count) * sizeof(FramePoint);
    for (size_t at = 0, w = 0; at < size; at += 8, ++w) {
        if (w % WordsPerPiece == WordsPerPiece - 1) {
            std::atomic_thread_fence(std::memory_order_acquire);
            if (sequence.load(std::memory_order_relaxed) != before)
                return false;
        }
        const uint64_t word = slot.words[w].load(std::memory_order_relaxed);
        std::memcpy(bytes + at, &word, std::min<size_t>(8, size - at));
    }
    return true;
}

// Copies one slot into view, and into the scratch buffers the points of each frame whose serial
// differs from the one the caller holds (*copied[k] says which). The caller keeps the scratch
// only when this returns true: false means the slot kept changing during the tries, and the
// caller's view stays as it was (it tries again on its next round).
inline bool ReadCard(const CardSlot &slot, CardView &view, const uint32_t knownSerials[2],
                     FramePoint *scratch[2], bool copied[2])
{
    // A writer mid-update holds the slot for microseconds; waiting a little for it costs the
    // reader alone.
    for (int attempt = 0; attempt < ReadTries; ++attempt) {
        const uint32_t before = slot.sequence.load(std::memory_order_acquire);
        if (before & 1u) {
            std::this_thread::yield();
            continue;
        }
        CardView v;
        v.state = slot.state.load(std::memory_order_relaxed);
        v.opens = slot.opens.load(std::memory_order_relaxed);
        v.ownerPid = slot.ownerPid.load(std::memory_order_relaxed);
        v.framesAccepted = slot.framesAccepted.load(std::memory_order_relaxed);
        v.lastNewFrame = slot.lastNewFrame.load(std::memory_order_relaxed);
        v.waitingFull = slot.waitingFull.load(std::memory_order_relaxed) != 0;
        const int d = slot.drawingIndex.load(std::memory_order_relaxed) & 1;
        const FrameSlot *frames[2] = {&slot.frames[d], &slot.frames[1 - d]};
        FrameView f[2] = {ReadFrameView(*frames[0]), ReadFrameView(*frames[1])};
        bool whole = true;
        for (int k = 0; k < 2 && whole; ++k) {
            copied[k] = f[k].serial != knownSerials[k] && f[k].count > 0
                && f[k].count <= PELOX_MAX_POINTS;
            if (copied[k])
                whole = ReadPoints(*frames[k], f[k].count, scratch[k], slot.sequence, before);
        }
        std::atomic_thread_fence(std::memory_order_acquire);
        if (!whole || slot.sequence.load(std::memory_order_relaxed) != before)
            continue;
        v.drawing = f[0];
        v.waiting = f[1];
        view = v;
        return true;
    }
    return false;
}

} // namespace PeloxShm
