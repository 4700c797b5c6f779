/*
 * Binds the library through dlopen and dlsym; the failure functions take their text from dlerror,
 * so they must run before another dl call replaces it.
 */
#include "LibraryLoader.h"

#include <dlfcn.h>
#include <link.h>

namespace Pelox_dll::LibraryLoader {

namespace {

std::string dlMessage()
{
    // Reading the message clears it: a second call without a new error gets null.
    const char *message = dlerror();
    return message ? message : "unknown loader error";
}

} // namespace

Handle Load(const std::string &file)
{
    return dlopen(file.empty() ? "libpelox.so" : file.c_str(), RTLD_NOW | RTLD_LOCAL);
}

BindingFailure LoadFailure(const std::string &, const char *entryPoint)
{
    return {BindingFailure::LibraryMissing, entryPoint, dlMessage(), 0};
}

void *FindSymbol(Handle library, const char *name, int, std::string *found)
{
    // Drops an older error, so that SymbolFailure reports this lookup.
    dlerror();
    void *symbol = dlsym(library, name);
    if (symbol)
        *found = name;
    return symbol;
}

BindingFailure SymbolFailure(const char *entryPoint)
{
    return {BindingFailure::EntryPointMissing, entryPoint, dlMessage(), 0};
}

std::string ModulePath(Handle library)
{
    link_map *map = nullptr;
    return dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_name : "";
}

} // namespace Pelox_dll::LibraryLoader
