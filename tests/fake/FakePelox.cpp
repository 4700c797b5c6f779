// The tests' scriptable card library. Built once complete and once without each entry point
// (FAKE_OMIT names the one left out), so that a missing entry point can be tried.

#include "FakePelox.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MonotonicClock.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#define FAKE_EXPORT extern "C" PELOX_EXPORT

namespace {

struct Script
{
    int16_t version = 210;
    int32_t deviceCount = 3;
    int32_t readyOnPoll = 1;
    int32_t delayMs = 0;
    int32_t hangEntry = -1; // FakeEntry whose calls hang for hangMs; -1: none
    int32_t hangMs = 3600 * 1000;
    int32_t hangCalls = -1; // how many of its calls still hang; -1: every one
    int32_t alertableEntry = -1; // FakeEntry whose calls wait alertably for alertableMs
    int32_t alertableMs = 0;
    int32_t crashEntry = -1; // FakeEntry whose calls crash as crashKind says
    std::string crashKind;
    bool failEverything = false;
    int32_t resultEntry = -1; // FakeEntry whose calls all return forcedResult; -1: none
    int32_t forcedResult = 0;
    int32_t openMode = FAKE_OPEN_NORMAL;
    int32_t pollsSinceSend = 0;
    std::set<int32_t> openHandles;
    std::vector<FakeCall> calls;
    std::vector<FramePoint> lastFrame;
    bool manualClock = false; // calls are stamped with manualNs, and delays advance it
    int64_t manualNs = 0;
};

std::mutex scriptMutex;

const char *const EntryNames[]
    = {"Pelox_GetApiVersion", "Pelox_GetPhysicalDevices", "Pelox_OpenDevice", "Pelox_StopFrame",
       "Pelox_CloseDevice",   "Pelox_WaitForBuffer",      "Pelox_SendFrame"};

int32_t entryNamed(const char *name)
{
    for (int32_t e = 0; e <= FAKE_SEND_FRAME; ++e) {
        if (name && std::strcmp(name, EntryNames[e]) == 0)
            return e;
    }
    return -1;
}

int32_t environmentNumber(const char *name, int32_t otherwise)
{
    const char *text = std::getenv(name);
    return text ? std::atoi(text) : otherwise;
}

// For the tests that run a whole program on this library, the script comes from the environment:
// FAKE_READY_ON_POLL (as Fake_SetReadyOnPoll), FAKE_CALL_DELAY_MS (as Fake_SetCallDelayMs),
// FAKE_HANG_ENTRY, FAKE_HANG_MS and FAKE_HANG_CALLS (as Fake_SetHang, by the entry point's
// name; an hour and every call when the last two are not set). FAKE_HANG_MARK names a file that
// is created when a hang begins, so that a test knows the call is under way.
// FAKE_ALERTABLE_ENTRY and FAKE_ALERTABLE_MS: each call of that entry point waits so long before
// it returns, on Windows alertably (SleepEx), as a library waiting for overlapped I/O does, so
// that the thread's completion routines run inside the call. FAKE_CRASH_ENTRY and FAKE_CRASH:
// each call of that entry point crashes: "access" (an access violation, SIGSEGV), "illegal" (an
// illegal instruction), "divide" (an integer division by zero), "bus" (SIGBUS; Linux only).
Script fromEnvironment()
{
    Script s;
    s.alertableEntry = entryNamed(std::getenv("FAKE_ALERTABLE_ENTRY"));
    s.alertableMs = environmentNumber("FAKE_ALERTABLE_MS", s.alertableMs);
    s.crashEntry = entryNamed(std::getenv("FAKE_CRASH_ENTRY"));
    if (const char *kind = std::getenv("FAKE_CRASH"))
        s.crashKind = kind;
    s.readyOnPoll = environmentNumber("FAKE_READY_ON_POLL", s.readyOnPoll);
    s.delayMs = environmentNumber("FAKE_CALL_DELAY_MS", s.delayMs);
    s.hangEntry = entryNamed(std::getenv("FAKE_HANG_ENTRY"));
    s.hangMs = environmentNumber("FAKE_HANG_MS", s.hangMs);
    s.hangCalls = environmentNumber("FAKE_HANG_CALLS", s.hangCalls);
    return s;
}

Script &script()
{
    static Script s = fromEnvironment();
    return s;
}

// FAKE_HANG_LOAD_MS: the library's start-up code (run while it is being loaded) takes that long.
const bool loadDelayed = [] {
    if (const int32_t ms = environmentNumber("FAKE_HANG_LOAD_MS", 0); ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return true;
}();

// FAKE_CALL_LOG: a file that gets a line as each call arrives and as it returns, written at
// once, so that it holds every call even when the process is ended:
//   <ns> <thread> call <entry point> <handle> <1 when the handle was open, else 0>
//   <ns> <thread> return <entry point> <handle> <result>
// and before the first of these, for a call that came while another one of the same thread was
// still under way (which no card library is written for):
//   <ns> <thread> nested <entry point> <handle> <calls under way>
// <thread> numbers the calling threads from 1 in the order of their first call; for
// Pelox_OpenDevice <handle> is the card number.
class CallLog
{
public:
    CallLog()
    {
        if (const char *path = std::getenv("FAKE_CALL_LOG"))
            file = std::fopen(path, "w");
    }
    ~CallLog()
    {
        if (file)
            std::fclose(file);
    }
    void write(const char *event, int32_t entry, int32_t handle, int32_t value)
    {
        if (!file)
            return;
        std::lock_guard lock(mutex);
        std::fprintf(file, "%lld %d %s %s %d %d\n", (long long)MonotonicNs(), threadNumber(), event,
                     EntryNames[entry], int(handle), int(value));
        std::fflush(file);
    }

private:
    int threadNumber()
    {
        thread_local int number = ++threads;
        return number;
    }
    std::FILE *file = nullptr;
    std::mutex mutex;
    int threads = 0;
};

CallLog &callLog()
{
    static CallLog log;
    return log;
}

void markHang()
{
    if (const char *mark = std::getenv("FAKE_HANG_MARK")) {
        if (std::FILE *file = std::fopen(mark, "w"))
            std::fclose(file);
    }
}

int64_t now(const Script &s)
{
    return s.manualClock ? s.manualNs : MonotonicNs();
}

// Records the call's arrival before any delay, so that a test sees when the program called.
FakeCall &record(Script &s, FakeEntry entry, int32_t handle)
{
    FakeCall call {};
    call.ns = now(s);
    call.entry = entry;
    call.handle = handle;
    call.handleWasOpen = s.openHandles.count(handle) ? 1 : 0;
    s.calls.push_back(call);
    callLog().write("call", entry, handle, call.handleWasOpen);
    return s.calls.back();
}

void delay(int32_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// A completion routine of the thread may end each SleepEx early: slept again until the time is up.
void delayAlertably(int32_t ms)
{
#if defined(_WIN32)
    const int64_t untilNs = MonotonicNs() + int64_t(ms) * 1000000;
    for (int64_t leftNs = untilNs - MonotonicNs(); leftNs > 0; leftNs = untilNs - MonotonicNs())
        SleepEx(DWORD((leftNs + 999999) / 1000000), TRUE);
#else
    delay(ms);
#endif
}

// As a library with a fault of its own crashes: the system's own fault, not a signal sent (and
// not one the undefined-behaviour sanitizer reports first).
__attribute__((no_sanitize("undefined"))) void crash(const std::string &kind)
{
    if (kind == "illegal")
        __builtin_trap(); // ud2 on x86
    if (kind == "divide") {
        volatile int numerator = 7; // both unknown: 1 / x would be computed without a division
        volatile int zero = 0;
        volatile int quotient = numerator / zero;
        (void)quotient;
    }
#if defined(_WIN32)
    // Wine keeps the lowest pages of a 32-bit process mapped: a reserved page cannot be written.
    int *volatile nowhere
        = static_cast<int *>(VirtualAlloc(nullptr, 4096, MEM_RESERVE, PAGE_NOACCESS));
#else
    if (kind == "bus")
        std::raise(SIGBUS);
    int *volatile nowhere = nullptr;
#endif
    *nowhere = 1;
}

// --- Misbehaviours of a badly written C library, for pelox-pruefen's tests -----------------
// FAKE_MISBEHAVE says what the first call of FAKE_MISBEHAVE_ENTRY (by its name; by default
// Pelox_SendFrame) does, after it has been recorded:
//   exit:N        calls exit(N)
//   abort         calls abort(), as a failed assert or the C runtime's heap checks do
//   terminate     calls std::terminate, as a C++ library's uncaught exception does
//   thread-crash  starts a thread of its own that crashes; the call returns at once
//   own-handler   installs its own crash handler (a SIGSEGV handler; on Windows an
//                 unhandled-exception filter); the next call of the entry point crashes
//   printf-crash  crashes while it holds standard output's lock, as inside printf
//   hang-crash    hangs until the cards are being stopped, then crashes, while the first stop,
//                 slowed down, is still under way on the other thread
//   crash-twice   crashes; and the second Pelox_StopFrame after it crashes as well
// FAKE_OWN_HANDLER_AT_LOAD=1: the library installs its own crash handler in its start-up code.
namespace misbehaviour {

std::string what()
{
    const char *text = std::getenv("FAKE_MISBEHAVE");
    return text ? text : "";
}

int32_t entry()
{
    const int32_t named = entryNamed(std::getenv("FAKE_MISBEHAVE_ENTRY"));
    return named >= 0 ? named : FAKE_SEND_FRAME;
}

std::atomic<int> entryCalls {0};
std::atomic<bool> crashed {false};
std::atomic<bool> stopping {false};
std::atomic<int> stopsAfterCrash {0};

// The library's own handler: what such a handler often does, the default action after a line.
#if defined(_WIN32)
LONG WINAPI ownFilter(EXCEPTION_POINTERS *)
{
    return EXCEPTION_EXECUTE_HANDLER; // ends the process with the exception's code
}
void installOwnHandler()
{
    SetUnhandledExceptionFilter(ownFilter);
}
#else
extern "C" void ownHandler(int signal)
{
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}
void installOwnHandler()
{
    std::signal(SIGSEGV, ownHandler);
}
#endif

void lockStandardOutput()
{
#if defined(_WIN32)
    _lock_file(stdout);
#else
    flockfile(stdout);
#endif
}

const bool ownHandlerAtLoad = [] {
    if (environmentNumber("FAKE_OWN_HANDLER_AT_LOAD", 0) != 0)
        installOwnHandler();
    return true;
}();

// Before the call answers; on its thread.
void onCall(int32_t called)
{
    const std::string w = what();
    if (w.empty())
        return;
    if (called == FAKE_STOP_FRAME) {
        if (w == "hang-crash" && !stopping.exchange(true)) {
            // The hung call crashes meanwhile; this stop stays under way a little beyond it.
            for (int waited = 0; !crashed && waited < 400; waited += 5)
                delay(5);
            delay(50);
        }
        if (w == "crash-twice" && crashed && ++stopsAfterCrash == 2)
            crash("access");
    }
    if (called != entry())
        return;
    const int n = ++entryCalls;
    if (w.rfind("exit:", 0) == 0 && n == 1)
        std::exit(std::atoi(w.c_str() + 5));
    if (w == "abort" && n == 1)
        std::abort();
    if (w == "terminate" && n == 1)
        std::terminate(); // as an exception that leaves a noexcept function

    if (w == "thread-crash" && n == 1)
        std::thread([] { crash("access"); }).detach();
    if (w == "own-handler" && n == 1)
        installOwnHandler();
    if (w == "own-handler" && n == 2)
        crash("access");
    if (w == "printf-crash" && n == 1) {
        lockStandardOutput();
        crash("access");
    }
    if (w == "hang-crash" && n == 1) {
        while (!stopping)
            delay(5);
        crashed = true;
        crash("access");
    }
    if (w == "crash-twice" && n == 1) {
        crashed = true;
        crash("access");
    }
}

} // namespace misbehaviour

thread_local int callsUnderWay = 0; // of this thread, in this library

// --- Inside a call: the thread's messages, an abort, a failing entry point -------------------
// As a library does whose driver shows a message box, runs a message loop or a COM wait inside
// its calls, or that aborts:
//   FAKE_PUMP_ENTRY, FAKE_PUMP_MS: each call of that entry point runs the thread's messages
//     (PeekMessage, DispatchMessage) for so long before it returns, on Windows; elsewhere it
//     waits as long, since a library there cannot run the window's events.
//   FAKE_ABORT_ENTRY: each call of that entry point calls abort().
//   FAKE_FAIL_ENTRY, FAKE_FAIL_RESULT: each call of that entry point returns that result (-1
//     unless given), as Fake_SetResult does; for a poll that fails, Pelox_WaitForBuffer.
// Fake_RunInsideNextCall: the next call of the entry point runs the function inside it, as a
// message dispatched there runs a handler of the window; Fake_NestedCalls counts the calls that
// came while another one of the same thread was under way.
struct InsideCall
{
    int32_t pumpEntry = entryNamed(std::getenv("FAKE_PUMP_ENTRY"));
    int32_t pumpMs = environmentNumber("FAKE_PUMP_MS", 0);
    int32_t abortEntry = entryNamed(std::getenv("FAKE_ABORT_ENTRY"));
    int32_t failEntry = entryNamed(std::getenv("FAKE_FAIL_ENTRY"));
    int32_t failResult = environmentNumber("FAKE_FAIL_RESULT", -1);
    int32_t runEntry = -1;
    void (*run)(void *) = nullptr;
    void *runArgument = nullptr;
    int32_t nestedCalls = 0;
};

InsideCall &insideCall()
{
    static InsideCall inside;
    return inside;
}

void runMessages(int32_t ms)
{
#if defined(_WIN32)
    const int64_t untilNs = MonotonicNs() + int64_t(ms) * 1000000;
    while (MonotonicNs() < untilNs) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 1, QS_ALLINPUT);
    }
#else
    delay(ms);
#endif
}

// Under the script's lock, as the call is answered: the forced result.
template<typename Result> Result misbehave(FakeEntry entry, Result result)
{
    InsideCall &inside = insideCall();
    if (callsUnderWay > 1)
        ++inside.nestedCalls;
    return inside.failEntry == entry ? Result(inside.failResult) : result;
}

// After the lock is let go, so that a last stop after the abort can call again: the abort, the
// messages, or the function, run inside the call.
void runInside(FakeEntry entry)
{
    std::unique_lock lock(scriptMutex);
    InsideCall &inside = insideCall();
    const bool abortNow = inside.abortEntry == entry;
    const int32_t pumpMs = inside.pumpEntry == entry ? inside.pumpMs : 0;
    void (*run)(void *) = inside.runEntry == entry ? inside.run : nullptr;
    void *argument = inside.runArgument;
    if (run)
        inside.runEntry = -1;
    lock.unlock();
    if (abortNow)
        std::abort();
    if (run)
        run(argument);
    if (pumpMs > 0)
        runMessages(pumpMs);
}
// ---------------------------------------------------------------------------------------------

// One call: recorded on arrival, answered by body under the lock, then delayed as scripted.
template<typename Body> auto answer(FakeEntry entry, int32_t handle, Body body)
{
    if (callsUnderWay > 0)
        callLog().write("nested", entry, handle, callsUnderWay);
    ++callsUnderWay;
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    const size_t index = (record(s, entry, handle), s.calls.size() - 1);
    lock.unlock();
    misbehaviour::onCall(entry);
    lock.lock();
    FakeCall &call = s.calls[index];
    auto result = misbehave(entry, body(s, call));
    if (s.resultEntry == entry)
        result = decltype(result)(s.forcedResult);
    call.result = result;
    const int32_t ms = s.delayMs;
    const bool hang = s.hangEntry == entry && s.hangCalls != 0;
    if (hang && s.hangCalls > 0)
        --s.hangCalls;
    const int32_t hangMs = hang ? s.hangMs : 0;
    const int32_t alertableMs = s.alertableEntry == entry ? s.alertableMs : 0;
    const std::string crashKind = s.crashEntry == entry ? s.crashKind : std::string();
    if (s.manualClock)
        s.manualNs += int64_t(ms) * 1000000;
    lock.unlock();
    if (!crashKind.empty())
        crash(crashKind);
    runInside(entry);
    if (!s.manualClock)
        delay(ms);
    delayAlertably(alertableMs);
    if (hangMs > 0)
        markHang();
    delay(hangMs); // in real time even on the manual clock: it hangs the caller's thread
    callLog().write("return", entry, handle, int32_t(result));
    --callsUnderWay;
    return result;
}

int32_t failOrZero(const Script &s)
{
    return s.failEverything ? -1 : 0;
}

} // namespace

#ifndef FAKE_OMIT_Pelox_GetApiVersion
extern "C" PELOX_EXPORT int16_t PELOX_CALL Pelox_GetApiVersion(void)
{
#if defined(_WIN32)
    // FAKE_LOAD_LATER: a DLL loaded by its bare name here, as a card library may load a helper.
    if (const char *later = std::getenv("FAKE_LOAD_LATER"))
        LoadLibraryA(later);
#endif
    return answer(FAKE_GET_API_VERSION, 0,
                  [](Script &s, FakeCall &) { return s.failEverything ? int16_t(-1) : s.version; });
}
#endif

#ifndef FAKE_OMIT_Pelox_GetPhysicalDevices
extern "C" PELOX_EXPORT int32_t PELOX_CALL Pelox_GetPhysicalDevices(void)
{
    return answer(FAKE_GET_PHYSICAL_DEVICES, 0,
                  [](Script &s, FakeCall &) { return s.failEverything ? -1 : s.deviceCount; });
}
#endif

#ifndef FAKE_OMIT_Pelox_OpenDevice
extern "C" PELOX_EXPORT int32_t PELOX_CALL Pelox_OpenDevice(int32_t cardNumber, int32_t)
{
    return answer(FAKE_OPEN_DEVICE, cardNumber, [cardNumber](Script &s, FakeCall &) {
        int32_t handle = 1000 + cardNumber;
        if (s.failEverything || s.openMode == FAKE_OPEN_ZERO)
            handle = 0;
        else if (s.openMode == FAKE_OPEN_REPEATED)
            handle = 1000;
        if (handle != 0)
            s.openHandles.insert(handle);
        return handle;
    });
}
#endif

#ifndef FAKE_OMIT_Pelox_StopFrame
extern "C" PELOX_EXPORT int32_t PELOX_CALL Pelox_StopFrame(int32_t handle)
{
    return answer(FAKE_STOP_FRAME, handle, [](Script &s, FakeCall &) { return failOrZero(s); });
}
#endif

#ifndef FAKE_OMIT_Pelox_CloseDevice
extern "C" PELOX_EXPORT int32_t PELOX_CALL Pelox_CloseDevice(int32_t handle)
{
    return answer(FAKE_CLOSE_DEVICE, handle, [handle](Script &s, FakeCall &) {
        s.openHandles.erase(handle);
        return failOrZero(s);
    });
}
#endif

#ifndef FAKE_OMIT_Pelox_WaitForBuffer
extern "C" PELOX_EXPORT int32_t PELOX_CALL Pelox_WaitForBuffer(int32_t handle, int32_t,
                                                               int32_t *buffer2, int16_t *buffer)
{
    return answer(FAKE_WAIT_FOR_BUFFER, handle, [=](Script &s, FakeCall &) {
        ++s.pollsSinceSend;
        if (!s.failEverything) {
            *buffer = s.readyOnPoll > 0 && s.pollsSinceSend >= s.readyOnPoll ? 1 : 0;
            *buffer2 = 0;
        }
        return failOrZero(s);
    });
}
#endif

#ifndef FAKE_OMIT_Pelox_SendFrame
extern "C" PELOX_EXPORT int32_t PELOX_CALL Pelox_SendFrame(int32_t handle, const FramePoint *points,
                                                           int32_t count, int32_t scanRate, int32_t,
                                                           int32_t)
{
    return answer(FAKE_SEND_FRAME, handle, [=](Script &s, FakeCall &call) {
        call.count = count;
        call.rate = scanRate;
        s.pollsSinceSend = 0;
        if (points && count > 0 && count <= PELOX_MAX_POINTS)
            s.lastFrame.assign(points, points + count);
        return failOrZero(s);
    });
}
#endif

FAKE_EXPORT void Fake_Reset(void)
{
    std::lock_guard lock(scriptMutex);
    script() = fromEnvironment();
    insideCall() = InsideCall();
}

FAKE_EXPORT void Fake_RunInsideNextCall(int32_t entry, void (*run)(void *), void *argument)
{
    std::lock_guard lock(scriptMutex);
    insideCall().runEntry = run ? entry : -1;
    insideCall().run = run;
    insideCall().runArgument = argument;
}

FAKE_EXPORT int32_t Fake_NestedCalls(void)
{
    std::lock_guard lock(scriptMutex);
    return insideCall().nestedCalls;
}

namespace {
template<typename T> void setScript(T Script::*field, T value)
{
    std::lock_guard lock(scriptMutex);
    script().*field = value;
}
} // namespace

FAKE_EXPORT void Fake_SetVersion(int16_t version)
{
    setScript(&Script::version, version);
}

FAKE_EXPORT void Fake_SetDeviceCount(int32_t count)
{
    setScript(&Script::deviceCount, count);
}

FAKE_EXPORT void Fake_SetReadyOnPoll(int32_t n)
{
    setScript(&Script::readyOnPoll, n);
}

FAKE_EXPORT void Fake_SetCallDelayMs(int32_t ms)
{
    setScript(&Script::delayMs, ms);
}

FAKE_EXPORT void Fake_SetFailEverything(int32_t on)
{
    setScript(&Script::failEverything, on != 0);
}

FAKE_EXPORT void Fake_SetOpenMode(int32_t mode)
{
    setScript(&Script::openMode, mode);
}

FAKE_EXPORT void Fake_SetHang(int32_t entry, int32_t ms, int32_t calls)
{
    std::lock_guard lock(scriptMutex);
    script().hangEntry = entry;
    script().hangMs = ms;
    script().hangCalls = calls;
}

FAKE_EXPORT void Fake_SetResult(int32_t entry, int32_t result)
{
    std::lock_guard lock(scriptMutex);
    script().resultEntry = entry;
    script().forcedResult = result;
}

FAKE_EXPORT int32_t Fake_CallCount(void)
{
    std::lock_guard lock(scriptMutex);
    return int32_t(script().calls.size());
}

FAKE_EXPORT int32_t Fake_GetCall(int32_t index, FakeCall *call)
{
    std::lock_guard lock(scriptMutex);
    const auto &calls = script().calls;
    if (index < 0 || index >= int32_t(calls.size()) || !call)
        return -1;
    *call = calls[size_t(index)];
    return 0;
}

FAKE_EXPORT int32_t Fake_LastFrame(FramePoint *points, int32_t max)
{
    std::lock_guard lock(scriptMutex);
    const auto &frame = script().lastFrame;
    const int32_t n = std::min<int32_t>(max, int32_t(frame.size()));
    if (n > 0)
        std::memcpy(points, frame.data(), size_t(n) * sizeof(FramePoint));
    return n;
}

FAKE_EXPORT void Fake_UseManualClock(int32_t on)
{
    std::lock_guard lock(scriptMutex);
    Script &s = script();
    if (on && !s.manualClock)
        s.manualNs = MonotonicNs();
    s.manualClock = on != 0;
}

FAKE_EXPORT void Fake_AdvanceClock(int64_t ns)
{
    std::lock_guard lock(scriptMutex);
    script().manualNs += ns;
}
