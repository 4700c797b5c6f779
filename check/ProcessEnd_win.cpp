#include "ProcessEnd.h"

#include <cstdio>
#include <windows.h>

namespace ProcessEnd {

namespace {

std::atomic<bool> requested {false};

// TerminateProcess rather than ExitProcess: the latter runs every DLL's detach code under the
// loader lock, which a library hanging in its own start-up still holds.
[[noreturn]] void endProcess(UINT status)
{
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), status);
    for (;;)
        Sleep(INFINITE);
}

// Runs on a thread of its own. Windows ends the process when a close, log-off or shut-down
// event's handler returns, so that handler waits for the check to end it.
BOOL WINAPI onConsoleEvent(DWORD event)
{
    if (requested.exchange(true))
        endProcess(STATUS_CONTROL_C_EXIT);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        Sleep(INFINITE);
    return TRUE;
}

} // namespace

void InstallInterruptHandlers()
{
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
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
