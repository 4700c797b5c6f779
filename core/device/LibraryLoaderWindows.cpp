#include "LibraryLoader.h"

#include <windows.h>

#include <algorithm>

namespace Pelox_dll::LibraryLoader {

namespace {

// The system's own text for an error code, with the code, e.g. "Windows-Fehler 126: ...".
std::string systemMessage(DWORD code)
{
    char *text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char *>(&text), 0, nullptr);
    std::string message = length && text ? std::string(text, length) : std::string();
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r'))
        message.pop_back();
    return "Windows-Fehler " + std::to_string(code) + (message.empty() ? "" : ": " + message);
}

HMODULE module(Handle library)
{
    return static_cast<HMODULE>(library);
}

// The folder of the program's own file, without a separator at the end.
std::string programFolder()
{
    char path[MAX_PATH];
    std::string folder(path, GetModuleFileNameA(nullptr, path, MAX_PATH));
    folder.erase(std::min(folder.find_last_of("\\/"), folder.size()));
    return folder;
}

std::string systemFolder()
{
    char path[MAX_PATH];
    const UINT n = GetSystemDirectoryA(path, MAX_PATH);
    return std::string(path, n < MAX_PATH ? n : 0);
}

} // namespace

// Pelox.dll from the program's own folder, then from the system's folders; never from the
// current directory, where anybody may have put a DLL of that name.
Handle Load(const std::string &file)
{
    if (!file.empty()) // a path the user named: its folder is searched for its DLLs
        return LoadLibraryExA(file.c_str(), nullptr,
                              LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    HMODULE loaded = LoadLibraryExA("Pelox.dll", nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (loaded || GetLastError() != ERROR_INVALID_PARAMETER)
        return loaded;
    // A system without the safe search flags: the two folders by their full paths.
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
    std::string folder(path, n);
    folder.erase(folder.find_last_of("\\/") + 1);
    loaded = LoadLibraryA((folder + "Pelox.dll").c_str());
    if (!loaded && GetSystemDirectoryA(path, MAX_PATH))
        loaded = LoadLibraryA((std::string(path) + "\\Pelox.dll").c_str());
    return loaded;
}

BindingFailure LoadFailure(const std::string &file, const char *entryPoint)
{
    const DWORD code = GetLastError();
    BindingFailure failure;
    failure.kind = code == ERROR_BAD_EXE_FORMAT ? BindingFailure::WrongBitness
                                                : BindingFailure::LibraryMissing;
    failure.entryPoint = entryPoint;
    failure.file = file.empty() ? std::string("Pelox.dll") : file;
    failure.loaderMessage = failure.file + ": " + systemMessage(code);
    failure.systemError = uint32_t(code);
    if (file.empty() && failure.kind == BindingFailure::LibraryMissing)
        failure.searched = {{programFolder(), "Programmordner"}, {systemFolder(), "Systemordner"}};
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
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(module(library), path, MAX_PATH);
    return std::string(path, n);
}

} // namespace Pelox_dll::LibraryLoader
