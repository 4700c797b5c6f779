#include "FaultStop.h"

#include "CardGuard.h"
#include "Global.h"
#include "Pelox_dll.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace {

// Read by the fault's handler on the card thread itself: plain flags, no lock.
thread_local volatile std::sig_atomic_t cardThread = 0;
std::atomic<bool> faultInCall {false};

bool anyCardOpen()
{
    for (int i = 1; i <= Global::MaxCards; ++i) {
        if (Global::CardOpen[i])
            return true;
    }
    return false;
}

// From the handler: the card thread is parked while it has a card open.
bool parkHere()
{
    if (!cardThread || !anyCardOpen())
        return false;
    faultInCall = Pelox_dll::CallUnderWay();
    return true;
}

constexpr int HungStatus = 70;

} // namespace

FaultStop::FaultStop(std::function<void()> then, std::function<void(const std::string &)> say)
    : then(std::move(then))
    , say(std::move(say))
{
    FaultStopPlatform::Prepare();
    limiter = std::thread([this] { limit(); });
    watcher = std::thread([this] { watch(); });
    cardThread = 1;
    CrashGuard::InstallForThread(parkHere, FaultStopPlatform::Wake);
}

FaultStop::~FaultStop()
{
    cardThread = 0;
    {
        std::lock_guard lock(mutex);
        ending = true;
    }
    changed.notify_all();
    FaultStopPlatform::Release();
    watcher.join();
    limiter.join();
}

std::string FaultStop::Report(bool inLibraryCall, const CrashGuard::Crash &crash)
{
    const std::string where = inLibraryCall ? "Die Pelox-Bibliothek ist in einem Aufruf abgestürzt"
                                            : "Das Programm ist abgestürzt";
    return where + " (" + crash.text
        + "): alle Karten gestoppt und geschlossen, das Programm endet";
}

// The card thread stays parked: the calls come from here, one after another as always.
void FaultStop::watch()
{
    FaultStopPlatform::WaitForWake();
    {
        std::lock_guard lock(mutex);
        if (ending)
            return;
        stopping = true;
    }
    changed.notify_all();
    CardGuard::StopAndCloseAll();
    if (then)
        then();
    {
        std::lock_guard lock(mutex);
        stopped = true;
    }
    changed.notify_all();
    const CrashGuard::Crash crash = CrashGuard::Last();
    if (say)
        say(Report(faultInCall, crash));
    FaultStopPlatform::EndAsFault(crash);
}

// A last stop that hangs, in a library that faulted, must not keep the process: ended at once.
void FaultStop::limit()
{
    std::unique_lock lock(mutex);
    changed.wait(lock, [this] { return ending || stopping; });
    if (ending)
        return;
    if (changed.wait_for(lock, std::chrono::milliseconds(LimitMs), [this] { return stopped; }))
        return;
    lock.unlock();
    if (say)
        say("Die Karten nach dem Absturz zu stoppen, dauert zu lange: das Programm endet sofort, "
            "die Karten bleiben, wie sie sind");
    FaultStopPlatform::EndNow(HungStatus);
}
