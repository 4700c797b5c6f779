#include "LibraryLoader.h"

#include "SystemError.h"
#include "Utf16_win.h"

#include <windows.h>

#include <cstdint>

namespace Pelox_dll::LibraryLoader {

namespace {

SystemLoadFunction systemLoad = nullptr; // nullptr: LoadLibraryExW itself

HMODULE loadModule(const std::wstring &file, DWORD flags)
{
    if (systemLoad)
        return static_cast<HMODULE>(systemLoad(file.c_str(), flags));
    return LoadLibraryExW(file.c_str(), nullptr, flags);
}

// The system's own text for an error code in the user's language, with the code once, e.g.
// "Windows-Fehler 126: Das angegebene Modul wurde nicht gefunden".
std::string systemMessage(DWORD code, const std::string &subject = {})
{
    const std::string prefix = "Windows-Fehler " + std::to_string(code);
    const std::string text = SystemError::Text(SystemError::Code(code), subject);
    return text == prefix ? prefix : prefix + ": " + text;
}

// The bitness a DLL was built for, from its PE header's machine field; 0 when the file is none.
int dllBits(const std::wstring &file)
{
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return 0;
    const auto readAt = [handle](LONG offset, void *into, DWORD bytes) {
        DWORD read = 0;
        return SetFilePointer(handle, offset, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER
            && ReadFile(handle, into, bytes, &read, nullptr) && read == bytes;
    };
    uint32_t headerAt = 0; // e_lfanew of the DOS header
    unsigned char header[6] = {}; // "PE\0\0" and the machine
    const bool read = readAt(0x3C, &headerAt, sizeof headerAt) && headerAt < 0x10000000
        && readAt(LONG(headerAt), header, sizeof header);
    CloseHandle(handle);
    if (!read || header[0] != 'P' || header[1] != 'E' || header[2] != 0 || header[3] != 0)
        return 0;
    const unsigned machine = unsigned(header[4]) | unsigned(header[5]) << 8;
    if (machine == IMAGE_FILE_MACHINE_I386)
        return 32;
    if (machine == IMAGE_FILE_MACHINE_AMD64 || machine == 0xAA64) // 0xAA64: ARM64
        return 64;
    return 0;
}

// For a DLL of the other bitness, when the file says its own: the cause first, then which
// package to take, short enough for the status line (the file's path is on standard error).
std::string remedyFor(const std::string &name, const std::wstring &file)
{
    const int bits = dllBits(file);
    const int own = int(sizeof(void *) * 8);
    if (bits == 0 || bits == own)
        return {};
    return name + " ist eine " + std::to_string(bits) + "-Bit-DLL, dieses Programm "
        + std::to_string(own) + " Bit: das " + std::to_string(bits)
        + "-Bit-Paket nehmen (Setup oder Zip)";
}

HMODULE module(Handle library)
{
    return static_cast<HMODULE>(library);
}

// The module's file, however long its path: the buffer grows until the name fits.
std::wstring moduleFile(HMODULE library)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(library, path.data(), DWORD(path.size()));
        if (n == 0)
            return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring folderOf(const std::wstring &file)
{
    const size_t slash = file.find_last_of(L"\\/");
    return slash == std::wstring::npos ? std::wstring() : file.substr(0, slash + 1);
}

// A relative path is taken from the current directory now: LoadLibraryExW takes the DLL's own
// folder for its dependencies only from a full path, and fails with error 87 otherwise.
std::wstring fullPath(const std::wstring &file)
{
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(file.c_str(), DWORD(path.size()), path.data(), nullptr);
        if (n == 0)
            return file;
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(n);
    }
}

bool fileExists(const std::wstring &file)
{
    const DWORD attributes = GetFileAttributesW(file.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// For a system without the safe search flags (LoadLibraryExW answers error 87): the places the
// flags would search, in their order, each by its full path. The first file that is there is
// the one loaded, and its error is the one kept, as a search ends at the first file it finds:
// a DLL of the wrong bitness in the program's folder is said as such, not as "not found".
// SetDllDirectoryW(L"") takes the current directory out of the search for the DLL's own
// dependencies, for the whole process, as the flags would.
HMODULE loadByFullPath(const std::wstring *candidates, size_t count)
{
    SetDllDirectoryW(L"");
    for (size_t i = 0; i < count; ++i) {
        if (fileExists(candidates[i]))
            return loadModule(candidates[i], LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// The system folder this process's loads search: a 32-bit program on 64-bit Windows is sent to
// SysWOW64, whatever GetSystemDirectoryW says.
std::wstring systemFolder()
{
    std::wstring path(MAX_PATH, L'\0');
    UINT n = GetSystemWow64DirectoryW(path.data(), UINT(path.size()));
    BOOL wow64 = FALSE;
    if (n == 0 || n >= path.size() || !IsWow64Process(GetCurrentProcess(), &wow64) || !wow64)
        n = GetSystemDirectoryW(path.data(), UINT(path.size()));
    if (n == 0 || n >= path.size())
        return {};
    path.resize(n);
    return path + L"\\";
}

// The Pelox.dll a search by name finds first: the program's folder's, else the system's.
std::wstring foundByName()
{
    const std::wstring own = folderOf(moduleFile(nullptr)) + L"Pelox.dll";
    return fileExists(own) ? own : systemFolder() + L"Pelox.dll";
}

// For Pelox.dll looked for by name and not loaded: what is missing and where it goes, or, when
// a Pelox.dll is there, why that one does not load (126: a DLL it needs is missing); and how to
// try the program without cards.
std::string placementFor(const std::string &programFolder, DWORD code)
{
    const std::wstring own = folderOf(moduleFile(nullptr)) + L"Pelox.dll";
    const std::wstring system = systemFolder() + L"Pelox.dll";
    std::string text;
    if (fileExists(own) || fileExists(system)) {
        text = Utf16::ToUtf8(fileExists(own) ? own : system) + " lädt nicht: "
            + (code == ERROR_MOD_NOT_FOUND
                   ? "eine DLL, die sie braucht, fehlt (Treiber oder Laufzeit des Herstellers)"
                   : SystemError::Text(SystemError::Code(code), "Pelox.dll"));
    } else {
        text = "Pelox.dll fehlt: die Pelox.dll der Karten in den Programmordner " + programFolder
            + " legen, oder mit --bibliothek DATEI nennen";
    }
    return text
        + ". Ohne Karten ausprobieren: im Startmenü „Pelox Ausgabe – Simulator“ (aus dem Zip: "
          "simulator\\Simulator starten.cmd)";
}

// The library's own loads later on (a helper DLL by its bare name) search the safe folders too:
// the program's folder, the system's, and a named library's own folder, never the current
// directory. Windows 7 without its update KB2533623 lacks SetDefaultDllDirectories; there
// SetDllDirectoryW(L"") at least takes the current directory out.
void restrictLaterLoads(const std::wstring &libraryFolder)
{
    using SetDefaultDllDirectoriesFunction = BOOL(WINAPI *)(DWORD);
    using AddDllDirectoryFunction = void *(WINAPI *)(const wchar_t *);
    const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    const auto setDefault = reinterpret_cast<SetDefaultDllDirectoriesFunction>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "SetDefaultDllDirectories")));
    const auto addFolder = reinterpret_cast<AddDllDirectoryFunction>(
        reinterpret_cast<void *>(GetProcAddress(kernel, "AddDllDirectory")));
    if (!setDefault || !addFolder || !setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
        SetDllDirectoryW(L"");
        return;
    }
    if (!libraryFolder.empty())
        addFolder(libraryFolder.c_str());
}

} // namespace

void SetSystemLoadFunction(SystemLoadFunction function)
{
    systemLoad = function;
}

// Pelox.dll from the program's own folder, then from the system's folders; never from the
// current directory, where anybody may have put a DLL of that name. A file the user named is
// loaded from where it is, with its folder searched for the DLLs it needs.
Handle Load(const std::string &file)
{
    if (!file.empty()) {
        const std::wstring path = fullPath(Utf16::FromUtf8(file));
        restrictLaterLoads(folderOf(path));
        HMODULE loaded
            = loadModule(path, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
        if (loaded || GetLastError() != ERROR_INVALID_PARAMETER)
            return loaded;
        return loadByFullPath(&path, 1);
    }
    restrictLaterLoads({});
    HMODULE loaded = loadModule(L"Pelox.dll", LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (loaded || GetLastError() != ERROR_INVALID_PARAMETER)
        return loaded;
    const std::wstring candidates[]
        = {folderOf(moduleFile(nullptr)) + L"Pelox.dll", systemFolder() + L"Pelox.dll"};
    return loadByFullPath(candidates, 2);
}

BindingFailure LoadFailure(const std::string &file, const char *entryPoint)
{
    const DWORD code = GetLastError();
    BindingFailure failure;
    failure.kind = code == ERROR_BAD_EXE_FORMAT ? BindingFailure::WrongBitness
                                                : BindingFailure::LibraryMissing;
    failure.entryPoint = entryPoint;
    failure.file = file.empty() ? std::string("Pelox.dll") : file;
    failure.systemError = uint32_t(code);
    const std::string name = failure.file.substr(failure.file.find_last_of("\\/") + 1);
    failure.loaderMessage = failure.file + ": " + systemMessage(code, name);
    if (failure.kind == BindingFailure::WrongBitness) {
        const std::wstring found =
            file.empty() ? foundByName() : fullPath(Utf16::FromUtf8(file));
        failure.remedy = remedyFor(name, found);
    }
    if (file.empty() && failure.kind == BindingFailure::LibraryMissing) {
        const auto withoutSeparator = [](std::wstring folder) {
            if (!folder.empty())
                folder.pop_back();
            return Utf16::ToUtf8(folder);
        };
        failure.searched = {{withoutSeparator(folderOf(moduleFile(nullptr))), "Programmordner"},
                            {withoutSeparator(systemFolder()), "Systemordner"}};
        failure.remedy = placementFor(failure.searched[0].path, code);
    }
    return failure;
}

// The plain name first, as a library made for the cards exports it; then the names a compiler
// gives a __stdcall function when nobody undecorated them: _Name@N and Name@N, where N is the
// bytes of its arguments.
void *FindSymbol(Handle library, const char *name, int argumentBytes, std::string *found)
{
    const std::string suffix = "@" + std::to_string(argumentBytes);
    for (const std::string &candidate :
         {std::string(name), "_" + std::string(name) + suffix, std::string(name) + suffix}) {
        if (FARPROC symbol = GetProcAddress(module(library), candidate.c_str())) {
            *found = candidate;
            return reinterpret_cast<void *>(symbol);
        }
    }
    return nullptr;
}

BindingFailure SymbolFailure(const char *entryPoint)
{
    const DWORD code = GetLastError();
    return {
        BindingFailure::EntryPointMissing, entryPoint, systemMessage(code), uint32_t(code), {}, {}};
}

std::string ModulePath(Handle library)
{
    return Utf16::ToUtf8(moduleFile(module(library)));
}

} // namespace Pelox_dll::LibraryLoader
