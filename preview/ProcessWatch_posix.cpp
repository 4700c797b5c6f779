/*
 * Fixes at construction which liveness test later lives() calls use.
 */
#include "ProcessWatch.h"

#include <cerrno>
#include <csignal>
#include <unistd.h>

ProcessWatch::ProcessWatch(int64_t pid)
    : pid(pid)
    , isParent(getppid() == pid_t(pid))
{ }

ProcessWatch::~ProcessWatch() = default;

bool ProcessWatch::lives() const
{
    if (isParent)
        return getppid() == pid_t(pid);
    // Signal 0 delivers nothing; EPERM still means the process exists.
    return kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
