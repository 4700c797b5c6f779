#pragma once

// Reaches the extra control functions of whichever libpelox.so the program loaded: the tests'
// scriptable library or the simulator. dlopen by the same bare name returns the very library the
// program's binding holds, found through the same LD_LIBRARY_PATH.

#include <dlfcn.h>

#include <QtGlobal>

class LibraryControl
{
public:
    LibraryControl()
        : handle(dlopen("libpelox.so", RTLD_NOW | RTLD_LOCAL))
    { }
    ~LibraryControl()
    {
        if (handle)
            dlclose(handle);
    }
    LibraryControl(const LibraryControl &) = delete;
    LibraryControl &operator=(const LibraryControl &) = delete;

    bool loaded() const { return handle != nullptr; }

    template<typename Fn> Fn function(const char *name) const
    {
        void *symbol = handle ? dlsym(handle, name) : nullptr;
        if (!symbol)
            qFatal("test library lacks %s", name);
        return reinterpret_cast<Fn>(symbol);
    }

private:
    void *handle;
};
