#include "SharedCards.h"

#include "MonotonicClock.h"
#include "PeloxSim.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#if !defined(_WIN32) // Windows maps the block in SharedCards_win.cpp
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

constexpr int64_t RemapAfterNs = 500000000; // how often a stale or missing block is looked for
// Refreshes a slot that keeps changing under the reader rests at most: at 30 a second, 0.27 s.
constexpr int MaxRest = 8;
// The times a card writes lie within these spans of now, by the same clock: a waiting frame
// starts at most one frame ahead (20001 points at 1 point/s: 5.6 h), and a frame drawn again
// and again keeps the start of its first pass. Within them every difference of two times, and
// the points drawn in it, fit an int64_t and a double many times over.
constexpr int64_t AheadNs = int64_t(24) * 3600 * 1000000000;
constexpr int64_t BackNs = int64_t(366) * 24 * 3600 * 1000000000;

bool timeNear(int64_t t, int64_t now)
{
    return t >= now - BackNs && t <= now + AheadNs;
}

// A frame as the card writes one: 1..20001 points, a rate the card accepts, a start near now.
bool frameSound(const PeloxShm::FrameView &f, int64_t now)
{
    return f.count >= 1 && f.count <= PELOX_MAX_POINTS && f.rate >= 1
        && f.rate <= PELOX_SIM_MAX_RATE && timeNear(f.start, now);
}

#if !defined(_WIN32)
// The block open on f, mapped when it is ours, whole and of this layout; null otherwise, with why
// when it is not ours. One still being made is looked at again on a later round, silently.
const PeloxShm::Block *mapIfOurs(int f, std::string &why)
{
    struct stat info
    {
    };
    if (fstat(f, &info) != 0) {
        why = std::string("it cannot be read: ") + std::strerror(errno);
        return nullptr;
    }
    why = PeloxShm::Refusal(info);
    if (!why.empty() || PeloxShm::Unfinished(info))
        return nullptr;
    void *memory = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ, MAP_SHARED, f, 0);
    if (memory == MAP_FAILED) {
        why = std::string("it cannot be mapped: ") + std::strerror(errno);
        return nullptr;
    }
    const auto *mapped = static_cast<const PeloxShm::Block *>(memory);
    const bool unfinished = PeloxShm::Unfinished(*mapped);
    if (!unfinished)
        why = PeloxShm::Refusal(*mapped);
    if (unfinished || !why.empty()) {
        munmap(memory, sizeof(PeloxShm::Block));
        return nullptr;
    }
    return mapped;
}
#endif

} // namespace

SharedCards::SharedCards(std::string name)
    : name(std::move(name))
    , cards(PeloxShm::Cards)
{
    for (Card &c : cards) {
        c.frames[0].points.resize(PELOX_MAX_POINTS);
        c.frames[1].points.resize(PELOX_MAX_POINTS);
    }
    scratch[0].resize(PELOX_MAX_POINTS);
    scratch[1].resize(PELOX_MAX_POINTS);
}

SharedCards::~SharedCards()
{
    unmap();
}

#if !defined(_WIN32)
// Every card is forgotten with its block: the serials of a new block start again, and a frame
// kept by its serial could otherwise be one of the previous run.
void SharedCards::unmap()
{
    if (block)
        munmap(const_cast<PeloxShm::Block *>(block), sizeof(PeloxShm::Block));
    if (fd >= 0)
        close(fd);
    block = nullptr;
    fd = -1;
    for (Card &c : cards) {
        c.view = PeloxShm::CardView();
        c.frames[0].view = c.frames[1].view = PeloxShm::FrameView();
        c.holder = 0;
        c.opened = false;
        c.rest = c.restAfterFailure = 0;
    }
}
#endif

void SharedCards::refuse(const std::string &why)
{
    if (why != refusal)
        std::fprintf(stderr, "pelox-vorschau: the shared block %s is not shown: %s\n", name.c_str(),
                     why.c_str());
    refusal = why;
}

#if !defined(_WIN32)
void SharedCards::tryMap()
{
    // Never blocks: another user may plant a FIFO under the name (the folder is everyone's), and
    // a FIFO's open waits for a writer. A link is not followed; the type is checked before use.
    const int f = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (f < 0) {
        if (errno == ENOENT)
            refusal.clear(); // none there: a refused block that comes again is said again
        else if (errno == ELOOP)
            refuse("it is a symbolic link");
        else
            refuse(std::string("it cannot be opened: ") + std::strerror(errno));
        return;
    }
    std::string why;
    block = mapIfOurs(f, why);
    if (!block) {
        if (!why.empty())
            refuse(why);
        close(f);
        return;
    }
    refusal.clear();
    fd = f; // kept: the card locks are read through it
}
#endif

bool SharedCards::programRunning() const
{
    return block && PeloxShm::IsLocked(fd, 0);
}

void SharedCards::refresh()
{
    // A block that no program holds may be replaced by a new one under the same name.
    const int64_t now = MonotonicNs();
    if ((!block || !programRunning()) && now - lastMapTry >= RemapAfterNs) {
        lastMapTry = now;
        unmap();
        tryMap();
    }
    if (!block)
        return;
    for (int n = 1; n <= PeloxShm::Cards; ++n)
        refreshCard(n, now);
}

bool SharedCards::readCard(int n, const uint32_t known[2], PeloxShm::CardView &view, bool copied[2])
{
    FramePoint *into[2] = {scratch[0].data(), scratch[1].data()};
    return PeloxShm::ReadCard(block->cards[n - 1], view, known, into, copied);
}

// The lock on byte n says whether the card's process lives; the slot says which process it is.
void SharedCards::refreshCard(int n, int64_t now)
{
    Card &c = cards[size_t(n - 1)];
    c.opened = false;
    if (!PeloxShm::IsLocked(fd, n)) {
        c.holder = 0; // its program has ended: shown closed
        return;
    }
    if (c.rest > 0) {
        --c.rest;
        return;
    }
    const uint32_t known[2] = {c.frames[0].view.serial, c.frames[1].view.serial};
    const uint32_t none[2] = {0, 0};
    PeloxShm::CardView view;
    bool copied[2] = {false, false};
    const bool read = readCard(n, known, view, copied);
    const bool opened = read && (view.ownerPid != c.holder || view.opens != c.view.opens);
    // A card opened again starts afresh: no frame is kept for a serial seen before.
    if (!read || (opened && (known[0] || known[1]) && !readCard(n, none, view, copied))) {
        c.restAfterFailure = std::min(std::max(1, 2 * c.restAfterFailure), MaxRest);
        c.rest = c.restAfterFailure;
        return;
    }
    c.restAfterFailure = 0;
    c.opened = opened;
    c.holder = view.ownerPid;
    if (view.lastNewFrame != -1 && !timeNear(view.lastNewFrame, now))
        view.lastNewFrame = -1;
    view.framesAccepted = std::max<int64_t>(0, view.framesAccepted);
    PeloxShm::FrameView *frames[2] = {&view.drawing, &view.waiting};
    for (int k = 0; k < 2; ++k) {
        Frame &frame = c.frames[k];
        const bool sound = frameSound(*frames[k], now);
        frame.readable = sound || frames[k]->count == 0; // 0 points: no frame sent yet
        // Serial 0 for a frame not taken, so that it is copied again once it reads sound.
        if (!sound)
            *frames[k] = PeloxShm::FrameView();
        else if (copied[k])
            std::swap(frame.points, scratch[k]);
        frame.view = *frames[k];
    }
    c.view = view;
}
