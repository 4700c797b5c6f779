#include "ProcessWatch.h"

#include <windows.h>

// A process that cannot be opened has ended already, or was never there.
ProcessWatch::ProcessWatch(int64_t pid)
    : pid(pid)
    , handle(OpenProcess(SYNCHRONIZE, FALSE, DWORD(pid)))
{ }

ProcessWatch::~ProcessWatch()
{
    if (handle)
        CloseHandle(handle);
}

bool ProcessWatch::lives() const
{
    return handle && WaitForSingleObject(handle, 0) == WAIT_TIMEOUT;
}
