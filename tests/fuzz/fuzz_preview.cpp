// A seeded mutation run over the simulated cards' shared block as the preview reads it: the
// program holds two cards of a block of its own, then each round writes edge values into the
// fields of the cards' slots (counts, rates, times, serials, the frame index, the sequence) and
// lets the preview's window read and draw them. The preview must neither crash nor, under the
// sanitizers, read outside a frame's points or compute what the language leaves undefined; a
// frame it takes has 1 to 20001 points.
//   fuzz_preview SEED ROUNDS

#include "Mutator.h"
#include "PeloxSim.h"
#include "PreviewWindow.h"
#include "SharedCards.h"
#include "TaggedFrame.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// One field of a slot, given an edge value, inside the slot's sequence as a writer does it, or
// now and then outside it (a writer that ended mid-update).
void mutateSlot(PeloxShm::CardSlot &slot, Mutator &m, int64_t now)
{
    const bool asWriter = !m.oneIn(8);
    const uint32_t writing = slot.sequence.load() | 1u; // odd while the fields change
    if (asWriter)
        slot.sequence.store(writing);
    PeloxShm::FrameSlot &frame = slot.frames[m.below(2)];
    switch (m.below(12)) {
    case 0:
        frame.count.store(m.int32());
        break;
    case 1:
        frame.rate.store(m.int32());
        break;
    case 2:
        frame.start.store(m.time(now));
        break;
    case 3:
        frame.serial.fetch_add(uint32_t(1 + m.below(3)));
        break;
    case 4:
        slot.drawingIndex.store(m.int32());
        break;
    case 5:
        slot.waitingFull.store(m.int32());
        break;
    case 6:
        slot.state.store(m.oneIn(2) ? int32_t(m.below(4)) : m.int32());
        break;
    case 7:
        slot.opens.store(m.int32());
        break;
    case 8:
        slot.ownerPid.store(m.int32());
        break;
    case 9:
        slot.framesAccepted.store(m.oneIn(2) ? m.time(now) : int64_t(m.int32()));
        break;
    case 10:
        slot.lastNewFrame.store(m.time(now));
        break;
    default:
        slot.sequence.store(uint32_t(m.int32()));
        break;
    }
    if (asWriter)
        slot.sequence.store(writing + 1);
}

// What the preview kept of each card is within its points.
bool cardsSound(const SharedCards &cards)
{
    for (int n = 1; n <= PeloxShm::Cards; ++n) {
        for (const SharedCards::Frame &f : cards.card(n).frames) {
            if (f.view.count < 0 || size_t(f.view.count) > f.points.size())
                return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "Aufruf: fuzz_preview SEED ROUNDS\n");
        return 2;
    }
    const uint64_t seed = std::strtoull(argv[1], nullptr, 10);
    const long rounds = std::strtol(argv[2], nullptr, 10);
    const std::string name = "/pelox-fuzz-preview-" + std::to_string(getpid());
    setenv("PELOX_SIM_SHM", name.c_str(), 1);
    setenv("PELOX_SIM_CARDS", "2", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);

    int32_t handles[2] = {Pelox_OpenDevice(1, 0), Pelox_OpenDevice(2, 0)};
    for (int32_t handle : handles) {
        const auto frame = TaggedFrame(uint16_t(handle));
        Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()), 1000, 0, 0);
    }
    const int fd = shm_open(name.c_str(), O_RDWR | O_CLOEXEC, 0);
    void *memory = fd < 0
        ? MAP_FAILED
        : mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        std::fprintf(stderr, "fuzz_preview: the block %s cannot be mapped\n", name.c_str());
        shm_unlink(name.c_str());
        return 2;
    }
    close(fd);
    auto *block = static_cast<PeloxShm::Block *>(memory);

    Mutator m(seed);
    PreviewWindow window;
    window.resize(PreviewWindow::DefaultSize);
    SharedCards reader(name);
    int status = 0;
    for (long round = 0; round < rounds && status == 0; ++round) {
        for (uint64_t k = 1 + m.below(4); k > 0; --k)
            mutateSlot(block->cards[m.below(2)], m, PeloxSim_Now());
        window.step();
        reader.refresh();
        if (!cardsSound(reader)) {
            std::fprintf(stderr,
                         "fuzz_preview: seed %llu, round %ld: a frame beyond its points "
                         "was kept\n",
                         (unsigned long long)seed, round);
            status = 1;
        }
        // Now and then the cards publish afresh, as their program would.
        if (m.oneIn(16)) {
            const int32_t handle = handles[m.below(2)];
            const auto frame = TaggedFrame(uint16_t(1 + m.below(300)));
            Pelox_StopFrame(handle);
            Pelox_SendFrame(handle, frame.data(), int32_t(frame.size()),
                            int32_t(1 + m.below(100000)), 0, 0);
        }
    }
    for (int32_t handle : handles)
        Pelox_CloseDevice(handle);
    munmap(memory, sizeof(PeloxShm::Block));
    shm_unlink(name.c_str());
    if (status == 0)
        std::printf("fuzz_preview: seed %llu, %ld rounds\n", (unsigned long long)seed, rounds);
    return status;
}
