#include "CrashGuard.h"

#include "CallGate.h"

#include <atomic>
#include <cstdio>
#include <windows.h>

namespace CrashGuard {

namespace {

std::atomic<int> crashes {0};
std::atomic<uint32_t> lastCode {0};
std::atomic<bool> lastOnLibraryThread {false};
std::atomic<const char *> lastCall {nullptr};
std::atomic<int> lastCard {0};
std::atomic<uint64_t> lastSerial {0};
std::atomic<bool> installed {false};

// The filter of exceptions that nothing handled: a library that catches its own exceptions
// (structured exception handling) is not disturbed. The thread that crashed in a call sleeps
// for good, its stack left as it was; the process ends from the watchdog.
LONG WINAPI onUnhandled(EXCEPTION_POINTERS *exception)
{
    if (!CallGate::InCallOnThisThread())
        return EXCEPTION_CONTINUE_SEARCH;
    const CallGate::Call call = CallGate::CallOnThisThread();
    lastCode = uint32_t(exception->ExceptionRecord->ExceptionCode);
    lastOnLibraryThread = !CallGate::OnTheChecksThread();
    lastCall = call.name;
    lastCard = call.card;
    lastSerial = call.serial;
    ++crashes;
    for (;;)
        Sleep(INFINITE);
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
    SetUnhandledExceptionFilter(onUnhandled);
    installed = true;
}

const char *FirstHow()
{
    return crashes > 0 ? "crash" : "";
}

void Rearm(bool)
{
    if (installed)
        SetUnhandledExceptionFilter(onUnhandled);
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
    Crash crash {text, kind, code, "crash"};
    crash.onLibraryThread = lastOnLibraryThread;
    crash.call = lastCall;
    crash.card = lastCard;
    crash.serial = lastSerial;
    return crash;
}

} // namespace CrashGuard
