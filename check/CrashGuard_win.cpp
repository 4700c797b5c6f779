#include "CrashGuard.h"

#include "CallGate.h"

#include "Pelox_dll.h"
#include "Utf16_win.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace CrashGuard {

namespace {

enum How { Crashed, Aborted, Exited };

// Written by the handlers, read by the watchdog: lock-free atomics only. The count goes last.
std::atomic<int> crashes {0};
std::atomic<int> lastHow {Crashed};
std::atomic<int> firstHow {-1};
std::atomic<uint32_t> lastCode {0};
std::atomic<bool> lastOnLibraryThread {false};
std::atomic<const char *> lastCall {nullptr};
std::atomic<int> lastCard {0};
std::atomic<uint64_t> lastSerial {0};
std::atomic<bool> installed {false};
std::atomic<HMODULE> libraryModule {nullptr};
LPTOP_LEVEL_EXCEPTION_FILTER runtimeFilter = nullptr; // the one before Install, set once
bool (*parkThisThread)() = nullptr; // InstallForThread's; else the rules below
void (*onParked)() = nullptr;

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
    ++crashes;
}

[[noreturn]] void park()
{
    if (onParked)
        onParked();
    for (;;)
        Sleep(INFINITE);
}

// An exception outside any call is the library's when its address lies in the library's code,
// on whichever thread (one the library started, a pool's).
bool inLibrary(const void *address)
{
    HMODULE module = nullptr;
    return libraryModule != nullptr
        && GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS
                                  | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                              static_cast<LPCWSTR>(address), &module)
        && module == libraryModule;
}

// The filter of exceptions that nothing handled: a library that catches its own exceptions
// (structured exception handling) is not disturbed. The thread that crashed sleeps for good, its
// stack left as it was; the process ends from the watchdog. Any other exception goes where it
// went before the check installed its filter.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS *exception)
{
    const EXCEPTION_RECORD *record = exception->ExceptionRecord;
    const bool library = parkThisThread
        ? parkThisThread()
        : CallGate::InCallOnThisThread() || inLibrary(record->ExceptionAddress);
    if (!library)
        return runtimeFilter ? runtimeFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
    keep(Crashed, uint32_t(record->ExceptionCode));
    park();
}

// Inside a call, or on a thread that the library started.
bool libraryDidIt()
{
    if (parkThisThread)
        return parkThisThread();
    return CallGate::InCallOnThisThread() || !CallGate::OnTheChecksThread();
}

// The C runtime's abort (and std::terminate, which ends in it) raises SIGABRT first.
extern "C" void onAbort(int signal)
{
    if (!libraryDidIt()) {
        std::signal(signal, SIG_DFL);
        return; // abort goes on as it would have
    }
    keep(Aborted, 3);
    park();
}

// exit() inside a call: its thread waits here, in the exit handlers, for the watchdog to end the
// process. Windows's C runtime does not tell the handlers exit's status.
void onExit()
{
    if (!libraryDidIt())
        return;
    keep(Exited, 0);
    park();
}

void findLibraryModule()
{
    if (libraryModule)
        return;
    const std::string path = Pelox_dll::LoadedLibraryFile();
    if (!path.empty())
        libraryModule = GetModuleHandleW(Utf16::FromUtf8(path).c_str());
}

struct Known
{
    uint32_t code;
    const char *text;
    const char *kind;
};
constexpr Known KnownCrashes[] = {
    {EXCEPTION_ACCESS_VIOLATION, "Zugriffsverletzung", "access_violation"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "ungültiger Befehl", "illegal_instruction"},
    {EXCEPTION_PRIV_INSTRUCTION, "privilegierter Befehl", "privileged_instruction"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "Division durch null", "divide_by_zero"},
    {EXCEPTION_INT_OVERFLOW, "Überlauf bei einer Ganzzahl-Division", "integer_overflow"},
    {EXCEPTION_STACK_OVERFLOW, "Stapelüberlauf", "stack_overflow"},
    {EXCEPTION_IN_PAGE_ERROR, "Seite nicht lesbar", "in_page_error"},
    {EXCEPTION_DATATYPE_MISALIGNMENT, "falsch ausgerichteter Zugriff", "misalignment"},
};

} // namespace

void Install()
{
    runtimeFilter = SetUnhandledExceptionFilter(onUnhandled);
    std::signal(SIGABRT, onAbort);
    std::atexit(onExit);
    installed = true;
}

void InstallForThread(bool (*parkHere)(), void (*crashed)())
{
    parkThisThread = parkHere;
    onParked = crashed;
    runtimeFilter = SetUnhandledExceptionFilter(onUnhandled);
    // The runtime's own box ("abnormal program termination") would come before the handler,
    // with the cards drawing until it is answered: its line goes to standard error instead.
    _set_error_mode(_OUT_TO_STDERR);
    std::signal(SIGABRT, onAbort);
    installed = true;
}

// The library's exit handlers are its own module's, run when it is unloaded: one exit hook is
// enough here.
void Rearm(bool)
{
    if (!installed)
        return;
    SetUnhandledExceptionFilter(onUnhandled);
    std::signal(SIGABRT, onAbort);
    findLibraryModule();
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
    return crashes;
}

// "Zugriffsverletzung (Ausnahme 0xC0000005)", "abort()", "exit()".
Crash Last()
{
    char text[96];
    const uint32_t code = lastCode;
    if (lastHow != Crashed) {
        const bool exited = lastHow == Exited;
        Crash crash {exited ? "exit()" : "abort()", exited ? "exit" : "abort", code,
                     exited ? "exit" : "abort"};
        crash.exitCodeKnown = false;
        crash.onLibraryThread = lastOnLibraryThread;
        crash.call = lastCall;
        crash.card = lastCard;
        crash.serial = lastSerial;
        return crash;
    }
    const char *name = "unbehandelte Ausnahme";
    const char *kind = "exception";
    for (const Known &known : KnownCrashes) {
        if (known.code == code) {
            name = known.text;
            kind = known.kind;
        }
    }
    std::snprintf(text, sizeof text, "%s (Ausnahme 0x%08X)", name, unsigned(code));
    Crash crash {text, kind, code, "crash"};
    crash.onLibraryThread = lastOnLibraryThread;
    crash.call = lastCall;
    crash.card = lastCard;
    crash.serial = lastSerial;
    return crash;
}

} // namespace CrashGuard
