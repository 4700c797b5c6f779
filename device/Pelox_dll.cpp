/*
 * Forwards each call to the card library, which is loaded when first needed and whose entry points
 * are looked up one by one and cached. A call that cannot be bound returns a fallback value and
 * records the failure; the caller sees it with HasFailure and fetches and clears it with
 * TakeFailure. Points, PointIndex and ScanRate hold the frame that the output tick fills and then
 * passes to Pelox_SendFrame.
 */
#include "Pelox_dll.h"

#include <cstdio>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace Pelox_dll {

FramePoint Points[MaxPoints];
// Index of the last point, so the count sent is one more; -1 means an empty frame.
int32_t PointIndex = -1;
int32_t ScanRate = 0;
int32_t ApiVersion = 0;

namespace {

#if defined(_WIN32)
using LibraryHandle = HMODULE;
#else
using LibraryHandle = void *;
#endif

// Stays loaded once found, because the cached entry points below lead into it.
LibraryHandle library = nullptr;
// The first failure since the last TakeFailure; later ones are printed but do not replace it.
BindingFailure pendingFailure;
std::set<std::string> reportedMessages; // each loader message goes to standard error once

// The file name asked of the platform loader; its ordinary search decides which one is used.
const char *LibraryName()
{
#if defined(_WIN32)
    return "Pelox.dll";
#else
    return "libpelox.so";
#endif
}

std::string lastLoaderMessage()
{
#if defined(_WIN32)
    return "Windows error " + std::to_string(GetLastError());
#else
    // Reading the message also clears it, and null means nothing has failed since the last read.
    const char *message = dlerror();
    return message ? message : "unknown loader error";
#endif
}

void recordFailure(BindingFailure::Kind kind, const char *entryPoint, const std::string &message)
{
    // The entry point is part of the key, so one missing library prints a line for each function
    // that asked for it.
    std::string line = std::string(entryPoint) + ": " + message;
    if (reportedMessages.insert(line).second)
        std::fprintf(stderr, "pelox-ausgabe: %s\n", line.c_str());
    if (pendingFailure.kind == BindingFailure::None)
        pendingFailure = {kind, entryPoint, message};
}

// A library that is missing is looked for again on the next call, so that one installed while
// the program runs is found by the next search.
bool loadLibrary(const char *entryPoint)
{
    if (library)
        return true;
#if defined(_WIN32)
    library = LoadLibraryA(LibraryName());
#else
    // RTLD_NOW makes a library with unresolved functions fail here, where it is recorded, and not
    // in the middle of a later call.
    library = dlopen(LibraryName(), RTLD_NOW | RTLD_LOCAL);
#endif
    if (!library)
        recordFailure(BindingFailure::LibraryMissing, entryPoint, lastLoaderMessage());
    return library != nullptr;
}

void *findSymbol(const char *name)
{
#if defined(_WIN32)
    return reinterpret_cast<void *>(GetProcAddress(library, name));
#else
    // Drops any older message, so that lastLoaderMessage reports on this lookup.
    dlerror();
    return dlsym(library, name);
#endif
}

// Returns the cached entry point, resolving it on first use; nullptr when it cannot be found.
template<typename Fn> Fn resolve(Fn &cache, const char *name)
{
    if (cache)
        return cache;
    if (!loadLibrary(name))
        return nullptr;
    cache = reinterpret_cast<Fn>(findSymbol(name));
    // The cache stays null after a failed lookup, so the next call tries again.
    if (!cache)
        recordFailure(BindingFailure::EntryPointMissing, name, lastLoaderMessage());
    return cache;
}

Pelox_GetApiVersion_Fn getApiVersion = nullptr;
Pelox_GetPhysicalDevices_Fn getPhysicalDevices = nullptr;
Pelox_OpenDevice_Fn openDevice = nullptr;
Pelox_StopFrame_Fn stopFrame = nullptr;
Pelox_CloseDevice_Fn closeDevice = nullptr;
Pelox_WaitForBuffer_Fn waitForBuffer = nullptr;
Pelox_SendFrame_Fn sendFrame = nullptr;

} // namespace

BindingFailure TakeFailure()
{
    BindingFailure failure = pendingFailure;
    pendingFailure = {};
    return failure;
}

bool HasFailure()
{
    return pendingFailure.kind != BindingFailure::None;
}

int16_t Pelox_GetApiVersion()
{
    // The fallback 0 does not prove a failure by itself; HasFailure does.
    auto fn = resolve(getApiVersion, "Pelox_GetApiVersion");
    return fn ? fn() : 0;
}

int32_t Pelox_GetPhysicalDevices()
{
    auto fn = resolve(getPhysicalDevices, "Pelox_GetPhysicalDevices");
    return fn ? fn() : -1;
}

int32_t Pelox_OpenDevice(int32_t cardNumber, int32_t reserved)
{
    auto fn = resolve(openDevice, "Pelox_OpenDevice");
    return fn ? fn(cardNumber, reserved) : 0;
}

int32_t Pelox_StopFrame(int32_t handle)
{
    auto fn = resolve(stopFrame, "Pelox_StopFrame");
    return fn ? fn(handle) : -1;
}

int32_t Pelox_CloseDevice(int32_t handle)
{
    auto fn = resolve(closeDevice, "Pelox_CloseDevice");
    return fn ? fn(handle) : -1;
}

int32_t Pelox_WaitForBuffer(int32_t handle, int32_t reserved, int32_t *buffer2, int16_t *buffer)
{
    // When unbound, neither buffer is written, so the caller sets its flag beforehand.
    auto fn = resolve(waitForBuffer, "Pelox_WaitForBuffer");
    return fn ? fn(handle, reserved, buffer2, buffer) : -1;
}

int32_t Pelox_SendFrame(int32_t handle, const FramePoint *points, int32_t count, int32_t scanRate,
                        int32_t reserved1, int32_t reserved2)
{
    auto fn = resolve(sendFrame, "Pelox_SendFrame");
    return fn ? fn(handle, points, count, scanRate, reserved1, reserved2) : -1;
}

} // namespace Pelox_dll
