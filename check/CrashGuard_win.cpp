#include "CrashGuard.h"

#include "CallGate.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <windows.h>

namespace CrashGuard {

namespace {

std::atomic<int> crashes {0};
std::atomic<uint32_t> lastCode {0};
bool (*parkThisThread)() = nullptr; // InstallForThread's; else a thread inside a CallGate call
void (*onParked)() = nullptr;

// What abort() is told as: the status Windows gives a process that it ends for a fatal error.
constexpr uint32_t AbortCode = 0x40000015; // STATUS_FATAL_APP_EXIT

bool parksHere()
{
    return parkThisThread ? parkThisThread() : CallGate::InCallOnThisThread();
}

[[noreturn]] void park(uint32_t code)
{
    lastCode = code;
    ++crashes;
    if (onParked)
        onParked();
    for (;;)
        Sleep(INFINITE);
}

// The filter of exceptions that nothing handled: a library that catches its own exceptions
// (structured exception handling) is not disturbed. The thread that crashed in a call sleeps
// for good, its stack left as it was; the process ends from the watchdog.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS *exception)
{
    if (!parksHere())
        return EXCEPTION_CONTINUE_SEARCH;
    park(uint32_t(exception->ExceptionRecord->ExceptionCode));
}

// abort() of the C runtime this program shares (raise(SIGABRT)); a library with a runtime of its
// own aborts past it.
extern "C" void onAbort(int signal)
{
    if (!parksHere()) {
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    park(AbortCode);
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
    {AbortCode, "Abbruch durch abort()", "abort"},
};

} // namespace

void Install()
{
    SetUnhandledExceptionFilter(onUnhandled);
}

void InstallForThread(bool (*parkHere)(), void (*crashed)())
{
    parkThisThread = parkHere;
    onParked = crashed;
    SetUnhandledExceptionFilter(onUnhandled);
    // The runtime's own box ("abnormal program termination") would come before the handler,
    // with the cards drawing until it is answered: its line goes to standard error instead.
    _set_error_mode(_OUT_TO_STDERR);
    std::signal(SIGABRT, onAbort);
}

int Count()
{
    return crashes;
}

// "Zugriffsverletzung (Ausnahme 0xC0000005)".
Crash Last()
{
    char text[96];
    const uint32_t code = lastCode;
    const char *name = "unbehandelte Ausnahme";
    const char *kind = "exception";
    for (const Known &known : KnownCrashes) {
        if (known.code == code) {
            name = known.text;
            kind = known.kind;
        }
    }
    std::snprintf(text, sizeof text, "%s (Ausnahme 0x%08X)", name, unsigned(code));
    return {text, kind, code};
}

} // namespace CrashGuard
