#include "SharedBlock.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <thread>
#include <utility>

// Windows: the block is a file (PeloxShmWin.h). It is made whole under a name of its own and
// then renamed to the block's name, so that the name never shows a half-made block; it stays
// when the last program ends, and the next one uses it again. What a maker that ended midway
// left under its own name is removed by the next process that opens the block.

namespace {

constexpr int AttachTries = 1000; // 1 ms apart: a preview looks at byte 0 for microseconds
constexpr int ClaimTries = 20; // 1 ms apart: so it does at a card's byte

enum class Attach { Done, Again, Refused };

std::string folderOf(const std::string &path)
{
    const size_t end = path.find_last_of("\\/");
    return end == std::string::npos ? std::string() : path.substr(0, end);
}

HANDLE openFile(const std::wstring &path, DWORD disposition)
{
    return CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

PeloxShm::Block *mapFile(HANDLE file, std::string &why)
{
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
    void *memory = mapping
        ? MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, sizeof(PeloxShm::Block))
        : nullptr;
    if (!memory)
        why = "it cannot be mapped: " + PeloxShm::ErrorText(GetLastError());
    if (mapping)
        CloseHandle(mapping); // the view keeps the mapping
    return static_cast<PeloxShm::Block *>(memory);
}

// Whether the process with this number runs; one we may not look at runs too.
bool processRuns(DWORD pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process)
        return GetLastError() == ERROR_ACCESS_DENIED;
    const bool runs = WaitForSingleObject(process, 0) == WAIT_TIMEOUT;
    CloseHandle(process);
    return runs;
}

// The process number of a block made under NAME.<pid>, from the part after the block's name;
// 0 when that is no number.
DWORD makerOf(const std::wstring &suffix)
{
    if (suffix.empty() || suffix.size() > 10 || suffix[0] == L'0')
        return 0;
    uint64_t pid = 0;
    for (wchar_t c : suffix) {
        if (c < L'0' || c > L'9')
            return 0;
        pid = pid * 10 + uint64_t(c - L'0');
    }
    return pid <= 0xFFFFFFFFu ? DWORD(pid) : 0;
}

// A process ended while it made the block (killed, the machine turned off) leaves its file of
// 7 MB under NAME.<pid>: those of processes that no longer run are removed.
void removeStaleMakings(const std::string &name)
{
    const std::wstring block = PeloxShm::Widen(name);
    const size_t slash = block.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"" : block.substr(0, slash + 1);
    const std::wstring prefix = block.substr(slash == std::wstring::npos ? 0 : slash + 1) + L".";
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((block + L".*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring file = found.cFileName;
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || file.size() <= prefix.size()
            || _wcsnicmp(file.c_str(), prefix.c_str(), prefix.size()) != 0)
            continue;
        const DWORD pid = makerOf(file.substr(prefix.size()));
        if (pid != 0 && pid != GetCurrentProcessId() && !processRuns(pid))
            DeleteFileW((folder + file).c_str());
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// A new block under a name of this process, its size, then its header, the magic last; then
// given the block's name, unless another process gave it one first.
Attach makeBlock(const std::string &name, std::string &why)
{
    const std::wstring made = PeloxShm::Widen(name + "." + std::to_string(GetCurrentProcessId()));
    HANDLE file = openFile(made, CREATE_ALWAYS);
    if (file == INVALID_HANDLE_VALUE) {
        why = "it cannot be made: " + PeloxShm::ErrorText(GetLastError());
        return Attach::Refused;
    }
    LARGE_INTEGER size;
    size.QuadPart = LONGLONG(sizeof(PeloxShm::Block));
    PeloxShm::Block *block = nullptr;
    if (!SetFilePointerEx(file, size, nullptr, FILE_BEGIN) || !SetEndOfFile(file))
        why = "it cannot be made: " + PeloxShm::ErrorText(GetLastError());
    else
        block = mapFile(file, why);
    if (block) {
        block->version.store(PeloxShm::Version, std::memory_order_relaxed);
        block->magic.store(PeloxShm::Magic, std::memory_order_release);
        UnmapViewOfFile(block);
    }
    CloseHandle(file);
    if (block && MoveFileExW(made.c_str(), PeloxShm::Widen(name).c_str(), MOVEFILE_WRITE_THROUGH))
        return Attach::Again; // opened on the next try
    const DWORD error = GetLastError();
    DeleteFileW(made.c_str());
    if (!block)
        return Attach::Refused;
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return Attach::Again; // another program made it meanwhile
    why = "it cannot be made: " + PeloxShm::ErrorText(error);
    return Attach::Refused;
}

// The block under the name, used only when it is of this layout; one that is not is neither
// resized nor written.
Attach checkBlock(HANDLE file, PeloxShm::Block *&block, std::string &why)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        why = "it cannot be read: " + PeloxShm::ErrorText(GetLastError());
        return Attach::Refused;
    }
    why = PeloxShm::Refusal(int64_t(size.QuadPart));
    if (!why.empty())
        return Attach::Refused;
    block = mapFile(file, why);
    if (!block)
        return Attach::Refused;
    why = PeloxShm::Refusal(*block);
    if (why.empty())
        return Attach::Done;
    UnmapViewOfFile(block);
    block = nullptr;
    return Attach::Refused;
}

// One try: the block under the name, made first when there is none. It is ours once we hold
// byte 0, shared with every other user of the block.
Attach attachOnce(const std::string &name, PeloxShm::Block *&block, HANDLE &blockFile,
                  std::string &why)
{
    HANDLE file = openFile(PeloxShm::Widen(name), OPEN_EXISTING);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND)
            return makeBlock(name, why);
        why = "it cannot be opened: " + PeloxShm::ErrorText(error);
        return Attach::Refused;
    }
    Attach result = checkBlock(file, block, why);
    if (result == Attach::Done && PeloxShm::LockByte(file, 0, PeloxShm::Lock::Shared)) {
        blockFile = file;
        return result;
    }
    if (result == Attach::Done) {
        why = "a preview keeps its first byte locked";
        result = Attach::Again;
        UnmapViewOfFile(block);
        block = nullptr;
    }
    CloseHandle(file);
    return result;
}

} // namespace

SharedBlock::SharedBlock(std::string blockName)
    : name(std::move(blockName))
{
    if (name == "off")
        return;
    std::string why = "the system names no folder for local application data (LOCALAPPDATA)";
    if (!name.empty()) {
        const std::string folder = folderOf(name);
        if (!folder.empty())
            CreateDirectoryW(PeloxShm::Widen(folder).c_str(), nullptr); // mostly there already
        removeStaleMakings(name);
        HANDLE handle = INVALID_HANDLE_VALUE;
        for (int attempt = 0; attempt < AttachTries; ++attempt) {
            const Attach result = attachOnce(name, block, handle, why);
            if (result == Attach::Done) {
                file = handle;
                return;
            }
            if (result == Attach::Refused)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    std::fprintf(stderr,
                 "libpelox (simulated): not using the shared block %s: %s; the cards run "
                 "without a preview, and other programs are not kept from them\n",
                 name.c_str(), why.c_str());
}

// The mapping and the locks stay until the process is gone: another thread may still be
// publishing. Windows drops the locks then.
SharedBlock::~SharedBlock() = default;

PeloxShm::CardSlot *SharedBlock::slot(int32_t n) const
{
    return block && n >= 1 && n <= PeloxShm::Cards ? &block->cards[n - 1] : nullptr;
}

bool SharedBlock::claim(int32_t n)
{
    if (!block)
        return true;
    for (int attempt = 0; attempt < ClaimTries; ++attempt) {
        if (PeloxShm::LockByte(file, n, PeloxShm::Lock::Exclusive))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void SharedBlock::release(int32_t n)
{
    if (block)
        PeloxShm::LockByte(file, n, PeloxShm::Lock::None);
}
