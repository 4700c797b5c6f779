// The device binding against the tests' library, against no library, and against a library that
// lacks Pelox_SendFrame. Each suite runs in its own process with its own library folder (see
// CMakeLists.txt), because the platform loader reads the library path once, at process start.

#include "Pelox_dll.h"

#include <doctest/doctest.h>

#include <cstdlib>
#include <set>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#endif

using Failure = Pelox_dll::BindingFailure;

// The expected values are what the tests' library answers: version 210, three devices, and a
// handle of 1000 plus the card number, so opening card 1 gives 1001.
TEST_SUITE("binding-present")
{
    TEST_CASE("every entry point is bound and called with its arguments")
    {
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 210);
        CHECK(Pelox_dll::Pelox_GetPhysicalDevices() == 3);
        const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
        CHECK(handle == 1001);
        // Both outputs start at -1, which the library's answer must overwrite: the 1 checked in
        // buffer shows that the pointer reached the library and was written through.
        int32_t buffer2 = -1;
        int16_t buffer = -1;
        CHECK(Pelox_dll::Pelox_WaitForBuffer(handle, 0, &buffer2, &buffer) == 0);
        CHECK(buffer == 1);
        CHECK(Pelox_dll::Pelox_SendFrame(handle, Pelox_dll::Points, 2, 5000, 0, 0) == 0);
        CHECK(Pelox_dll::Pelox_StopFrame(handle) == 0);
        CHECK(Pelox_dll::Pelox_CloseDevice(handle) == 0);
        // HasFailure is asked before TakeFailure because taking clears the record; the other order
        // would leave HasFailure nothing to find.
        CHECK_FALSE(Pelox_dll::HasFailure());
        CHECK(Pelox_dll::TakeFailure().kind == Failure::None);
    }
}

#if defined(_WIN32) && defined(__i386__)
#include <windows.h>

// The stack pointer, read around a call: a __stdcall callee pops its own arguments, so after a
// call through the right pointer type it is where it was. A mismatch moves it by the arguments.
#define PELOX_STACK_POINTER(sp) asm volatile("movl %%esp, %0" : "=r"(sp))

TEST_SUITE("binding-present")
{
    TEST_CASE("every entry point is __stdcall: the stack is the same after each call")
    {
        HMODULE dll = LoadLibraryExA("Pelox.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        REQUIRE(dll != nullptr);
        const auto find = [&](const char *plain, const char *decorated) {
            FARPROC p = GetProcAddress(dll, plain);
            return reinterpret_cast<void *>(p ? p : GetProcAddress(dll, decorated));
        };
        const auto version = reinterpret_cast<Pelox_GetApiVersion_Fn>(
            find("Pelox_GetApiVersion", "_Pelox_GetApiVersion@0"));
        const auto count = reinterpret_cast<Pelox_GetPhysicalDevices_Fn>(
            find("Pelox_GetPhysicalDevices", "_Pelox_GetPhysicalDevices@0"));
        const auto open = reinterpret_cast<Pelox_OpenDevice_Fn>(
            find("Pelox_OpenDevice", "_Pelox_OpenDevice@8"));
        const auto wait = reinterpret_cast<Pelox_WaitForBuffer_Fn>(
            find("Pelox_WaitForBuffer", "_Pelox_WaitForBuffer@16"));
        const auto send
            = reinterpret_cast<Pelox_SendFrame_Fn>(find("Pelox_SendFrame", "_Pelox_SendFrame@24"));
        const auto stop
            = reinterpret_cast<Pelox_StopFrame_Fn>(find("Pelox_StopFrame", "_Pelox_StopFrame@4"));
        const auto close = reinterpret_cast<Pelox_CloseDevice_Fn>(
            find("Pelox_CloseDevice", "_Pelox_CloseDevice@4"));
        REQUIRE((version && count && open && wait && send && stop && close));

        uintptr_t before = 0, after = 0;
        int32_t buffer2 = 0;
        int16_t buffer = 0;
        int32_t handle = 0;
        const auto same = [&](const char *name) {
            CAPTURE(name);
            CHECK(after == before);
        };
        PELOX_STACK_POINTER(before);
        version();
        PELOX_STACK_POINTER(after);
        same("Pelox_GetApiVersion");
        PELOX_STACK_POINTER(before);
        count();
        PELOX_STACK_POINTER(after);
        same("Pelox_GetPhysicalDevices");
        PELOX_STACK_POINTER(before);
        handle = open(2, 0);
        PELOX_STACK_POINTER(after);
        same("Pelox_OpenDevice");
        PELOX_STACK_POINTER(before);
        wait(handle, 0, &buffer2, &buffer);
        PELOX_STACK_POINTER(after);
        same("Pelox_WaitForBuffer");
        PELOX_STACK_POINTER(before);
        send(handle, Pelox_dll::Points, 2, 5000, 0, 0);
        PELOX_STACK_POINTER(after);
        same("Pelox_SendFrame");
        PELOX_STACK_POINTER(before);
        stop(handle);
        PELOX_STACK_POINTER(after);
        same("Pelox_StopFrame");
        PELOX_STACK_POINTER(before);
        close(handle);
        PELOX_STACK_POINTER(after);
        same("Pelox_CloseDevice");
        CHECK(handle == 1002);
    }
}
#endif

#if defined(_WIN32) && defined(__i386__)
#include "CoreFixture.h"
#include "StackCheck.h"

namespace {

struct StackRow
{
    const char *entryPoint;
    int32_t (*call)(int32_t handle); // through the binding both programs use
    int32_t offBytes; // of a library built cdecl: its arguments left on the stack
};

// Each entry point through Pelox_dll, and how far a cdecl build leaves the stack pointer.
void checkStackOff(bool builtCdecl)
{
    static int32_t buffer2 = 0;
    static int16_t buffer = 0;
    const StackRow rows[] = {
        {"Pelox_GetApiVersion", [](int32_t) { return int32_t(Pelox_dll::Pelox_GetApiVersion()); },
         0},
        {"Pelox_GetPhysicalDevices", [](int32_t) { return Pelox_dll::Pelox_GetPhysicalDevices(); },
         0},
        {"Pelox_OpenDevice", [](int32_t) { return Pelox_dll::Pelox_OpenDevice(2, 0); }, -8},
        {"Pelox_WaitForBuffer",
         [](int32_t h) { return Pelox_dll::Pelox_WaitForBuffer(h, 0, &buffer2, &buffer); }, -16},
        {"Pelox_SendFrame",
         [](int32_t h) { return Pelox_dll::Pelox_SendFrame(h, Pelox_dll::Points, 2, 5000, 0, 0); },
         -24},
        {"Pelox_StopFrame", [](int32_t h) { return Pelox_dll::Pelox_StopFrame(h); }, -4},
        {"Pelox_CloseDevice", [](int32_t h) { return Pelox_dll::Pelox_CloseDevice(h); }, -4},
    };
    StackCheck::TakeOffBytes();
    int32_t handle = 0;
    for (const StackRow &row : rows) {
        CAPTURE(row.entryPoint);
        const int32_t result = row.call(handle);
        if (std::string(row.entryPoint) == "Pelox_OpenDevice")
            handle = result;
        CHECK(StackCheck::TakeOffBytes() == (builtCdecl ? row.offBytes : 0));
    }
    CHECK(handle == 1002); // the results came back through the thunk
}

} // namespace

TEST_SUITE("binding-present")
{
    TEST_CASE("a __stdcall library's calls leave the stack pointer where it was")
    {
        checkStackOff(false);
    }
}

TEST_SUITE("binding-cdecl")
{
    TEST_CASE("a library built cdecl: each call with arguments is measured, and the caller goes on")
    {
        checkStackOff(true);
    }

    // The window's search: the first open shows the convention; that card is stopped and closed
    // at once, no other is opened, and nothing is ever sent.
    TEST_CASE_FIXTURE(CoreFixture, "the search refuses a library built cdecl at its first open")
    {
        fake.setDeviceCount(3);
        commands.Search();
        CHECK(view.status
              == "Pelox-Bibliothek unbrauchbar: Pelox_OpenDevice ist mit cdecl gebaut, verlangt "
                 "ist __stdcall");
        CHECK(view.buttonStates() == "1000");
        CHECK(Global::CardCount == 0);
        for (int n = 1; n <= Global::MaxCards; ++n)
            CHECK_FALSE(Global::CardOpen[n]);
        CHECK(fake.countOf(FAKE_OPEN_DEVICE) == 1);
        CHECK(fake.countOf(FAKE_STOP_FRAME) == 1);
        CHECK(fake.countOf(FAKE_CLOSE_DEVICE) == 1);
        CHECK(fake.countOf(FAKE_SEND_FRAME) == 0);
        CHECK(fake.callsWithClosedHandles() == 0);
    }
}
#endif

TEST_SUITE("binding-libraryMissing")
{
    TEST_CASE("no library: every call fails calmly, and the library is looked for again")
    {
        // The second round shows that a failed load is not final: the call must report
        // LibraryMissing afresh after the first report was taken. A binding that gave up silently
        // would return 0 with kind None.
        for (int attempt = 0; attempt < 2; ++attempt) {
            CHECK(Pelox_dll::Pelox_GetApiVersion() == 0);
            const Failure failure = Pelox_dll::TakeFailure();
            CHECK(failure.kind == Failure::LibraryMissing);
            CHECK(failure.entryPoint == "Pelox_GetApiVersion");
            CHECK_MESSAGE(!failure.loaderMessage.empty(), failure.loaderMessage);
        }
        // The value of a failed call depends on the function: -1 for the device count and for
        // sending, 0 for the version and the handle.
        CHECK(Pelox_dll::Pelox_GetPhysicalDevices() == -1);
        CHECK(Pelox_dll::Pelox_OpenDevice(1, 0) == 0);
        CHECK(Pelox_dll::Pelox_SendFrame(1, Pelox_dll::Points, 2, 5000, 0, 0) == -1);
        // Three calls have failed since the last take, yet one take empties the record, so
        // failures do not queue up.
        CHECK(Pelox_dll::TakeFailure().kind == Failure::LibraryMissing);
        CHECK(Pelox_dll::TakeFailure().kind == Failure::None); // reading clears it
    }

    TEST_CASE("no library: the file and the folders looked in are named, in the loader's order")
    {
        Pelox_dll::Pelox_GetApiVersion();
        const Failure failure = Pelox_dll::TakeFailure();
        REQUIRE(failure.kind == Failure::LibraryMissing);
        std::set<std::string> paths;
        for (const auto &folder : failure.searched) {
            CAPTURE(folder.path);
            CHECK(paths.insert(folder.path).second); // no folder twice
        }
#if defined(_WIN32)
        CHECK(failure.file == "Pelox.dll");
        REQUIRE(failure.searched.size() == 2);
        char program[MAX_PATH];
        // GetModuleFileNameA with a null module gives the path of the running program and returns
        // its length, which sizes the string. Cutting at the last separator turns
        // C:\tests\core.exe into C:\tests.
        std::string folder(program, GetModuleFileNameA(nullptr, program, MAX_PATH));
        folder.erase(folder.find_last_of("\\/"));
        CHECK(failure.searched[0].path == folder);
        CHECK(failure.searched[0].source == "Programmordner");
        CHECK(failure.searched[1].source == "Systemordner");
        // The system folder a load of this process searches: SysWOW64 for a 32-bit program on
        // 64-bit Windows, which is where the message must send a user with the DLL.
        BOOL wow64 = FALSE;
        REQUIRE(IsWow64Process(GetCurrentProcess(), &wow64));
        char windows[MAX_PATH];
        const std::string system
            = std::string(windows, GetSystemWindowsDirectoryA(windows, MAX_PATH))
            + (wow64 ? "\\SysWOW64" : "\\System32");
        CAPTURE(system);
        CAPTURE(failure.searched[1].path);
        // Windows paths do not depend on case, so System32 and system32 must compare equal; the
        // invariant locale keeps the result independent of the user's settings.
        CHECK(CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, failure.searched[1].path.c_str(),
                             -1, system.c_str(), -1)
              == CSTR_EQUAL);
#else
        CHECK(failure.file == "libpelox.so");
        REQUIRE(failure.searched.size() >= 2);
        // A std::string cannot be built from a null pointer, so this suite needs LD_LIBRARY_PATH
        // set in its environment.
        const std::string variable = std::getenv("LD_LIBRARY_PATH");
        // With /a:/b in the variable this compares with /a; without a colon find gives npos and
        // substr keeps the whole value.
        CHECK(failure.searched[0].path == variable.substr(0, variable.find(':')));
        CHECK(failure.searched[0].source == "LD_LIBRARY_PATH");
        CHECK(failure.searched.back().source == "Systemordner");
        bool systemSeen = false;
        for (const auto &f : failure.searched) {
            CAPTURE(f.path);
            // Each kind of folder comes in one run: the variable, the run path, the system.
            CHECK((f.source == "LD_LIBRARY_PATH" || f.source == "Laufpfad"
                   || f.source == "Systemordner"));
            // Tested before systemSeen is updated, so the first system folder passes; from then on
            // a folder of another kind fails.
            CHECK_FALSE((systemSeen && f.source != "Systemordner"));
            systemSeen = systemSeen || f.source == "Systemordner";
        }
#endif
    }

    TEST_CASE("a library file named by path is looked for there alone")
    {
        Pelox_dll::UseLibraryFile("/kein-ordner/libpelox.so");
        Pelox_dll::Pelox_GetApiVersion();
        const Failure failure = Pelox_dll::TakeFailure();
        Pelox_dll::UseLibraryFile("");
        CHECK(failure.kind == Failure::LibraryMissing);
        CHECK(failure.file == "/kein-ordner/libpelox.so");
        CHECK(failure.searched.empty());
    }
}

TEST_SUITE("binding-entryPointMissing")
{
    TEST_CASE("a missing entry point fails alone; the rest of the library works")
    {
        const int32_t handle = Pelox_dll::Pelox_OpenDevice(1, 0);
        CHECK(handle != 0);
        // -1 is also what a missing library gives, so only the kind in the failure tells the two
        // apart.
        CHECK(Pelox_dll::Pelox_SendFrame(handle, Pelox_dll::Points, 2, 5000, 0, 0) == -1);
        const Failure failure = Pelox_dll::TakeFailure();
        CHECK(failure.kind == Failure::EntryPointMissing);
        CHECK(failure.entryPoint == "Pelox_SendFrame");
        CHECK(Pelox_dll::Pelox_CloseDevice(handle) == 0);
        CHECK_FALSE(Pelox_dll::HasFailure());
    }
}

TEST_SUITE("binding-wrongBitness")
{
    TEST_CASE("a library of the other bitness is named as such")
    {
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 0);
        const Failure failure = Pelox_dll::TakeFailure();
        CHECK(failure.kind == Failure::WrongBitness);
        CHECK(failure.systemError == 193);
        CHECK_MESSAGE(failure.loaderMessage.find("193") != std::string::npos,
                      failure.loaderMessage);
        // The system's text with its insert filled, the code said once.
        CHECK_MESSAGE(failure.loaderMessage.find('%') == std::string::npos, failure.loaderMessage);
        CHECK(failure.loaderMessage.find("193") == failure.loaderMessage.rfind("193"));
        // The cause first, then the package of the DLL's bitness, setup or zip.
        const std::string own = sizeof(void *) == 4 ? "32" : "64";
        const std::string other = sizeof(void *) == 4 ? "64" : "32";
        CHECK(failure.remedy
              == "Pelox.dll ist eine " + other + "-Bit-DLL, dieses Programm " + own + " Bit: das "
                  + other + "-Bit-Paket nehmen (Setup oder Zip)");
    }
}

#if defined(_WIN32)
#include "LibraryLoader.h"

#include <windows.h>

namespace {

// A system without the safe search flags: LoadLibraryExW refuses them with error 87.
void *loadWithoutSafeFlags(const wchar_t *file, unsigned long flags)
{
    // Setting the last error matters as much as the null result, because only that code tells a
    // refused flag from a missing file. Other flags go to the real function, so a load without
    // these two still works.
    if (flags & (LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return LoadLibraryExW(file, nullptr, flags);
}

std::string programFolder()
{
    char path[MAX_PATH];
    std::string folder(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    return folder.substr(0, folder.find_last_of('\\') + 1);
}

} // namespace

TEST_SUITE("binding-fallback")
{
    TEST_CASE("without the safe search flags Pelox.dll is still found in the program's folder")
    {
        // Installed before the first call, since calling an entry point is what makes the binding
        // load the library. It is not taken back, because the suite has its process to itself.
        Pelox_dll::LibraryLoader::SetSystemLoadFunction(loadWithoutSafeFlags);
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 210);
        CHECK_FALSE(Pelox_dll::HasFailure());
        // A correct version alone would not show which file answered; the full path proves that it
        // is the one beside the program.
        CHECK(Pelox_dll::LoadedLibraryFile() == programFolder() + "Pelox.dll");
    }
}

TEST_SUITE("binding-fallback-wrongBitness")
{
    TEST_CASE("without the safe search flags a library of the other bitness is named as such")
    {
        Pelox_dll::LibraryLoader::SetSystemLoadFunction(loadWithoutSafeFlags);
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 0);
        const Failure failure = Pelox_dll::TakeFailure();
        CHECK(failure.kind == Failure::WrongBitness);
        // The error reported must be the 193 of the load that reached Windows, and not the 87 set
        // by loadWithoutSafeFlags.
        CHECK(failure.systemError == 193);
    }
}

// Run from a folder that holds a peloxhelper.dll, with the tests' library told to load a DLL of
// that name at run time, as a card library may load a helper of its own (FAKE_LOAD_LATER).
TEST_SUITE("binding-laterLoad")
{
    TEST_CASE("a DLL the library loads later by its bare name is not taken from the current "
              "directory")
    {
        // Without the file in the current directory the last check would pass for the wrong
        // reason, so its presence is required first.
        REQUIRE(GetFileAttributesA(".\\peloxhelper.dll") != INVALID_FILE_ATTRIBUTES);
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 210);
        CHECK_FALSE(Pelox_dll::HasFailure());
        // GetModuleHandleA finds only modules already in the process and loads nothing, so null
        // means that the helper was not picked up.
        CHECK(GetModuleHandleA("peloxhelper.dll") == nullptr);
    }
}

// A library named by its path (PELOX_TEST_LIBRARY), with a peloxhelper.dll beside it.
TEST_SUITE("binding-laterLoad-named")
{
    TEST_CASE("a named library's own later loads find the DLLs beside it")
    {
        const char *library = std::getenv("PELOX_TEST_LIBRARY");
        REQUIRE(library != nullptr);
        Pelox_dll::UseLibraryFile(library);
        CHECK(Pelox_dll::Pelox_GetApiVersion() == 210);
        CHECK_FALSE(Pelox_dll::HasFailure());
        CHECK(GetModuleHandleA("peloxhelper.dll") != nullptr);
    }
}

// Run from the folder that holds full\ (see CMakeLists.txt): a relative path as a user types it.
namespace {

// LoadLibraryExW wants a full path when it is to search the DLL's own folder, so the relative name
// has to be made absolute against the current directory. From C:\t the file reported must be
// C:\t\full\Pelox.dll.
void checkRelativePath()
{
    Pelox_dll::UseLibraryFile("full\\Pelox.dll");
    CHECK(Pelox_dll::Pelox_GetApiVersion() == 210);
    CHECK_FALSE(Pelox_dll::HasFailure());
    char cwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, cwd);
    CHECK(Pelox_dll::LoadedLibraryFile() == std::string(cwd) + "\\full\\Pelox.dll");
}

} // namespace

TEST_SUITE("binding-namedRelative")
{
    TEST_CASE("a relative path to the library is loaded")
    {
        checkRelativePath();
    }
}

TEST_SUITE("binding-namedRelative-fallback")
{
    TEST_CASE("a relative path to the library is loaded without the safe search flags too")
    {
        Pelox_dll::LibraryLoader::SetSystemLoadFunction(loadWithoutSafeFlags);
        checkRelativePath();
    }
}
#endif
