#include "ConsoleEvents.h"

#include "ConsoleText.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace {

constexpr DWORD PollMs = 50; // how often the deadlines are looked at once an event came

// What the handler threads share with the program. Never destroyed: a handler thread may still
// be inside it while the process ends.
struct Shared
{
    std::mutex mutex;
    bool active = false; // a ConsoleEvents object is there to take events
    std::function<void(unsigned long)> take;
    std::string notice;
    int events = 0;
    int64_t firstNs = 0;
    bool said = false;
    std::atomic<int64_t> aliveNs {0}; // the UI thread's last sign of life, by the steady clock
};

Shared &shared()
{
    static Shared *state = new Shared;
    return *state;
}

int64_t steadyNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr int64_t msToNs(int64_t ms)
{
    return ms * 1000000;
}

bool endsTheProcessOnReturn(DWORD event)
{
    return event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
}

// TerminateProcess: ExitProcess would run every DLL's detach code, the card library's among them,
// whose call is what hangs.
[[noreturn]] void endNow()
{
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    for (;;)
        Sleep(INFINITE);
}

// Until the program has let go of the events: then a Ctrl+C is done with, and a close waits for
// the process to end, which it is about to.
BOOL watch(DWORD event)
{
    Shared &s = shared();
    for (;;) {
        Sleep(PollMs);
        std::lock_guard lock(s.mutex);
        if (!s.active) {
            if (!endsTheProcessOnReturn(event))
                return TRUE;
            break;
        }
        const int64_t now = steadyNs();
        if (now - std::max(s.firstNs, s.aliveNs.load()) < msToNs(ConsoleEvents::StuckMs))
            continue;
        if (!s.said) {
            ConsoleText::Write(stderr, s.notice);
            s.said = true;
        }
        if (s.events >= 2 || now - s.firstNs >= msToNs(ConsoleEvents::LastChanceMs))
            endNow();
    }
    Sleep(INFINITE);
    return TRUE;
}

BOOL WINAPI onConsoleEvent(DWORD event)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        if (!s.active)
            return FALSE; // the system's handling: the process ends
        if (s.events++ == 0)
            s.firstNs = steadyNs();
        s.take(event);
    }
    return watch(event);
}

} // namespace

ConsoleEvents::ConsoleEvents(std::string notice, std::function<void(unsigned long event)> take)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        s.notice = std::move(notice) + "\n";
        s.take = std::move(take);
        s.active = true;
    }
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ConsoleEvents::~ConsoleEvents()
{
    Shared &s = shared();
    std::lock_guard lock(s.mutex);
    s.active = false;
    s.take = nullptr;
}

void ConsoleEvents::alive()
{
    shared().aliveNs.store(steadyNs());
}
