#include "CrashGuard.h"

#include "CallGate.h"
#include "CrashRecord.h"

#include "Pelox_dll.h"
#include "Utf16_win.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace CrashGuard {

namespace {

std::atomic<bool> installed {false};
std::atomic<HMODULE> libraryModule {nullptr};
LPTOP_LEVEL_EXCEPTION_FILTER runtimeFilter = nullptr; // the one before Install, set once

[[noreturn]] void park()
{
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
    const auto rule = CrashRecord::ThreadRuleSays();
    const bool library
        = rule ? *rule : CallGate::InCallOnThisThread() || inLibrary(record->ExceptionAddress);
    if (!library)
        return runtimeFilter ? runtimeFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
    CrashRecord::Keep(CrashRecord::Crashed, uint32_t(record->ExceptionCode));
    park();
}

// The C runtime's abort (and std::terminate, which ends in it) raises SIGABRT first.
extern "C" void onAbort(int signal)
{
    if (!CrashRecord::LibraryDidIt()) {
        std::signal(signal, SIG_DFL);
        return; // abort goes on as it would have
    }
    CrashRecord::Keep(CrashRecord::Aborted, 3);
    park();
}

// exit() inside a call: its thread waits here, in the exit handlers, for the watchdog to end the
// process. Windows's C runtime does not tell the handlers exit's status.
void onExit()
{
    if (!CrashRecord::LibraryDidIt())
        return;
    CrashRecord::Keep(CrashRecord::Exited, 0);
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
    CrashRecord::SetThreadRule(parkHere, crashed);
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
    return CrashRecord::FirstHow();
}

int Count()
{
    return CrashRecord::Count();
}

// "Zugriffsverletzung (Ausnahme 0xC0000005)", "abort()", "exit()".
Crash Last()
{
    Crash crash = CrashRecord::Located();
    if (CrashRecord::LastHow() != CrashRecord::Crashed) {
        crash.text = crash.how + "()";
        crash.kind = crash.how;
        crash.exitCodeKnown = false;
        return crash;
    }
    const char *name = "unbehandelte Ausnahme";
    crash.kind = "exception";
    for (const Known &known : KnownCrashes) {
        if (known.code == crash.code) {
            name = known.text;
            crash.kind = known.kind;
        }
    }
    char text[96];
    std::snprintf(text, sizeof text, "%s (Ausnahme 0x%08X)", name, unsigned(crash.code));
    crash.text = text;
    return crash;
}

} // namespace CrashGuard
