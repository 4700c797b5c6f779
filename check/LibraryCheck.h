#pragma once

// check: pelox-pruefen, a console check of a card library, from the card core alone (no Qt).
//
// A fixed sequence of checks of a card library, from the card core: it loads the library the
// way the window does (or the file named), and checks its entry points, the version, the count
// of cards, the opens, each card's rate with frames of 8, 402 and 20001 points, a card's room
// after a stop, and the stop and close of every card, which always run at the end.
//
// Frames are blanked (every colour 0) unless `visible` is set, so that nothing lights up on the
// wall by surprise. Every library call, the load included, goes through the CallGate, so that a
// watchdog sees a call that hangs; no call ever uses a handle that is not open.

#include "CallGate.h"
#include "CheckReport.h"
#include "CrashGuard.h"
#include "StackCheck.h"
#include "pelox.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

struct CheckOptions
{
    std::string libraryFile; // empty: the ordinary search by name, as the window loads it
    double seconds = 2; // per card and frame size
    bool visible = false; // the window's test figure in red instead of blanked frames
};

class LibraryCheck
{
public:
    enum Status { AllPassed = 0, SomeFailed = 1, LibraryUnusable = 2, LibraryCrashed = 5 };

    LibraryCheck(const CheckOptions &options, CheckReport &report, CallGate &gate,
                 const std::atomic<bool> &interrupted);

    // Runs every check; the exit status of the check program. When the gate took the library
    // away (a call hung), it returns SomeFailed as soon as that call comes back, with no call
    // after it; the watchdog then owns the report and the cards.
    Status run();
    // Stops and closes every card still open, each once; after a hang on the watchdog's thread.
    void closeCards();
    int openCardCount();
    // The line for a call that has not come back within the limit.
    void reportHung(const CallGate::Call &call, double limitSeconds);
    // The line for a fault of the library (a crash, an abort, an exit), under the check its call
    // was made for: `late` when that call had already been taken as hung.
    void reportCrash(const CrashGuard::Crash &crash, bool late);
    // The cards whose stop and close a fault cut short, and those after them; said in the report
    // (the text and "cards_left_open") when there are any.
    std::vector<int> cardsLeftOpen();
    void reportLeftOpen(const std::vector<int> &cards);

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

    // A library call through the gate. One that left the stack pointer off (a library built as
    // cdecl, on 32-bit Windows) fails the run, once per entry point; the thunk put it back, so
    // the cards can still be stopped and closed.
    template<typename Fn> auto callLibrary(const char *name, int card, Fn fn)
    {
        const auto result = gate.call(name, card, fn);
        if (const int32_t off = StackCheck::TakeOffBytes())
            reportWrongConvention(name, off);
        return result;
    }
    void reportWrongConvention(const char *entryPoint, int32_t offBytes);

    Status runChecks();
    bool loadLibrary();
    void checkVersion();
    int checkCount();
    void openCards(int count);
    void checkRate(const Card &card, FrameCase frameCase);
    void checkAfterStop(const Card &card);
    void closeCard(const Card &card);
    std::vector<Card> openCardsNow();
    std::optional<Card> takeOpenCard();
    bool missing(const char *entryPoint) const;
    std::string missingText(std::initializer_list<const char *> entryPoints) const;
    const FramePoint *frameOf(int32_t points);

    CheckOptions options;
    CheckReport &report;
    CallGate &gate;
    const std::atomic<bool> &interrupted;

    std::atomic<int> step {1}; // the check under way, 1..7, for a crash's line
    std::vector<std::string> missingEntryPoints;
    std::set<std::string> wrongConvention; // entry points whose calls left the stack off
    std::mutex cardsMutex; // the watchdog's thread closes the cards after a hang
    std::vector<Card> cards; // open, in the order opened
    int closing = 0; // the card being stopped and closed; 0: none
    std::vector<FramePoint> frame;
};
