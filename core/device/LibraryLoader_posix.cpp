#include "LibraryLoader.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <glob.h>
#include <link.h>
#include <sys/stat.h>
#include <vector>

namespace Pelox_dll::LibraryLoader {

namespace {

constexpr const char *BareName = "libpelox.so";
using Folders = std::vector<BindingFailure::Folder>;

std::string dlMessage()
{
    const char *message = dlerror();
    return message ? message : "unknown loader error";
}

bool contains(const std::vector<std::string> &list, const std::string &item)
{
    return std::find(list.begin(), list.end(), item) != list.end();
}

std::vector<std::string> split(const std::string &text, const char *separators)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = std::min(text.find_first_of(separators, start), text.size());
        if (end > start)
            parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The folders the loader would search for a bare name on behalf of the object behind handle:
// LD_LIBRARY_PATH, that object's run path, and the loader's built-in folders.
std::vector<std::string> loaderSearchPath(void *handle)
{
    std::vector<std::string> folders;
    Dl_serinfo size {};
    if (!handle || dlinfo(handle, RTLD_DI_SERINFOSIZE, &size) != 0)
        return folders;
    std::vector<char> buffer(size.dls_size);
    auto *info = reinterpret_cast<Dl_serinfo *>(buffer.data());
    *info = size;
    if (dlinfo(handle, RTLD_DI_SERINFO, info) == 0) {
        for (unsigned i = 0; i < info->dls_cnt; ++i)
            folders.push_back(info->dls_serpath[i].dls_name);
    }
    return folders;
}

bool isFolder(const std::string &path)
{
    struct stat status
    {
    };
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folders of the loader's cache, as /etc/ld.so.conf and the files it includes name them.
void addConfiguredFolders(const std::string &file, std::vector<std::string> *folders, int depth)
{
    std::FILE *config = depth < 8 ? std::fopen(file.c_str(), "r") : nullptr;
    if (!config)
        return;
    char line[4096];
    while (std::fgets(line, sizeof line, config)) {
        std::string text = line;
        text.erase(std::min(text.find('#'), text.size()));
        const auto words = split(text, " \t\r\n");
        if (words.size() == 2 && words[0] == "include") {
            const std::string pattern = words[1][0] == '/' ? words[1] : "/etc/" + words[1];
            glob_t found {};
            if (glob(pattern.c_str(), 0, nullptr, &found) == 0) {
                for (size_t i = 0; i < found.gl_pathc; ++i)
                    addConfiguredFolders(found.gl_pathv[i], folders, depth + 1);
            }
            globfree(&found);
        } else if (words.size() == 1 && words[0][0] == '/' && isFolder(words[0])) {
            folders->push_back(words[0]);
        }
    }
    std::fclose(config);
}

void add(Folders *folders, const std::string &path, const char *source)
{
    for (const BindingFailure::Folder &folder : *folders) {
        if (folder.path == path)
            return; // the loader does not look twice
    }
    folders->push_back({path, source});
}

// Where dlopen looks for a bare name, in its order: LD_LIBRARY_PATH, the program's run path, the
// folders of the loader's cache, the loader's built-in folders. The built-in ones are those it
// searches for the C library too, which carries no run path.
Folders searchedFolders()
{
    const char *variable = std::getenv("LD_LIBRARY_PATH");
    const auto fromVariable = split(variable ? variable : "", ":;");
    Dl_info libc {};
    void *libcHandle = dladdr(reinterpret_cast<void *>(&std::fopen), &libc) && libc.dli_fname
        ? dlopen(libc.dli_fname, RTLD_LAZY | RTLD_NOLOAD)
        : nullptr;
    void *program = dlopen(nullptr, RTLD_LAZY);
    const auto builtIn = loaderSearchPath(libcHandle);
    const auto forProgram = loaderSearchPath(program);
    if (libcHandle)
        dlclose(libcHandle);
    if (program)
        dlclose(program);

    Folders folders;
    for (const std::string &path : fromVariable)
        add(&folders, path, "LD_LIBRARY_PATH");
    for (const std::string &path : forProgram) {
        if (!contains(fromVariable, path) && !contains(builtIn, path))
            add(&folders, path, "Laufpfad");
    }
    std::vector<std::string> configured;
    addConfiguredFolders("/etc/ld.so.conf", &configured, 0);
    for (const std::string &path : configured)
        add(&folders, path, "Systemordner");
    for (const std::string &path : builtIn) {
        if (!contains(fromVariable, path))
            add(&folders, path, "Systemordner");
    }
    return folders;
}

} // namespace

// A name the user typed is a file: one without a folder is the file in the current folder,
// never a name the loader looks for along its search path (which would load another library
// of that name, or none).
static std::string pathOf(const std::string &file)
{
    return file.find('/') == std::string::npos ? "./" + file : file;
}

Handle Load(const std::string &file)
{
    return dlopen(file.empty() ? BareName : pathOf(file).c_str(), RTLD_NOW | RTLD_LOCAL);
}

// Only the library's own name is looked for by the loader's search: its folders are listed.
BindingFailure LoadFailure(const std::string &file, const char *entryPoint)
{
    const std::string name = file.empty() ? BareName : file;
    BindingFailure failure {BindingFailure::LibraryMissing, entryPoint, dlMessage(), 0, name, {}};
    if (file.empty())
        failure.searched = searchedFolders();
    return failure;
}

void *FindSymbol(Handle library, const char *name, int, std::string *found)
{
    dlerror();
    void *symbol = dlsym(library, name);
    if (symbol)
        *found = name;
    return symbol;
}

BindingFailure SymbolFailure(const char *entryPoint)
{
    return {BindingFailure::EntryPointMissing, entryPoint, dlMessage(), 0, {}, {}};
}

std::string ModulePath(Handle library)
{
    link_map *map = nullptr;
    return dlinfo(library, RTLD_DI_LINKMAP, &map) == 0 && map ? map->l_name : "";
}

} // namespace Pelox_dll::LibraryLoader
