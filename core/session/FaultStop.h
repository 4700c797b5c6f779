#pragma once

// core/session, part of the card core (no Qt): the last stop of the cards after a fault.
//
// A card library that crashes or aborts in a call during output, or a fault of the program's
// own while cards are open, would end the process with the cards drawing its last frame. A card
// left drawing is worse than one more call into a library that faulted: the fault is caught in
// place (CrashGuard, as pelox-pruefen catches a crash in a call), the thread that makes every card
// call is parked where it faulted, and a thread of the guard's own stops every open card, then
// closes each (CardGuard::StopAndCloseAll), finishes what else the ending must finish (the
// recording), says what happened, and ends the process as the fault would have. A second fault
// there, or a last stop that has not ended within LimitMs, ends the process at once with the
// cards as they are. A fault while no card is open, or of another thread, takes its ordinary
// course. One implementation of the wake-up and the end per platform.

#include "CrashGuard.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

class FaultStop
{
public:
    static constexpr int64_t LimitMs = 3000; // for every stop and close, and `then`

    // On the thread that makes every card call, before the first one. then: what the ending
    // must finish after the cards are closed; say: tells the user (UTF-8, one line, without
    // the program's name).
    FaultStop(std::function<void()> then, std::function<void(const std::string &)> say);
    // On the same thread: from then on a fault takes its ordinary course.
    ~FaultStop();
    FaultStop(const FaultStop &) = delete;
    FaultStop &operator=(const FaultStop &) = delete;

    // The text said after the last stop: where the fault came, and what it was.
    static std::string Report(bool inLibraryCall, const CrashGuard::Crash &crash);

private:
    void watch();
    void limit();

    std::function<void()> then;
    std::function<void(const std::string &)> say;
    std::mutex mutex;
    std::condition_variable changed;
    bool ending = false; // the guard ends with the program
    bool stopping = false; // the last stop has begun
    bool stopped = false; // and ended
    std::thread limiter;
    std::thread watcher;
};

// The platform's half: a wake-up safe from a signal handler, and the end.
namespace FaultStopPlatform {
// Once, before the handler may wake it.
void Prepare();
// From the fault's handler, on the parked thread: only what is safe there.
void Wake();
// Blocks until Wake() or Release().
void WaitForWake();
// For the guard's end.
void Release();
// Ends the process as the fault would have (the signal's default action; on Windows the
// exception's code), with no exit handler and no library's unload code run.
[[noreturn]] void EndAsFault(const CrashGuard::Crash &crash);
// Ends the process at once with this status.
[[noreturn]] void EndNow(int status);
} // namespace FaultStopPlatform
