#include "FaultStop.h"

#include <cstdio>
#include <windows.h>

namespace FaultStopPlatform {

namespace {

HANDLE wake = nullptr; // an event: set from the exception filter or the abort handler

} // namespace

void Prepare()
{
    if (!wake)
        wake = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

void Wake()
{
    if (wake)
        SetEvent(wake);
}

void WaitForWake()
{
    if (wake)
        WaitForSingleObject(wake, INFINITE);
}

void Release()
{
    Wake();
}

// TerminateProcess runs no DLL's unload code, so nothing calls into the library that faulted;
// the exit code is the exception's, as when Windows ends a process for it.
void EndAsFault(const CrashGuard::Crash &crash)
{
    EndNow(int(crash.code));
}

void EndNow(int status)
{
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), UINT(status));
    for (;;)
        Sleep(INFINITE);
}

} // namespace FaultStopPlatform
