#include "CrashGuard.h"

#include "CrashRecord.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace CrashGuard {

namespace {

std::atomic<bool> installed {false};

constexpr int Signals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};

[[noreturn]] void park()
{
    for (;;)
        pause();
}

// Only what is safe in a signal handler. The signal stays blocked on the parked thread, whose
// stack and locks are left as they were; other signals still reach it (pause).
extern "C" void onFault(int signal)
{
    if (!CrashRecord::LibraryDidIt()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal); // taken once the handler returns, or at the fault again
        return;
    }
    CrashRecord::Keep(signal == SIGABRT ? CrashRecord::Aborted : CrashRecord::Crashed,
                      uint32_t(signal));
    park();
}

// exit() inside a call: its thread is parked in the exit handlers, before any static object of
// this program is destroyed, and the process ends from the watchdog.
extern "C" void onExit(int status, void *)
{
    if (!CrashRecord::LibraryDidIt())
        return;
    CrashRecord::Keep(CrashRecord::Exited, uint32_t(status));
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
    CrashRecord::SetThreadRule(parkHere, crashed);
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
    return CrashRecord::FirstHow();
}

int Count()
{
    return CrashRecord::Count();
}

Crash Last()
{
    Crash crash = CrashRecord::Located();
    if (CrashRecord::LastHow() == CrashRecord::Exited) {
        crash.kind = "exit";
        crash.text = "exit(" + std::to_string(int(crash.code)) + ")";
        return crash;
    }
    switch (crash.code) {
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
