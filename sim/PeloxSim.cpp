// The simulated card library: every entry point of the card interface, over SimCard and the
// SharedBlock, plus the PeloxSim_ counters and clock. One mutex guards all state, so calls may
// come from any thread.
// Nothing runs in the background and nothing is printed on standard output.

#include "PeloxSim.h"
#include "PeloxShm.h"
#include "SharedBlock.h"
#include "SimCard.h"

#include "CardClock.h"
#include "Utf8File.h"

#if !defined(_WIN32)
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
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
    std::map<int32_t, int32_t> handleOwners; // every handle given out, to its card number
    std::map<int32_t, int32_t> heldBy; // card number to the process its last refused open met
    std::unique_ptr<SharedBlock> shared; // made at the first call, kept until the process ends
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
    std::string logPath;
    if (!lib.log && Utf8File::Environment("PELOX_SIM_LOG", &logPath))
        lib.log = Utf8File::Open(logPath, "a");
    if (!lib.shared)
        lib.shared = std::make_unique<SharedBlock>(PeloxShm::DefaultName());
    for (int n = 1; lib.shared->slot(n) && n <= int(lib.cards.size()); ++n)
        lib.cards[size_t(n - 1)].publishTo(lib.shared->slot(n), int32_t(getpid()));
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
    return CardClockNs();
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

// Every entry point runs under the library's lock, with the settings read.
template<typename Call> auto withLibrary(Call call)
{
    std::lock_guard lock(libraryMutex);
    return call(configured());
}

// An entry point on the open card with this handle; PELOX_ERR_HANDLE when none has it.
template<typename Call> int32_t withOpenCard(int32_t handle, Call call)
{
    return withLibrary([&](Library &lib) -> int32_t {
        SimCard *card = openCardByHandle(lib, handle);
        return card ? call(lib, *card) : PELOX_ERR_HANDLE;
    });
}

// A test hook on card 1..; -1 for a number the library has not.
template<typename Call> int32_t withCardNumber(int32_t cardNumber, Call call)
{
    return withLibrary([&](Library &lib) -> int32_t {
        SimCard *card = cardByNumber(lib, cardNumber);
        return card ? call(lib, *card) : -1;
    });
}

} // namespace

extern "C" {

int16_t PELOX_CALL Pelox_GetApiVersion(void)
{
    return withLibrary([](Library &lib) { return lib.version; });
}

int32_t PELOX_CALL Pelox_GetPhysicalDevices(void)
{
    return withLibrary([](Library &lib) { return lib.cardCount; });
}

int32_t PELOX_CALL Pelox_OpenDevice(int32_t cardNumber, int32_t reserved)
{
    return withLibrary([&](Library &lib) -> int32_t {
        SimCard *card = cardByNumber(lib, cardNumber);
        lib.heldBy.erase(cardNumber);
        if (!card || card->isOpen() || reserved != 0)
            return 0;
        // A card another program has open cannot be opened here, as with a real card.
        if (!lib.shared->claim(cardNumber)) {
            const PeloxShm::CardSlot *slot = lib.shared->slot(cardNumber);
            const int32_t holder = slot ? slot->ownerPid.load(std::memory_order_acquire) : 0;
            if (holder > 0)
                lib.heldBy[cardNumber] = holder;
            return 0;
        }
        card->open(lib.nextHandle++, now(lib));
        lib.handleOwners[card->currentHandle()] = cardNumber;
        logLine(lib, "open", cardNumber, card->currentHandle());
        return card->currentHandle();
    });
}

int32_t PELOX_CALL Pelox_StopFrame(int32_t handle)
{
    return withOpenCard(handle, [&](Library &lib, SimCard &card) -> int32_t {
        card.stop(now(lib));
        logLine(lib, "stop", numberOf(lib, &card), handle);
        return 0;
    });
}

int32_t PELOX_CALL Pelox_CloseDevice(int32_t handle)
{
    return withOpenCard(handle, [&](Library &lib, SimCard &card) -> int32_t {
        card.close(now(lib));
        const int32_t cardNumber = numberOf(lib, &card);
        lib.shared->release(cardNumber);
        logLine(lib, "close", cardNumber, handle);
        return 0;
    });
}

int32_t PELOX_CALL Pelox_WaitForBuffer(int32_t handle, int32_t reserved, int32_t *buffer2,
                                       int16_t *buffer)
{
    return withOpenCard(handle, [&](Library &lib, SimCard &card) -> int32_t {
        if (!buffer || !buffer2)
            return PELOX_ERR_POINTER;
        if (reserved != 0)
            return PELOX_ERR_RESERVED;
        card.waitForBuffer(now(lib), buffer, buffer2);
        return 0;
    });
}

int32_t PELOX_CALL Pelox_SendFrame(int32_t handle, const FramePoint *points, int32_t count,
                                   int32_t scanRate, int32_t reserved1, int32_t reserved2)
{
    return withOpenCard(handle, [&](Library &lib, SimCard &card) -> int32_t {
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
            card.countInvalidFrame();
            return error;
        }
        const int32_t result = card.sendFrame(now(lib), points, count, scanRate);
        if (result == 0)
            logLine(lib, "send", numberOf(lib, &card), handle);
        return result;
    });
}

int32_t PeloxSim_GetCardHolder(int32_t cardNumber)
{
    return withLibrary([&](Library &lib) -> int32_t {
        const auto held = lib.heldBy.find(cardNumber);
        return held == lib.heldBy.end() ? 0 : held->second;
    });
}

int32_t PeloxSim_GetCardStats(int32_t cardNumber, PeloxSimCardStats *stats)
{
    return withCardNumber(cardNumber, [&](Library &lib, SimCard &card) -> int32_t {
        if (!stats)
            return -1;
        *stats = card.statsAt(now(lib));
        return 0;
    });
}

int32_t PeloxSim_GetLastFrame(int32_t cardNumber, FramePoint *points, int32_t max)
{
    return withCardNumber(cardNumber, [&](Library &, SimCard &card) -> int32_t {
        if (!points || max < 0)
            return -1;
        const auto &frame = card.lastFrame();
        const int32_t n = std::min<int32_t>(max, int32_t(frame.size()));
        if (n > 0)
            std::memcpy(points, frame.data(), size_t(n) * sizeof(FramePoint));
        return n;
    });
}

int32_t PeloxSim_TakeHandoverLatencies(int32_t cardNumber, int64_t *latenciesNs, int32_t max)
{
    return withCardNumber(cardNumber, [&](Library &, SimCard &card) -> int32_t {
        if (!latenciesNs || max < 0)
            return -1;
        return card.takeLatencies(latenciesNs, max);
    });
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
        lib.shared->release(int32_t(i) + 1);
    }
    lib.cards.clear();
    lib.handleOwners.clear();
    lib.heldBy.clear();
    lib.configured = false;
    configured();
}

} // extern "C"
