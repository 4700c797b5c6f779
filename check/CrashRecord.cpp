#include "CrashRecord.h"

#include "CallGate.h"

#include <atomic>

namespace CrashRecord {

namespace {

std::atomic<int> faults {0};
std::atomic<int> lastHow {Crashed};
std::atomic<int> firstHow {-1};
std::atomic<uint32_t> lastCode {0};
std::atomic<bool> lastOnLibraryThread {false};
std::atomic<const char *> lastCall {nullptr};
std::atomic<int> lastCard {0};
std::atomic<uint64_t> lastSerial {0};
bool (*parkThisThread)() = nullptr; // set once, before any handler can run
void (*onParked)() = nullptr;

const char *howName(int how)
{
    switch (how) {
    case Crashed:
        return "crash";
    case Aborted:
        return "abort";
    case Exited:
        return "exit";
    }
    return "";
}

} // namespace

void SetThreadRule(bool (*parkHere)(), void (*crashed)())
{
    parkThisThread = parkHere;
    onParked = crashed;
}

std::optional<bool> ThreadRuleSays()
{
    if (!parkThisThread)
        return std::nullopt;
    return parkThisThread();
}

bool LibraryDidIt()
{
    if (const auto rule = ThreadRuleSays())
        return *rule;
    return CallGate::InCallOnThisThread() || !CallGate::OnTheChecksThread();
}

void Keep(How how, uint32_t code)
{
    const CallGate::Call call = CallGate::CallOnThisThread();
    lastHow = how;
    lastCode = code;
    lastOnLibraryThread = !CallGate::OnTheChecksThread();
    lastCall = call.name;
    lastCard = call.card;
    lastSerial = call.serial;
    int none = -1;
    firstHow.compare_exchange_strong(none, how);
    ++faults;
    if (onParked)
        onParked();
}

int Count()
{
    return faults;
}

How LastHow()
{
    return How(lastHow.load());
}

const char *FirstHow()
{
    return howName(firstHow);
}

CrashGuard::Crash Located()
{
    CrashGuard::Crash crash;
    crash.code = lastCode;
    crash.how = howName(lastHow);
    crash.onLibraryThread = lastOnLibraryThread;
    crash.call = lastCall;
    crash.card = lastCard;
    crash.serial = lastSerial;
    return crash;
}

} // namespace CrashRecord
