#pragma once

// check: pelox-pruefen, a console check of a card library, from the card core alone (no Qt).
//
// A fixed sequence of checks of a card library, from the card core: it loads the library the
// way the window does (or the file named), and checks its entry points, the version, the count
// of cards, the opens, each card's rate with frames of 8, 402 and 20001 points, a card's room
// after a stop, and the stop and close of every card, which always run at the end.
//
// Frames are blanked (every colour 0) unless `visible` is set, so that nothing lights up on the
// wall by surprise. No call ever uses a handle that is not open.

#include "CheckReport.h"
#include "pelox.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct CheckOptions
{
    std::string libraryFile; // empty: the ordinary search by name, as the window loads it
    double seconds = 2; // per card and frame size
    bool visible = false; // the window's test figure in red instead of blanked frames
};

// The library call under way and since when, for a watchdog on another thread.
class CallWatch
{
public:
    void begin(const char *call);
    void end();
    // The call that has run longer than limitNs, or nullptr.
    const char *hung(int64_t limitNs) const;

private:
    std::atomic<const char *> current {nullptr};
    std::atomic<int64_t> since {0};
};

class LibraryCheck
{
public:
    enum Status { AllPassed = 0, SomeFailed = 1, LibraryUnusable = 2 };

    LibraryCheck(const CheckOptions &options, CheckReport &report, CallWatch &watch,
                 const std::atomic<bool> &interrupted);

    // Runs every check; the exit status of the check program.
    Status run();
    // Stops and closes every card still open; also called from a watchdog when a call hangs.
    void closeCards();

    static constexpr int32_t MinApiVersion = 207;
    static constexpr double RateTolerance = 0.02;

private:
    struct Card
    {
        int number;
        int32_t handle;
    };
    struct FrameCase
    {
        int32_t points;
        int32_t rate;
    };

    bool loadLibrary();
    void checkVersion();
    int checkCount();
    void openCards(int count);
    void checkRate(const Card &card, FrameCase frameCase);
    void checkAfterStop(const Card &card);
    std::vector<Card> openCardsNow();
    bool missing(const char *entryPoint) const;
    std::string missingText(std::initializer_list<const char *> entryPoints) const;
    const FramePoint *frameOf(int32_t points);

    template<typename Call> auto watched(const char *name, Call call)
    {
        watch.begin(name);
        const auto result = call();
        watch.end();
        return result;
    }

    CheckOptions options;
    CheckReport &report;
    CallWatch &watch;
    const std::atomic<bool> &interrupted;

    std::vector<std::string> missingEntryPoints;
    std::mutex cardsMutex; // the watchdog may close the cards from its own thread
    std::vector<Card> cards; // open, in the order opened
    std::vector<FramePoint> frame;
};
