#include "SharedCards.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

SharedCards::SharedCards(std::string name)
    : name(std::move(name))
    , cards(PeloxShm::Cards)
{
    for (Card &c : cards)
        c.points.resize(PELOX_MAX_POINTS);
}

SharedCards::~SharedCards()
{
    if (block)
        munmap(const_cast<PeloxShm::Block *>(block), sizeof(PeloxShm::Block));
}

void SharedCards::tryMap()
{
    const int fd = shm_open(name.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return;
    struct stat info
    {
    };
    void *memory = MAP_FAILED;
    if (fstat(fd, &info) == 0 && size_t(info.st_size) >= sizeof(PeloxShm::Block))
        memory = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ, MAP_SHARED, fd, 0);
    close(fd);
    if (memory == MAP_FAILED)
        return;
    const auto *mapped = static_cast<const PeloxShm::Block *>(memory);
    if (mapped->magic != PeloxShm::Magic || mapped->version != PeloxShm::Version) {
        munmap(memory, sizeof(PeloxShm::Block));
        return;
    }
    block = mapped;
}

void SharedCards::refresh()
{
    if (!block)
        tryMap();
    if (!block)
        return;
    for (int i = 0; i < PeloxShm::Cards; ++i) {
        Card &c = cards[size_t(i)];
        bool copied = false;
        PeloxShm::CardView view;
        if (PeloxShm::ReadCard(block->cards[i], view, c.points.data(), c.view.frameSerial,
                               &copied)) {
            c.view = view;
            c.newFrame = copied;
        } else {
            c.newFrame = false;
        }
    }
}

bool SharedCards::writerAlive() const
{
    return block && block->writerPid > 0 && (kill(block->writerPid, 0) == 0 || errno == EPERM);
}
