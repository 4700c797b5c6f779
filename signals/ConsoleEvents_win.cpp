#include "ConsoleEvents.h"

#include "ConsoleText.h"

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>

namespace {

constexpr auto PollTime = std::chrono::milliseconds(50); // the deadlines, once an event came

// What the handler shares with the watching thread. Never destroyed: a handler may still be in
// it while the process ends.
struct Shared
{
    std::mutex mutex;
    std::condition_variable wake;
    bool active = false; // a ConsoleEvents object takes the events
    bool stopping = false; // ... and is going
    std::function<void(unsigned long)> take;
    std::string notice;
    int events = 0;
    int64_t firstNs = 0;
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

// Runs on a thread of Windows' own for each event. A close, log-off or shut-down event ends the
// process once its handler returns, so that handler waits for the program, or the watching
// thread, to end it; a Ctrl+C or Ctrl+Break handler returns at once, so that the next one can
// come.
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
    s.wake.notify_all();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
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

} // namespace

ConsoleEvents::ConsoleEvents(std::string notice, std::function<void(unsigned long event)> take)
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        s.notice = std::move(notice) + "\n";
        s.take = std::move(take);
        s.active = true;
        s.stopping = false;
    }
    thread = std::thread(&ConsoleEvents::watch);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

ConsoleEvents::~ConsoleEvents()
{
    Shared &s = shared();
    {
        std::lock_guard lock(s.mutex);
        s.active = false;
        s.stopping = true;
        s.take = nullptr;
    }
    s.wake.notify_all();
    thread.join();
}

void ConsoleEvents::alive()
{
    shared().aliveNs.store(steadyNs());
}

void ConsoleEvents::watch()
{
    Shared &s = shared();
    bool said = false;
    std::unique_lock lock(s.mutex);
    for (;;) {
        if (s.events == 0)
            s.wake.wait(lock, [&s] { return s.stopping || s.events > 0; });
        else
            s.wake.wait_for(lock, PollTime, [&s] { return s.stopping; });
        if (s.stopping)
            return;
        const int64_t now = steadyNs();
        if (now - std::max(s.firstNs, s.aliveNs.load()) < msToNs(StuckMs))
            continue;
        if (!said) {
            ConsoleText::Write(stderr, s.notice);
            said = true;
        }
        if (s.events >= 2 || now - s.firstNs >= msToNs(LastChanceMs))
            endNow();
    }
}
