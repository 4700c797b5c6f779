#pragma once

// The platform's half of the binding: loading the card library and looking up its entry points,
// with the loader's own words when either fails. One implementation per platform
// (LibraryLoader_posix.cpp, LibraryLoader_win.cpp); Pelox_dll holds what both share.

#include "Pelox_dll.h"

#include <string>

namespace Pelox_dll::LibraryLoader {

using Handle = void *;

// file: the path the user named (UTF-8); empty for the platform's search by the library's bare
// name. Texts that come back (messages, paths) are UTF-8 too.
Handle Load(const std::string &file);
// Why the last Load failed, for the call of entryPoint that needed the library.
BindingFailure LoadFailure(const std::string &file, const char *entryPoint);
// The entry point by its plain name, or by the names a compiler may have decorated it with;
// *found is the name it was found under.
void *FindSymbol(Handle library, const char *name, int argumentBytes, std::string *found);
// Why the last FindSymbol failed.
BindingFailure SymbolFailure(const char *entryPoint);
// The file the library was loaded from.
std::string ModulePath(Handle library);

#if defined(_WIN32)
// The system's DLL loader as Load calls it (LoadLibraryExW's file and flags). A test puts in its
// own to play a system without the safe search flags; nullptr: the system's own.
using SystemLoadFunction = void *(*)(const wchar_t *file, unsigned long flags);
void SetSystemLoadFunction(SystemLoadFunction function);
#endif

} // namespace Pelox_dll::LibraryLoader
