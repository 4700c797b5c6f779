#pragma once

// Reaches the extra control functions of whichever card library the program loaded: the tests'
// scriptable library or the simulator. Asking the loader again by the same name returns the very
// library the program's binding holds, found through the same search.

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

#include <cstdio>
#include <cstdlib>

class LibraryControl
{
public:
#if defined(_WIN32)
    LibraryControl()
        : handle(LoadLibraryA("Pelox.dll"))
    { }
    ~LibraryControl()
    {
        if (handle)
            FreeLibrary(handle);
    }
#else
    LibraryControl()
        : handle(dlopen("libpelox.so", RTLD_NOW | RTLD_LOCAL))
    { }
    ~LibraryControl()
    {
        if (handle)
            dlclose(handle);
    }
#endif
    LibraryControl(const LibraryControl &) = delete;
    LibraryControl &operator=(const LibraryControl &) = delete;

    bool loaded() const
    {
        return handle != nullptr;
    }

    // A test library without the function is a broken test set-up: it ends the test at once.
    template<typename Fn> Fn function(const char *name) const
    {
        void *symbol = find(name);
        if (!symbol) {
            std::fprintf(stderr, "test library lacks %s\n", name);
            std::abort();
        }
        return reinterpret_cast<Fn>(symbol);
    }

    // Null when the library or the function is not there.
    template<typename Fn> Fn functionIfPresent(const char *name) const
    {
        return reinterpret_cast<Fn>(find(name));
    }

private:
#if defined(_WIN32)
    void *find(const char *name) const
    {
        return handle ? reinterpret_cast<void *>(GetProcAddress(handle, name)) : nullptr;
    }
    HMODULE handle;
#else
    void *find(const char *name) const
    {
        return handle ? dlsym(handle, name) : nullptr;
    }
    void *handle;
#endif
};
