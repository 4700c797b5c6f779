#include "ProcessEnd.h"

#include "CallGate.h"

#include <cstdio>
#include <thread>
#include <windows.h>

namespace ProcessEnd {

namespace {

std::atomic<bool> requested {false};
const ConsoleText::Utf8Output *console = nullptr; // set once, before any handler can run
HANDLE windowReady = nullptr; // set by the session's thread once its window exists, or cannot

// TerminateProcess rather than ExitProcess: the latter runs every DLL's detach code under the
// loader lock, which a library hanging in its own start-up still holds. The console's code page
// is given back first, as an ordinary end gives it back.
[[noreturn]] void endProcess(UINT status)
{
    // No flush: the report's lines are out already, and a faulting thread may hold stdout's lock.
    if (console)
        console->restore();
    TerminateProcess(GetCurrentProcess(), status);
    for (;;)
        Sleep(INFINITE);
}

// The first end from outside sets the request, the next ends the process at once.
void request()
{
    if (requested.exchange(true))
        endProcess(STATUS_CONTROL_C_EXIT);
}

// Runs on a thread of its own. Windows ends the process when a close, log-off or shut-down
// event's handler returns, so that handler waits for the check to end it.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    request();
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

// A process that has loaded user32 (shell32 does, for the command line) gets no log-off or
// shut-down console event: the session's end comes to its top-level windows instead. Once
// WM_ENDSESSION returns, Windows may end the process at any moment, so it waits, as the console
// handler does, for the check to stop and close the cards and end.
// taskkill without /F closes a process's top-level windows (WM_CLOSE): taken as Ctrl+C is, and
// the window stays, for the session's end.
LRESULT CALLBACK onSessionMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_CLOSE) {
        request();
        return 0;
    }
    if (message == WM_ENDSESSION) {
        if (wParam) {
            request();
            Sleep(INFINITE);
        }
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

bool createSessionWindow()
{
    WNDCLASSW windowClass {};
    windowClass.lpfnWndProc = onSessionMessage;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"PeloxPruefenSitzung";
    return RegisterClassW(&windowClass)
        && CreateWindowExW(0, windowClass.lpszClassName, L"pelox-pruefen", WS_OVERLAPPED, 0, 0, 0,
                           0, nullptr, nullptr, windowClass.hInstance, nullptr);
}

// A hidden top-level window (a message-only window gets no broadcast) and its message loop.
void answerSessionEnd()
{
    CallGate::ThisThreadIsTheChecks();
    const bool created = createSessionWindow();
    SetEvent(windowReady);
    if (!created)
        return;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
}

} // namespace

void InstallInterruptHandlers(const ConsoleText::Utf8Output &output)
{
    console = &output;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    // Started before the library is loaded: a library hanging in its start-up holds the loader,
    // and no thread begins while it does. The check goes on once the window exists, so that a
    // taskkill or the session's end that comes early is not lost; a window that takes longer
    // than a few seconds (a display that does not answer) is not waited for.
    windowReady = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread(answerSessionEnd).detach();
    if (windowReady)
        WaitForSingleObject(windowReady, 5000);
}

const std::atomic<bool> &InterruptRequested()
{
    return requested;
}

void EndAsInterrupted()
{
    endProcess(STATUS_CONTROL_C_EXIT);
}

void EndNow(int status)
{
    endProcess(UINT(status));
}

} // namespace ProcessEnd
