#include "CrashGuard.h"

#include "CallGate.h"

#include <atomic>
#include <csignal>
#include <initializer_list>
#include <unistd.h>
#include <vector>

namespace CrashGuard {

namespace {

std::atomic<int> crashes {0};
std::atomic<int> lastSignal {0};
bool (*parkThisThread)() = nullptr; // InstallForThread's; else a thread inside a CallGate call
void (*onParked)() = nullptr;

// Only what is safe in a signal handler. The signal stays blocked on the parked thread, whose
// stack and locks are left as they were; other signals still reach it (pause).
extern "C" void onCrash(int signal)
{
    if (!(parkThisThread ? parkThisThread() : CallGate::InCallOnThisThread())) {
        std::signal(signal, SIG_DFL);
        std::raise(signal); // taken once the handler returns, or at the fault again
        return;
    }
    lastSignal = signal;
    ++crashes;
    if (onParked)
        onParked();
    for (;;)
        pause();
}

// An alternative stack for the thread that installs, so that a library that overflows its stack
// still reaches the handler.
void installFor(std::initializer_list<int> signals)
{
    static std::vector<char> stack(size_t(64 * 1024));
    stack_t alternative {};
    alternative.ss_sp = stack.data();
    alternative.ss_size = stack.size();
    sigaltstack(&alternative, nullptr);
    struct sigaction action
    {
    };
    action.sa_handler = onCrash;
    action.sa_flags = SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signal : signals)
        sigaction(signal, &action, nullptr);
}

} // namespace

void Install()
{
    installFor({SIGSEGV, SIGBUS, SIGILL, SIGFPE});
}

void InstallForThread(bool (*parkHere)(), void (*crashed)())
{
    parkThisThread = parkHere;
    onParked = crashed;
    installFor({SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT});
}

int Count()
{
    return crashes;
}

Crash Last()
{
    switch (lastSignal.load()) {
    case SIGSEGV:
        return {"Speicherzugriffsfehler (SIGSEGV)", "SIGSEGV", SIGSEGV};
    case SIGBUS:
        return {"Busfehler (SIGBUS)", "SIGBUS", SIGBUS};
    case SIGILL:
        return {"ungültiger Befehl (SIGILL)", "SIGILL", SIGILL};
    case SIGFPE:
        return {"Rechenfehler (SIGFPE), etwa eine Division durch null", "SIGFPE", SIGFPE};
    case SIGABRT:
        return {"Abbruch (SIGABRT), etwa durch abort()", "SIGABRT", SIGABRT};
    }
    return {};
}

} // namespace CrashGuard
