// The tests' scriptable card library. Built once complete and once without each entry point
// (FAKE_OMIT names the one left out), so that a missing entry point can be tried.

#include "FakePelox.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <time.h>
#include <vector>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

struct Script
{
    int16_t version = 210;
    int32_t deviceCount = 3;
    int32_t readyOnPoll = 1;
    int32_t delayMs = 0;
    bool failEverything = false;
    int32_t openMode = FAKE_OPEN_NORMAL;
    int32_t pollsSinceSend = 0;
    std::set<int32_t> openHandles;
    std::vector<FakeCall> calls;
    std::vector<FramePoint> lastFrame;
};

std::mutex scriptMutex;

Script &script()
{
    static Script s;
    return s;
}

int64_t monotonicNs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Records the call's arrival before any delay, so that a test sees when the program called.
FakeCall &record(Script &s, FakeEntry entry, int32_t handle)
{
    FakeCall call {};
    call.ns = monotonicNs();
    call.entry = entry;
    call.handle = handle;
    call.handleWasOpen = s.openHandles.count(handle) ? 1 : 0;
    s.calls.push_back(call);
    return s.calls.back();
}

void delay(int32_t ms)
{
    if (ms > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

} // namespace

#ifndef FAKE_OMIT_Pelox_GetApiVersion
FAKE_EXPORT int16_t Pelox_GetApiVersion(void)
{
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    FakeCall &call = record(s, FAKE_GET_API_VERSION, 0);
    const int16_t version = s.failEverything ? int16_t(-1) : s.version;
    call.result = version;
    const int32_t ms = s.delayMs;
    lock.unlock();
    delay(ms);
    return version;
}
#endif

#ifndef FAKE_OMIT_Pelox_GetPhysicalDevices
FAKE_EXPORT int32_t Pelox_GetPhysicalDevices(void)
{
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    FakeCall &call = record(s, FAKE_GET_PHYSICAL_DEVICES, 0);
    const int32_t count = s.failEverything ? -1 : s.deviceCount;
    call.result = count;
    const int32_t ms = s.delayMs;
    lock.unlock();
    delay(ms);
    return count;
}
#endif

#ifndef FAKE_OMIT_Pelox_OpenDevice
FAKE_EXPORT int32_t Pelox_OpenDevice(int32_t cardNumber, int32_t)
{
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    FakeCall &call = record(s, FAKE_OPEN_DEVICE, cardNumber);
    int32_t handle = 1000 + cardNumber;
    if (s.failEverything || s.openMode == FAKE_OPEN_ZERO)
        handle = 0;
    else if (s.openMode == FAKE_OPEN_REPEATED)
        handle = 1000;
    if (handle != 0)
        s.openHandles.insert(handle);
    call.result = handle;
    const int32_t ms = s.delayMs;
    lock.unlock();
    delay(ms);
    return handle;
}
#endif

namespace {
int32_t handleCall(FakeEntry entry, int32_t handle, bool closes)
{
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    FakeCall &call = record(s, entry, handle);
    call.result = s.failEverything ? -1 : 0;
    if (closes)
        s.openHandles.erase(handle);
    const int32_t result = call.result;
    const int32_t ms = s.delayMs;
    lock.unlock();
    delay(ms);
    return result;
}
} // namespace

#ifndef FAKE_OMIT_Pelox_StopFrame
FAKE_EXPORT int32_t Pelox_StopFrame(int32_t handle)
{
    return handleCall(FAKE_STOP_FRAME, handle, false);
}
#endif

#ifndef FAKE_OMIT_Pelox_CloseDevice
FAKE_EXPORT int32_t Pelox_CloseDevice(int32_t handle)
{
    return handleCall(FAKE_CLOSE_DEVICE, handle, true);
}
#endif

#ifndef FAKE_OMIT_Pelox_WaitForBuffer
FAKE_EXPORT int32_t Pelox_WaitForBuffer(int32_t handle, int32_t, int32_t *buffer2, int16_t *buffer)
{
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    FakeCall &call = record(s, FAKE_WAIT_FOR_BUFFER, handle);
    ++s.pollsSinceSend;
    const bool ready = s.readyOnPoll > 0 && s.pollsSinceSend >= s.readyOnPoll;
    call.result = s.failEverything ? -1 : 0;
    if (!s.failEverything) {
        *buffer = ready ? 1 : 0;
        *buffer2 = 0;
    }
    const int32_t result = call.result;
    const int32_t ms = s.delayMs;
    lock.unlock();
    delay(ms);
    return result;
}
#endif

#ifndef FAKE_OMIT_Pelox_SendFrame
FAKE_EXPORT int32_t Pelox_SendFrame(int32_t handle, const FramePoint *points, int32_t count,
                                    int32_t scanRate, int32_t, int32_t)
{
    std::unique_lock lock(scriptMutex);
    Script &s = script();
    FakeCall &call = record(s, FAKE_SEND_FRAME, handle);
    call.count = count;
    call.rate = scanRate;
    call.result = s.failEverything ? -1 : 0;
    s.pollsSinceSend = 0;
    if (points && count > 0 && count <= PELOX_MAX_POINTS)
        s.lastFrame.assign(points, points + count);
    const int32_t result = call.result;
    const int32_t ms = s.delayMs;
    lock.unlock();
    delay(ms);
    return result;
}
#endif

FAKE_EXPORT void Fake_Reset(void)
{
    std::lock_guard lock(scriptMutex);
    script() = Script();
}

namespace {
template<typename T>
void setScript(T Script::*field, T value)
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
