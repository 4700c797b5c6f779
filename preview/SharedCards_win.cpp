#include "SharedCards.h"

// Windows: the block is a file (PeloxShmWin.h), opened for reading only and mapped read-only.

namespace {

// The block open on file, mapped when it is whole and of this layout; null otherwise, with why.
const PeloxShm::Block *mapIfOurs(HANDLE file, std::string &why)
{
    LARGE_INTEGER size;
    if (!GetFileSizeEx(file, &size)) {
        why = "it cannot be read: " + PeloxShm::ErrorText(GetLastError());
        return nullptr;
    }
    why = PeloxShm::Refusal(int64_t(size.QuadPart));
    if (!why.empty())
        return nullptr;
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    const void *memory
        = mapping ? MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, sizeof(PeloxShm::Block)) : nullptr;
    if (!memory)
        why = "it cannot be mapped: " + PeloxShm::ErrorText(GetLastError());
    if (mapping)
        CloseHandle(mapping); // the view keeps the mapping
    if (!memory)
        return nullptr;
    const auto *mapped = static_cast<const PeloxShm::Block *>(memory);
    why = PeloxShm::Refusal(*mapped);
    if (!why.empty()) {
        UnmapViewOfFile(memory);
        return nullptr;
    }
    return mapped;
}

} // namespace

// Every card is forgotten with its block: the serials of a new block start again, and a frame
// kept by its serial could otherwise be one of the previous run.
void SharedCards::unmap()
{
    if (block)
        UnmapViewOfFile(block);
    if (fd != INVALID_HANDLE_VALUE)
        CloseHandle(fd);
    block = nullptr;
    fd = INVALID_HANDLE_VALUE;
    for (Card &c : cards) {
        c.view = PeloxShm::CardView();
        c.frames[0].view = c.frames[1].view = PeloxShm::FrameView();
        c.holder = 0;
        c.opened = false;
        c.rest = c.restAfterFailure = 0;
    }
}

void SharedCards::tryMap()
{
    if (name.empty() || name == "off") {
        refuse(name.empty() ? "the system names no folder for local application data "
                              "(LOCALAPPDATA)"
                            : "PELOX_SIM_SHM=off");
        return;
    }
    // Read and write shared: the simulator keeps the file open for both.
    HANDLE file = CreateFileW(PeloxShm::Widen(name).c_str(), GENERIC_READ,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            refusal.clear(); // none there: a refused block that comes again is said again
        else
            refuse("it cannot be opened: " + PeloxShm::ErrorText(error));
        return;
    }
    std::string why;
    block = mapIfOurs(file, why);
    if (!block) {
        refuse(why);
        CloseHandle(file);
        return;
    }
    refusal.clear();
    fd = file; // kept: the card locks are read through it
}
