#pragma once

// core/device, part of the card core (no Qt): the card library's C interface (pelox.h) and its
// run-time binding, one loader per platform.
//
// The program's binding of the card library, and the frame data handed to it.
//
// The library is loaded on the first call of any entry point and each entry point is resolved on
// its own first call. A library or entry point that cannot be found makes that call do nothing and
// return a failure value (0 for the version and the handle, -1 otherwise); the failure is kept for
// the window to show (TakeFailure) and the loader's message goes to standard error.

#include "pelox.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Pelox_dll {

inline constexpr int32_t MaxPoints = PELOX_MAX_POINTS;

// The point table, allocated once for the whole run and overwritten by every frame.
extern FramePoint Points[MaxPoints];
// Index of the last point of the current frame; -1 means none.
extern int32_t PointIndex;
extern int32_t ScanRate;
extern int32_t ApiVersion;

int16_t Pelox_GetApiVersion();
int32_t Pelox_GetPhysicalDevices();
int32_t Pelox_OpenDevice(int32_t cardNumber, int32_t reserved);
int32_t Pelox_StopFrame(int32_t handle);
int32_t Pelox_CloseDevice(int32_t handle);
int32_t Pelox_WaitForBuffer(int32_t handle, int32_t reserved, int32_t *buffer2, int16_t *buffer);
int32_t Pelox_SendFrame(int32_t handle, const FramePoint *points, int32_t count, int32_t scanRate,
                        int32_t reserved1, int32_t reserved2);

// The process that holds a card this program could not open, where the library can tell (the
// simulated cards' PeloxSim_GetCardHolder, after the failed Pelox_OpenDevice); 0 otherwise. A
// library without it is no failure: a vendor's library says what it says through the open.
int32_t CardHolder(int32_t cardNumber);

struct BindingFailure
{
    enum Kind {
        None,
        LibraryMissing, // the library, or a library it needs, was not found
        WrongBitness, // a 32-bit library for a 64-bit program or the other way round
        EntryPointMissing
    };
    // A folder the loader looked in, and why it looked there: "LD_LIBRARY_PATH", "Laufpfad" (the
    // program's run path), "Programmordner" (the program's own folder), "Systemordner".
    struct Folder
    {
        std::string path;
        std::string source;
    };
    Kind kind = None;
    std::string entryPoint; // the entry point whose call failed
    std::string loaderMessage; // what the platform loader said
    uint32_t systemError = 0; // Windows: GetLastError of the failed load or lookup; else 0
    std::string file; // a missing library: the name looked for, or the path the user named
    std::vector<Folder> searched; // a library looked for by name: where, in the loader's order
    // What to do about it, where the loader can tell; else empty. A library of the wrong
    // bitness whose own is known: the cause and what to take instead, "Pelox.dll ist eine
    // 64-Bit-DLL, dieses Programm 32 Bit: das 64-Bit-Paket nehmen (Setup oder Zip)". On Windows
    // a Pelox.dll looked for by name and not found: what is missing and where it goes.
    std::string remedy {};
};

// Sees every call that reached the library, after it returned: for a recording of what went to
// the cards. Runs on the caller's thread; must not call the library itself.
struct CallRecord
{
    enum Entry {
        GetApiVersion,
        GetPhysicalDevices,
        OpenDevice,
        StopFrame,
        CloseDevice,
        WaitForBuffer,
        SendFrame
    };
    Entry entry;
    int32_t handle = 0; // the handle argument; for OpenDevice the handle returned
    int32_t cardNumber = 0; // OpenDevice's argument
    const FramePoint *points = nullptr; // SendFrame
    int32_t count = 0; // SendFrame
    int32_t scanRate = 0; // SendFrame
    int32_t result = 0;
    int16_t buffer = 0; // WaitForBuffer: the flag as the library left it
};

class CallObserver
{
public:
    virtual ~CallObserver() = default;
    virtual void onCall(const CallRecord &call) = 0;
};

// nullptr: nobody watches (the default).
void SetCallObserver(CallObserver *observer);

// Whether the library's code runs on the calling thread now (a call, or the load): true only for
// code that the library's code itself runs, such as a completion routine of the thread that
// Windows runs in an alertable wait inside the library. Such code must not call the library.
bool CallUnderWay();

// A file the user named (UTF-8), loaded instead of the library the ordinary search finds; a
// relative path is taken from the current directory.
// Call before the first entry point.
void UseLibraryFile(const std::string &path);
// The prefix of the loader's messages on standard error (the program's name).
void SetProgramName(const std::string &name);

// Every entry point resolved at once, for a check of the library and for the window's search,
// which opens no card of a library that lacks one: the export name each was found under (empty:
// not found), and the failure of the first that could not be bound.
struct EntryPointBinding
{
    std::string entryPoint;
    std::string exportName;
};
std::vector<EntryPointBinding> BindAll();
// The file the library was loaded from; empty before it was loaded.
std::string LoadedLibraryFile();

// The first failure since the last call, cleared by reading it.
BindingFailure TakeFailure();
bool HasFailure();

} // namespace Pelox_dll
