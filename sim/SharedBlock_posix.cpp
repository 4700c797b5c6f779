#include "SharedBlock.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int AttachTries = 1000; // 1 ms apart: a block being made or removed takes microseconds
// A block still without size or header after this many tries was left so by a maker that ended
// or stalled between its create and its header: ours, and free, it is made anew.
constexpr int UnfinishedTries = 100;

// True while the name names the file open on fd: the last program to end removes the name, and
// a newer block may stand under it since.
bool nameNames(const std::string &name, int fd)
{
    const int named = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (named < 0)
        return false;
    struct stat a = {};
    struct stat b = {};
    const bool same = fstat(named, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
    close(named);
    return same;
}

enum class Attach { Done, Again, Unfinished, Refused };

// A block of our own, just made: its size, then its header, the magic last (readers wait for it).
Attach makeBlock(int fd, void *&memory, std::string &why)
{
    if (fchmod(fd, 0600) != 0 || ftruncate(fd, sizeof(PeloxShm::Block)) != 0) {
        why = std::string("it cannot be made: ") + std::strerror(errno);
        return Attach::Refused;
    }
    memory = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        why = std::string("it cannot be mapped: ") + std::strerror(errno);
        return Attach::Refused;
    }
    auto *block = static_cast<PeloxShm::Block *>(memory);
    block->version.store(PeloxShm::Version, std::memory_order_relaxed);
    block->magic.store(PeloxShm::Magic, std::memory_order_release);
    return Attach::Done;
}

// The block under the name, used only when it is ours, whole and of this layout; one that is
// not is neither resized nor written.
Attach checkBlock(int fd, void *&memory, std::string &why)
{
    struct stat info
    {
    };
    if (fstat(fd, &info) != 0) {
        why = std::string("it cannot be read: ") + std::strerror(errno);
        return Attach::Refused;
    }
    why = PeloxShm::Refusal(info);
    if (!why.empty())
        return Attach::Refused;
    if (PeloxShm::Unfinished(info)) {
        why = "its maker left it unfinished (0 bytes)";
        return Attach::Unfinished;
    }
    memory = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        why = std::string("it cannot be mapped: ") + std::strerror(errno);
        return Attach::Refused;
    }
    const auto &block = *static_cast<const PeloxShm::Block *>(memory);
    if (PeloxShm::Unfinished(block)) {
        why = "its maker left it unfinished (no header)";
        return Attach::Unfinished;
    }
    why = PeloxShm::Refusal(block);
    return why.empty() ? Attach::Done : Attach::Refused;
}

// One try: a new block, or the one under the name. It is ours once we hold byte 0 and the name
// still names it after that: the last program may have removed it in between.
Attach attachOnce(const std::string &blockName, PeloxShm::Block *&block, int &blockFd,
                  std::string &why)
{
    const char *name = blockName.c_str();
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = shm_open(name, O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0) {
        const int error = errno;
        why = error == ELOOP ? std::string("it is a symbolic link")
                             : std::string("it cannot be opened: ") + std::strerror(error);
        return error == ENOENT ? Attach::Again : Attach::Refused; // gone meanwhile: make it anew
    }
    void *memory = MAP_FAILED;
    Attach result = made ? makeBlock(fd, memory, why) : checkBlock(fd, memory, why);
    if (result == Attach::Done && PeloxShm::LockByte(fd, 0, F_RDLCK) && nameNames(blockName, fd)) {
        block = static_cast<PeloxShm::Block *>(memory);
        blockFd = fd;
        return result;
    }
    if (result == Attach::Done) {
        why = "the program that made it is removing it";
        result = Attach::Again;
    } else if (made) {
        shm_unlink(name); // our own, left half-made
    }
    if (memory != MAP_FAILED)
        munmap(memory, sizeof(PeloxShm::Block));
    close(fd);
    return result;
}

// Removes the unfinished block under the name when it is one we made (owner and mode as we make
// them) and no process holds a lock on any byte of it: its maker is gone. The whole block is
// write-locked meanwhile, so a maker that still lives and locks it keeps it.
bool removeUnfinished(const std::string &blockName)
{
    const int fd = shm_open(blockName.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    struct flock whole = PeloxShm::ByteRange(0, F_WRLCK);
    whole.l_len = 0; // to the end of the file and beyond
    const bool removed = fstat(fd, &info) == 0 && PeloxShm::Refusal(info).empty()
        && (info.st_mode & 07777) == 0600 && fcntl(fd, F_OFD_SETLK, &whole) == 0
        && nameNames(blockName, fd) && shm_unlink(blockName.c_str()) == 0;
    close(fd);
    return removed;
}

} // namespace

SharedBlock::SharedBlock(std::string blockName)
    : name(std::move(blockName))
{
    if (name == "off")
        return;
    std::string why;
    int unfinished = 0; // tries that found the block unfinished
    for (int attempt = 0; attempt < AttachTries; ++attempt) {
        Attach result = attachOnce(name, block, fd, why);
        if (result == Attach::Done)
            return;
        if (result == Attach::Unfinished && ++unfinished == UnfinishedTries) {
            if (!removeUnfinished(name))
                break;
            std::fprintf(stderr,
                         "libpelox (simulated): the shared block %s: %s; removed and made "
                         "anew\n",
                         name.c_str(), why.c_str());
            result = Attach::Again;
        }
        if (result == Attach::Refused)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(stderr,
                 "libpelox (simulated): not using the shared block %s: %s; the cards run "
                 "without a preview, and other programs are not kept from them\n",
                 name.c_str(), why.c_str());
}

// The block goes when no other process uses it any more, so that no stale block outlives the
// last program; only while byte 0 is ours alone, so that a program opening the name meanwhile
// either keeps the block or finds the name gone after its own lock. One left by a killed program
// is still read as stale. The mapping and the locks stay until the process is gone: another
// thread may still be publishing.
SharedBlock::~SharedBlock()
{
    if (block && PeloxShm::LockByte(fd, 0, F_WRLCK) && nameNames(name, fd))
        shm_unlink(name.c_str());
}

PeloxShm::CardSlot *SharedBlock::slot(int32_t n) const
{
    return block && n >= 1 && n <= PeloxShm::Cards ? &block->cards[n - 1] : nullptr;
}

bool SharedBlock::claim(int32_t n)
{
    return !block || PeloxShm::LockByte(fd, n, F_WRLCK);
}

void SharedBlock::release(int32_t n)
{
    if (block)
        PeloxShm::LockByte(fd, n, F_UNLCK);
}
