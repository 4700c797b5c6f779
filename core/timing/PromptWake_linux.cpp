#include "PromptWake.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdint>

namespace {

// The kernel's struct sched_attr; glibc 2.36 declares neither it nor the calls.
struct SchedAttr
{
    uint32_t size;
    uint32_t sched_policy;
    uint64_t sched_flags;
    int32_t sched_nice;
    uint32_t sched_priority;
    uint64_t sched_runtime; // for the normal policy: the slice asked for; 0 the default
    uint64_t sched_deadline;
    uint64_t sched_period;
    uint32_t sched_util_min;
    uint32_t sched_util_max;
};

constexpr uint64_t PromptSliceNs = 100000; // the shortest the kernel grants

// Everything else (policy, nice value, flags) stays as it is, so no privilege is needed.
bool setSlice(uint64_t ns)
{
    SchedAttr attr {};
    if (syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0)
        return false;
    attr.size = sizeof attr;
    attr.sched_runtime = ns;
    return syscall(SYS_sched_setattr, 0, &attr, 0) == 0;
}

} // namespace

bool PromptWake::hold()
{
    if (!holding)
        holding = setSlice(PromptSliceNs);
    return holding;
}

void PromptWake::release()
{
    if (holding)
        setSlice(0);
    holding = false;
}
