#include "SharedCards.h"

#include "MonotonicClock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int64_t RemapAfterNs = 500000000; // how often a stale or missing block is looked for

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

void SharedCards::unmap()
{
    if (block)
        munmap(const_cast<PeloxShm::Block *>(block), sizeof(PeloxShm::Block));
    if (fd >= 0)
        close(fd);
    block = nullptr;
    fd = -1;
}

void SharedCards::tryMap()
{
    const int f = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (f < 0)
        return;
    struct stat info
    {
    };
    void *memory = MAP_FAILED;
    if (fstat(f, &info) == 0 && size_t(info.st_size) == sizeof(PeloxShm::Block))
        memory = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ, MAP_SHARED, f, 0);
    if (memory == MAP_FAILED) {
        close(f);
        return;
    }
    const auto *mapped = static_cast<const PeloxShm::Block *>(memory);
    if (mapped->magic != PeloxShm::Magic || mapped->version != PeloxShm::Version) {
        munmap(memory, sizeof(PeloxShm::Block));
        close(f);
        return;
    }
    block = mapped;
    fd = f; // kept: the card locks are read through it
}

// The locks of this very process do not show to it (a benchmark or test that reads its own
// cards): the slot's owner says so instead.
bool SharedCards::programRunning() const
{
    if (!block)
        return false;
    if (PeloxShm::LockHolder(fd, 0) != 0)
        return true;
    for (const Card &c : cards) {
        if (c.holder == int(getpid()))
            return true;
    }
    return false;
}

int SharedCards::holderOf(int n) const
{
    if (!block)
        return 0;
    if (const int holder = PeloxShm::LockHolder(fd, n))
        return holder;
    const int owner = block->cards[n - 1].ownerPid.load(std::memory_order_relaxed);
    return owner == int(getpid()) ? owner : 0;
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
    for (int i = 0; i < PeloxShm::Cards; ++i) {
        Card &c = cards[size_t(i)];
        const int holder = holderOf(i + 1);
        const uint32_t known[2] = {c.frames[0].view.serial, c.frames[1].view.serial};
        FramePoint *into[2] = {scratch[0].data(), scratch[1].data()};
        bool copied[2] = {false, false};
        PeloxShm::CardView view;
        c.opened = false;
        if (holder == 0) {
            c.holder = 0;
            continue; // its program has ended: shown closed
        }
        if (!PeloxShm::ReadCard(block->cards[i], view, known, into, copied))
            continue;
        c.opened = holder != c.holder || view.opens != c.view.opens;
        c.holder = holder;
        c.view = view;
        const PeloxShm::FrameView frames[2] = {view.drawing, view.waiting};
        for (int k = 0; k < 2; ++k) {
            if (copied[k])
                std::swap(c.frames[k].points, scratch[k]);
            c.frames[k].view = frames[k];
        }
    }
}
