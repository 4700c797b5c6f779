// The simulated card library: every entry point of the card interface, over SimCard, plus the
// PeloxSim_ counters and clock. One mutex guards all state, so calls may come from any thread.
// Nothing runs in the background and nothing is printed on standard output.

#include "PeloxSim.h"
#include "PeloxShm.h"
#include "SimCard.h"

#include "MonotonicClock.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int32_t DefaultCards = 2;
constexpr int32_t DefaultVersion = 210;
constexpr int32_t MaxSimulatedCards = 256; // numbers above this report but cannot be opened
constexpr int32_t FirstHandle = 0x5100;

struct Library
{
    bool configured = false;
    int32_t cardCount = DefaultCards;
    int16_t version = DefaultVersion;
    std::vector<SimCard> cards; // card n is cards[n - 1]
    int32_t nextHandle = FirstHandle;
    bool manualClock = false;
    int64_t manualNow = 0;
    std::FILE *log = nullptr; // PELOX_SIM_LOG: one line per open, frame taken, stop and close
    PeloxShm::Block *shared = nullptr; // what the cards draw, for a preview; null when unavailable
    int sharedFd = -1; // kept open: the card locks live on it
    std::string sharedName;
    bool sharedTried = false;
    std::map<int32_t, int32_t> handleOwners; // every handle given out, to its card number
};

std::mutex libraryMutex;

Library &library()
{
    static Library lib;
    return lib;
}

// An unset variable gives the default silently; one that is not a whole number in range says so
// once on standard error and gives the default too.
int32_t readSetting(const char *name, int32_t defaultValue, long minimum, long maximum)
{
    const char *text = std::getenv(name);
    if (!text)
        return defaultValue;
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || errno == ERANGE || value < minimum || value > maximum) {
        std::fprintf(stderr, "libpelox (simulated): %s=\"%s\" is not usable, using %d\n", name,
                     text, defaultValue);
        return defaultValue;
    }
    return static_cast<int32_t>(value);
}

#if !defined(_WIN32)
constexpr int AttachTries = 1000; // 1 ms apart: a block being made or removed takes microseconds

// A lock on one byte of the block: byte 0 read-locked by every process that uses it, byte n
// write-locked by the process that has card n open. Open-file-description locks: they belong to
// this process's one open of the block, so no close() of another descriptor of it drops them.
bool lockByte(int fd, off_t at, short type)
{
    struct flock lock
    {
    };
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = at;
    lock.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// True while the name names the file open on fd: the last program to end removes the name, and
// a newer block may stand under it since.
bool nameNames(const std::string &name, int fd)
{
    const int named = shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (named < 0)
        return false;
    struct stat a = {};
    struct stat b = {};
    const bool same = fstat(named, &a) == 0 && fstat(fd, &b) == 0 && a.st_dev == b.st_dev
        && a.st_ino == b.st_ino;
    close(named);
    return same;
}

enum class Attach { Done, Again, Refused };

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
        return Attach::Again;
    }
    memory = mmap(nullptr, sizeof(PeloxShm::Block), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (memory == MAP_FAILED) {
        why = std::string("it cannot be mapped: ") + std::strerror(errno);
        return Attach::Refused;
    }
    const auto &block = *static_cast<const PeloxShm::Block *>(memory);
    if (PeloxShm::Unfinished(block)) {
        why = "its maker left it unfinished (no header)";
        return Attach::Again;
    }
    why = PeloxShm::Refusal(block);
    return why.empty() ? Attach::Done : Attach::Refused;
}

// One try: a new block, or the one under the name. It is ours once we hold byte 0 and the name
// still names it after that: the last program may have removed it in between.
Attach attachOnce(Library &lib, std::string &why)
{
    const char *name = lib.sharedName.c_str();
    int fd = shm_open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool made = fd >= 0;
    if (!made && errno == EEXIST)
        fd = shm_open(name, O_RDWR | O_CLOEXEC, 0);
    if (fd < 0) {
        const int error = errno;
        why = std::string("it cannot be opened: ") + std::strerror(error);
        return error == ENOENT ? Attach::Again : Attach::Refused; // gone meanwhile: make it anew
    }
    void *memory = MAP_FAILED;
    Attach result = made ? makeBlock(fd, memory, why) : checkBlock(fd, memory, why);
    if (result == Attach::Done && lockByte(fd, 0, F_RDLCK) && nameNames(lib.sharedName, fd)) {
        lib.shared = static_cast<PeloxShm::Block *>(memory);
        lib.sharedFd = fd;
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
#endif

// Maps the shared block once per process, or says once why not. Without it the cards work the
// same, unseen, and a card is not kept from other processes.
void mapSharedBlock(Library &lib)
{
    lib.sharedName = PeloxShm::DefaultName();
    if (lib.sharedName == "off")
        return;
#if !defined(_WIN32)
    std::string why;
    for (int attempt = 0; attempt < AttachTries; ++attempt) {
        const Attach result = attachOnce(lib, why);
        if (result == Attach::Done)
            return;
        if (result == Attach::Refused)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::fprintf(stderr,
                 "libpelox (simulated): not using the shared block %s: %s; the cards run "
                 "without a preview, and other programs are not kept from them\n",
                 lib.sharedName.c_str(), why.c_str());
#endif
}

// Card n for this process alone; false when another process has it open.
bool claimCard(Library &lib, int32_t n)
{
#if !defined(_WIN32)
    if (lib.shared)
        return lockByte(lib.sharedFd, n, F_WRLCK);
#endif
    (void)lib;
    (void)n;
    return true;
}

void releaseCard(Library &lib, int32_t n)
{
#if !defined(_WIN32)
    if (lib.shared)
        lockByte(lib.sharedFd, n, F_UNLCK);
#endif
    (void)lib;
    (void)n;
}

// At the end of the process the block goes when no other process uses it any more, so that no
// stale block outlives the last program; only while byte 0 is ours alone, so that a program
// opening the name meanwhile either keeps the block or finds the name gone after its own lock.
// One left by a killed program is still read as stale.
struct SharedBlockRemover
{
    Library &lib;
    ~SharedBlockRemover()
    {
#if !defined(_WIN32)
        if (lib.shared && lockByte(lib.sharedFd, 0, F_WRLCK)
            && nameNames(lib.sharedName, lib.sharedFd))
            shm_unlink(lib.sharedName.c_str());
#endif
    }
};

Library &configured()
{
    Library &lib = library();
    if (lib.configured)
        return lib;
    lib.cardCount
        = readSetting("PELOX_SIM_CARDS", DefaultCards, std::numeric_limits<int32_t>::min(),
                      std::numeric_limits<int32_t>::max());
    lib.version = static_cast<int16_t>(readSetting("PELOX_SIM_VERSION", DefaultVersion,
                                                   std::numeric_limits<int16_t>::min(),
                                                   std::numeric_limits<int16_t>::max()));
    const int32_t slots = lib.cardCount < 0 ? 0 : std::min(lib.cardCount, MaxSimulatedCards);
    lib.cards.assign(size_t(slots), SimCard());
    const char *logPath = std::getenv("PELOX_SIM_LOG");
    if (logPath && !lib.log)
        lib.log = std::fopen(logPath, "a");
    if (!lib.sharedTried) {
        mapSharedBlock(lib);
        lib.sharedTried = true;
        static SharedBlockRemover remover {lib};
    }
    for (int n = 1; lib.shared && n <= PeloxShm::Cards && n <= int(lib.cards.size()); ++n)
        lib.cards[size_t(n - 1)].publishTo(&lib.shared->cards[n - 1], int32_t(getpid()));
    lib.configured = true;
    return lib;
}

void logLine(const Library &lib, const char *what, int32_t card, int32_t handle)
{
    if (!lib.log)
        return;
    std::fprintf(lib.log, "%s card %d handle %d\n", what, card, handle);
    std::fflush(lib.log);
}

int64_t now(const Library &lib)
{
    if (lib.manualClock)
        return lib.manualNow;
    return MonotonicNs();
}

SimCard *cardByNumber(Library &lib, int32_t card)
{
    if (card < 1 || card > int32_t(lib.cards.size()))
        return nullptr;
    return &lib.cards[size_t(card - 1)];
}

int32_t numberOf(const Library &lib, const SimCard *card)
{
    return int32_t(card - lib.cards.data()) + 1;
}

// The open card with this handle; nullptr otherwise. A handle the card had before it was closed
// is counted against that card, so that a test sees a call after close.
SimCard *openCardByHandle(Library &lib, int32_t handle)
{
    if (handle == 0)
        return nullptr;
    for (SimCard &card : lib.cards) {
        if (card.currentHandle() == handle)
            return &card;
    }
    const auto owner = lib.handleOwners.find(handle);
    if (owner != lib.handleOwners.end()) {
        if (SimCard *card = cardByNumber(lib, owner->second))
            card->countBadHandle();
    }
    return nullptr;
}

} // namespace

extern "C" {

int16_t PELOX_CALL Pelox_GetApiVersion(void)
{
    std::lock_guard lock(libraryMutex);
    return configured().version;
}

int32_t PELOX_CALL Pelox_GetPhysicalDevices(void)
{
    std::lock_guard lock(libraryMutex);
    return configured().cardCount;
}

int32_t PELOX_CALL Pelox_OpenDevice(int32_t cardNumber, int32_t reserved)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = cardByNumber(lib, cardNumber);
    // A card another program has open cannot be opened here, as with a real card.
    if (!card || card->isOpen() || reserved != 0 || !claimCard(lib, cardNumber))
        return 0;
    card->open(lib.nextHandle++, now(lib));
    lib.handleOwners[card->currentHandle()] = cardNumber;
    logLine(lib, "open", cardNumber, card->currentHandle());
    return card->currentHandle();
}

int32_t PELOX_CALL Pelox_StopFrame(int32_t handle)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = openCardByHandle(lib, handle);
    if (!card)
        return PELOX_ERR_HANDLE;
    card->stop(now(lib));
    logLine(lib, "stop", numberOf(lib, card), handle);
    return 0;
}

int32_t PELOX_CALL Pelox_CloseDevice(int32_t handle)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = openCardByHandle(lib, handle);
    if (!card)
        return PELOX_ERR_HANDLE;
    card->close(now(lib));
    const int32_t cardNumber = numberOf(lib, card);
    releaseCard(lib, cardNumber);
    logLine(lib, "close", cardNumber, handle);
    return 0;
}

int32_t PELOX_CALL Pelox_WaitForBuffer(int32_t handle, int32_t reserved, int32_t *buffer2,
                                       int16_t *buffer)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = openCardByHandle(lib, handle);
    if (!card)
        return PELOX_ERR_HANDLE;
    if (!buffer || !buffer2)
        return PELOX_ERR_POINTER;
    if (reserved != 0)
        return PELOX_ERR_RESERVED;
    card->waitForBuffer(now(lib), buffer, buffer2);
    return 0;
}

int32_t PELOX_CALL Pelox_SendFrame(int32_t handle, const FramePoint *points, int32_t count,
                                   int32_t scanRate, int32_t reserved1, int32_t reserved2)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = openCardByHandle(lib, handle);
    if (!card)
        return PELOX_ERR_HANDLE;
    int32_t error = 0;
    if (!points)
        error = PELOX_ERR_POINTER;
    else if (count < 1 || count > PELOX_MAX_POINTS)
        error = PELOX_ERR_COUNT;
    else if (scanRate < 1 || scanRate > PELOX_SIM_MAX_RATE)
        error = PELOX_ERR_RATE;
    else if (reserved1 != 0 || reserved2 != 0)
        error = PELOX_ERR_RESERVED;
    if (error != 0) {
        card->countInvalidFrame();
        return error;
    }
    const int32_t result = card->sendFrame(now(lib), points, count, scanRate);
    if (result == 0)
        logLine(lib, "send", numberOf(lib, card), handle);
    return result;
}

int32_t PeloxSim_GetCardStats(int32_t cardNumber, PeloxSimCardStats *stats)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = cardByNumber(lib, cardNumber);
    if (!card || !stats)
        return -1;
    *stats = card->statsAt(now(lib));
    return 0;
}

int32_t PeloxSim_GetLastFrame(int32_t cardNumber, FramePoint *points, int32_t max)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = cardByNumber(lib, cardNumber);
    if (!card || !points || max < 0)
        return -1;
    const auto &frame = card->lastFrame();
    const int32_t n = std::min<int32_t>(max, int32_t(frame.size()));
    if (n > 0)
        std::memcpy(points, frame.data(), size_t(n) * sizeof(FramePoint));
    return n;
}

int32_t PeloxSim_TakeHandoverLatencies(int32_t cardNumber, int64_t *latenciesNs, int32_t max)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = configured();
    SimCard *card = cardByNumber(lib, cardNumber);
    if (!card || !latenciesNs || max < 0)
        return -1;
    return card->takeLatencies(latenciesNs, max);
}

int64_t PeloxSim_Now(void)
{
    std::lock_guard lock(libraryMutex);
    return now(library());
}

void PeloxSim_UseManualClock(int32_t on)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = library();
    if (on && !lib.manualClock)
        lib.manualNow = now(lib);
    lib.manualClock = on != 0;
}

void PeloxSim_AdvanceClock(int64_t ns)
{
    std::lock_guard lock(libraryMutex);
    library().manualNow += ns;
}

void PeloxSim_Reset(void)
{
    std::lock_guard lock(libraryMutex);
    Library &lib = library();
    for (size_t i = 0; i < lib.cards.size(); ++i) {
        if (!lib.cards[i].isOpen())
            continue;
        lib.cards[i].close(now(lib)); // shown closed, and free for other processes
        releaseCard(lib, int32_t(i) + 1);
    }
    lib.cards.clear();
    lib.handleOwners.clear();
    lib.configured = false;
    configured();
}

} // extern "C"
