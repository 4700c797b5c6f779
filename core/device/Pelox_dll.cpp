#include "Pelox_dll.h"

#include "LibraryLoader.h"
#include "StackCheck.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace Pelox_dll {

FramePoint Points[MaxPoints];
int32_t PointIndex = -1;
int32_t ScanRate = 0;
int32_t ApiVersion = 0;

namespace {

LibraryLoader::Handle library = nullptr;
std::string libraryFile; // set by UseLibraryFile; empty: the platform's search by name
std::string programName = "pelox-ausgabe";
BindingFailure pendingFailure;
std::set<std::string> reportedMessages; // each loader message and folder list is said once
thread_local int callsUnderWay = 0; // on this thread: library code is running (CallUnderWay)

// The library's code runs on this thread for as long as it lives: a call, or its load.
struct UnderWay
{
    UnderWay() { ++callsUnderWay; }
    ~UnderWay() { --callsUnderWay; }
    UnderWay(const UnderWay &) = delete;
    UnderWay &operator=(const UnderWay &) = delete;
};

template<typename Fn, typename... Args> auto callLibrary(Fn fn, Args... args)
{
    const UnderWay underWay;
    return StackCheck::Call(fn, args...); // a cdecl library's calls measured (32-bit Windows)
}

// What to do about it first, where the loader can tell, then the loader's message, once; for a
// library looked for by name, then every folder the loader looked in, one a line, once for each
// list, and how to name a library elsewhere.
void printFailure(const BindingFailure &failure)
{
    const char *name = programName.c_str();
    if (reportedMessages.insert(failure.entryPoint + ": " + failure.loaderMessage).second) {
        if (!failure.remedy.empty())
            std::fprintf(stderr, "%s: %s\n", name, failure.remedy.c_str());
        std::fprintf(stderr, "%s: %s: %s\n", name, failure.entryPoint.c_str(),
                     failure.loaderMessage.c_str());
    }
    std::string folders;
    for (const BindingFailure::Folder &folder : failure.searched)
        folders += name + std::string(":   ") + folder.path + " (" + folder.source + ")\n";
    if (folders.empty() || !reportedMessages.insert(failure.file + "\n" + folders).second)
        return;
    std::fprintf(stderr, "%s: %s gesucht in, der Reihe nach:\n%s", name, failure.file.c_str(),
                 folders.c_str());
    std::fprintf(stderr, "%s: eine Pelox-Bibliothek an anderem Ort: %s --bibliothek DATEI\n", name,
                 name);
}

void recordFailure(BindingFailure failure)
{
    printFailure(failure);
    if (pendingFailure.kind == BindingFailure::None)
        pendingFailure = std::move(failure);
}

// A library that is missing is looked for again on the next call, so that one installed while
// the program runs is found by the next search.
bool loadLibrary(const char *entryPoint)
{
    if (!library) {
        const UnderWay underWay; // its start-up code runs now
        library = LibraryLoader::Load(libraryFile);
    }
    if (!library)
        recordFailure(LibraryLoader::LoadFailure(libraryFile, entryPoint));
    return library != nullptr;
}

// Each entry point's name and the bytes of its arguments (which a __stdcall decoration counts),
// in the order of CallRecord::Entry.
struct EntryPoint
{
    const char *name;
    int argumentBytes;
};
constexpr EntryPoint EntryPoints[]
    = {{"Pelox_GetApiVersion", 0}, {"Pelox_GetPhysicalDevices", 0}, {"Pelox_OpenDevice", 8},
       {"Pelox_StopFrame", 4},     {"Pelox_CloseDevice", 4},        {"Pelox_WaitForBuffer", 16},
       {"Pelox_SendFrame", 24}};
constexpr size_t EntryPointCount = sizeof EntryPoints / sizeof EntryPoints[0];
static_assert(EntryPointCount == CallRecord::SendFrame + 1, "one row per CallRecord::Entry");

// The name each entry point was found under.
std::string boundNames[EntryPointCount];

// Returns the cached entry point, resolving it on first use; nullptr when it cannot be found.
template<typename Fn> Fn resolve(Fn &cache, CallRecord::Entry entry)
{
    if (cache)
        return cache;
    const EntryPoint &e = EntryPoints[entry];
    if (!loadLibrary(e.name))
        return nullptr;
    cache = reinterpret_cast<Fn>(
        LibraryLoader::FindSymbol(library, e.name, e.argumentBytes, &boundNames[entry]));
    if (!cache)
        recordFailure(LibraryLoader::SymbolFailure(e.name));
    return cache;
}

CallObserver *observer = nullptr;

// Tells the observer of a call that reached the library, and hands on its result.
template<typename Result> Result observed(CallRecord call, Result result)
{
    if (observer) {
        call.result = result;
        observer->onCall(call);
    }
    return result;
}

Pelox_GetApiVersion_Fn getApiVersion = nullptr;
Pelox_GetPhysicalDevices_Fn getPhysicalDevices = nullptr;
Pelox_OpenDevice_Fn openDevice = nullptr;
Pelox_StopFrame_Fn stopFrame = nullptr;
Pelox_CloseDevice_Fn closeDevice = nullptr;
Pelox_WaitForBuffer_Fn waitForBuffer = nullptr;
Pelox_SendFrame_Fn sendFrame = nullptr;

// PeloxSim_GetCardHolder, looked for once in a loaded library; a library may lack it.
bool holderLookedFor = false;
int32_t (*cardHolder)(int32_t) = nullptr;

} // namespace

int32_t CardHolder(int32_t cardNumber)
{
    if (!library)
        return 0;
    if (!holderLookedFor) {
        holderLookedFor = true;
        std::string found;
        cardHolder = reinterpret_cast<int32_t (*)(int32_t)>(
            LibraryLoader::FindSymbol(library, "PeloxSim_GetCardHolder", 4, &found));
    }
    return cardHolder ? std::max<int32_t>(0, cardHolder(cardNumber)) : 0;
}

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

void UseLibraryFile(const std::string &path)
{
    libraryFile = path;
}

void SetProgramName(const std::string &name)
{
    programName = name;
}

std::vector<EntryPointBinding> BindAll()
{
    std::vector<EntryPointBinding> result;
    // A library that cannot be loaded is said once, not once per entry point.
    if (!loadLibrary(EntryPoints[0].name)) {
        for (const EntryPoint &e : EntryPoints)
            result.push_back({e.name, std::string()});
        return result;
    }
    const bool bound[EntryPointCount] = {
        resolve(getApiVersion, CallRecord::GetApiVersion) != nullptr,
        resolve(getPhysicalDevices, CallRecord::GetPhysicalDevices) != nullptr,
        resolve(openDevice, CallRecord::OpenDevice) != nullptr,
        resolve(stopFrame, CallRecord::StopFrame) != nullptr,
        resolve(closeDevice, CallRecord::CloseDevice) != nullptr,
        resolve(waitForBuffer, CallRecord::WaitForBuffer) != nullptr,
        resolve(sendFrame, CallRecord::SendFrame) != nullptr,
    };
    for (size_t i = 0; i < EntryPointCount; ++i)
        result.push_back({EntryPoints[i].name, bound[i] ? boundNames[i] : std::string()});
    return result;
}

std::string LoadedLibraryFile()
{
    return library ? LibraryLoader::ModulePath(library) : std::string();
}

bool CallUnderWay()
{
    return callsUnderWay > 0;
}

void SetCallObserver(CallObserver *callObserver)
{
    observer = callObserver;
}

int16_t Pelox_GetApiVersion()
{
    auto fn = resolve(getApiVersion, CallRecord::GetApiVersion);
    return fn ? observed({CallRecord::GetApiVersion}, callLibrary(fn)) : int16_t(0);
}

int32_t Pelox_GetPhysicalDevices()
{
    auto fn = resolve(getPhysicalDevices, CallRecord::GetPhysicalDevices);
    return fn ? observed({CallRecord::GetPhysicalDevices}, callLibrary(fn)) : -1;
}

int32_t Pelox_OpenDevice(int32_t cardNumber, int32_t reserved)
{
    auto fn = resolve(openDevice, CallRecord::OpenDevice);
    if (!fn)
        return 0;
    const int32_t handle = callLibrary(fn, cardNumber, reserved);
    CallRecord call {CallRecord::OpenDevice};
    call.handle = handle;
    call.cardNumber = cardNumber;
    return observed(call, handle);
}

int32_t Pelox_StopFrame(int32_t handle)
{
    auto fn = resolve(stopFrame, CallRecord::StopFrame);
    CallRecord call {CallRecord::StopFrame};
    call.handle = handle;
    return fn ? observed(call, callLibrary(fn, handle)) : -1;
}

int32_t Pelox_CloseDevice(int32_t handle)
{
    auto fn = resolve(closeDevice, CallRecord::CloseDevice);
    CallRecord call {CallRecord::CloseDevice};
    call.handle = handle;
    return fn ? observed(call, callLibrary(fn, handle)) : -1;
}

int32_t Pelox_WaitForBuffer(int32_t handle, int32_t reserved, int32_t *buffer2, int16_t *buffer)
{
    auto fn = resolve(waitForBuffer, CallRecord::WaitForBuffer);
    if (!fn)
        return -1;
    const int32_t result = callLibrary(fn, handle, reserved, buffer2, buffer);
    CallRecord call {CallRecord::WaitForBuffer};
    call.handle = handle;
    call.buffer = buffer ? *buffer : int16_t(0);
    return observed(call, result);
}

int32_t Pelox_SendFrame(int32_t handle, const FramePoint *points, int32_t count, int32_t scanRate,
                        int32_t reserved1, int32_t reserved2)
{
    auto fn = resolve(sendFrame, CallRecord::SendFrame);
    if (!fn)
        return -1;
    const int32_t result = callLibrary(fn, handle, points, count, scanRate, reserved1, reserved2);
    CallRecord call {CallRecord::SendFrame};
    call.handle = handle;
    call.points = points;
    call.count = count;
    call.scanRate = scanRate;
    return observed(call, result);
}

} // namespace Pelox_dll
