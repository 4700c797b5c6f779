#include "CrashGuard.h"

#include "CallGate.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace CrashGuard {

namespace {

enum How { Crashed, Aborted, Exited };

// Written by the handlers, read by the watchdog: lock-free atomics only. The count goes last.
std::atomic<int> faults {0};
std::atomic<int> lastHow {Crashed};
std::atomic<uint32_t> lastCode {0};
std::atomic<bool> lastOnLibraryThread {false};
std::atomic<const char *> lastCall {nullptr};
std::atomic<int> lastCard {0};
std::atomic<uint64_t> lastSerial {0};
std::atomic<bool> installed {false};
std::atomic<int> firstHow {-1};
bool (*parkThisThread)() = nullptr; // InstallForThread's; else the rule of libraryDidIt
void (*onParked)() = nullptr;

constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

// Inside a library call, or on a thread that the library started.
bool libraryDidIt()
{
    if (parkThisThread)
        return parkThisThread();
    return CallGate::InCallOnThisThread() || !CallGate::OnTheChecksThread();
}

void keep(How how, uint32_t code)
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
}

[[noreturn]] void park()
{
    for (;;)
        pause();
}

// Only what is safe in a signal handler. The signal stays blocked on the parked thread, whose
// stack and locks are left as they were; other signals still reach it (pause).
extern "C" void onFault(int signal)
{
    if (!libraryDidIt()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal); // taken once the handler returns, or at the fault again
        return;
    }
    keep(signal == SIGABRT ? Aborted : Crashed, uint32_t(signal));
    if (onParked)
        onParked();
    park();
}

// exit() inside a call: its thread is parked in the exit handlers, before any static object of
// this program is destroyed, and the process ends from the watchdog.
extern "C" void onExit(int status, void *)
{
    if (!libraryDidIt())
        return;
    keep(Exited, uint32_t(status));
    park();
}

void installHandlers()
{
    struct sigaction action
    {
    };
    action.sa_handler = onFault;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : Signals)
        sigaction(signal, &action, nullptr);
}

// An alternative stack for the thread that installs, so that a library that overflows its stack
// still reaches the handler.
void useAlternativeStack()
{
    static std::vector<char> stack(size_t(64 * 1024));
    stack_t alternative {};
    alternative.ss_sp = stack.data();
    alternative.ss_size = stack.size();
    sigaltstack(&alternative, nullptr);
}

} // namespace

void Install()
{
    useAlternativeStack();
    installHandlers();
    on_exit(onExit, nullptr);
    installed = true;
}

void InstallForThread(bool (*parkHere)(), void (*crashed)())
{
    parkThisThread = parkHere;
    onParked = crashed;
    useAlternativeStack();
    installHandlers();
    installed = true;
}

// Exit handlers run last registered first: the hook registered once more after the load runs
// before the exit handlers of the library's own start-up, and so on.
void Rearm(bool firstOfItsKind)
{
    if (!installed)
        return;
    installHandlers();
    if (firstOfItsKind)
        on_exit(onExit, nullptr);
}

const char *FirstHow()
{
    switch (firstHow.load()) {
    case Crashed:
        return "crash";
    case Aborted:
        return "abort";
    case Exited:
        return "exit";
    }
    return "";
}

int Count()
{
    return faults;
}

Crash Last()
{
    Crash crash;
    const uint32_t code = lastCode;
    crash.code = code;
    crash.onLibraryThread = lastOnLibraryThread;
    crash.call = lastCall;
    crash.card = lastCard;
    crash.serial = lastSerial;
    if (lastHow == Exited) {
        crash.how = "exit";
        crash.kind = "exit";
        crash.text = "exit(" + std::to_string(int(code)) + ")";
        return crash;
    }
    crash.how = lastHow == Aborted ? "abort" : "crash";
    switch (code) {
    case SIGSEGV:
        crash.text = "Speicherzugriffsfehler (SIGSEGV)";
        crash.kind = "SIGSEGV";
        break;
    case SIGBUS:
        crash.text = "Busfehler (SIGBUS)";
        crash.kind = "SIGBUS";
        break;
    case SIGILL:
        crash.text = "ungültiger Befehl (SIGILL)";
        crash.kind = "SIGILL";
        break;
    case SIGFPE:
        crash.text = "Rechenfehler (SIGFPE), etwa eine Division durch null";
        crash.kind = "SIGFPE";
        break;
    case SIGABRT:
        crash.text = "abort() (SIGABRT)";
        crash.kind = "abort";
        break;
    }
    return crash;
}

} // namespace CrashGuard
