// 64-bit offsets on Windows, where long is 32 bits wide in both builds: the C runtime's own
// 64-bit seek and size calls. Paths arrive as UTF-8 and go to the system as UTF-16. Writes go to
// the file's handle itself (the stream is unbuffered): the C runtime takes a write the system took
// only in part for a failure with no Windows error ("Invalid argument"), where the rest, written
// again, fails with the drive's own error.

#include "RecordFile.h"

#include <windows.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

namespace {

// Invalid UTF-8 names no file: false.
bool wide(const std::string &text, std::wstring *chars)
{
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                      nullptr, 0);
    if (n <= 0)
        return false;
    chars->resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), chars->data(),
                        n);
    return true;
}

} // namespace

bool RecordFile::WriteAll(std::FILE *file, const void *data, size_t bytes)
{
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    const char *at = static_cast<const char *>(data);
    while (bytes > 0) {
        const DWORD chunk = DWORD(std::min<size_t>(bytes, size_t(1) << 30));
        DWORD written = 0;
        if (!WriteFile(handle, at, chunk, &written, nullptr))
            return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        at += written;
        bytes -= written;
    }
    return true;
}

bool RecordFile::SeekTo(std::FILE *file, int64_t offset)
{
    return _fseeki64(file, offset, SEEK_SET) == 0;
}

bool RecordFile::CutTo(std::FILE *file, int64_t size)
{
    const errno_t result = _chsize_s(_fileno(file), size);
    if (result != 0)
        errno = result;
    return result == 0;
}

// Windows has no signal for a file size limit: a write past one fails with its error.
void RecordFile::IgnoreFileSizeSignal() { }

// A new name is made with _O_EXCL (CREATE_NEW), which takes no existing name, a link neither.
// A name that opens no file on a disk (NUL, COM1, a pipe) is refused once opened: opening one
// does not wait.
std::FILE *RecordFile::OpenUnchanged(const std::string &path, bool *made, Refusal *refusal)
{
    *made = false;
    *refusal = Refusal::None;
    std::wstring name;
    if (!wide(path, &name)) {
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    int f = _wopen(name.c_str(), _O_WRONLY | _O_BINARY | _O_CREAT | _O_EXCL | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (f >= 0)
        *made = true;
    else if (errno == EEXIST)
        f = _wopen(name.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (f < 0)
        return nullptr;
    const DWORD type = GetFileType(reinterpret_cast<HANDLE>(_get_osfhandle(f)));
    if (type != FILE_TYPE_DISK) {
        *refusal = type == FILE_TYPE_PIPE ? Refusal::Pipe : Refusal::Device;
        *made = false; // a device's name is no file to remove
        _close(f);
        return nullptr;
    }
    std::FILE *file = _fdopen(f, "wb");
    if (!file) {
        const int error = errno;
        _close(f);
        if (*made)
            _wremove(name.c_str());
        errno = error;
    }
    return file;
}

namespace {

// The lock is one byte far past any recording's data (at 2^62), so that it hinders no read or
// write of the file by others, only a second lock.
constexpr DWORD LockOffsetHigh = DWORD(1) << 30;

// The name of the mapping in which the holder of a file's lock keeps its process number: one
// per file, by the file's identity (volume and index); empty when the system does not tell it.
std::wstring holderMarkName(HANDLE file)
{
    BY_HANDLE_FILE_INFORMATION info;
    if (!GetFileInformationByHandle(file, &info))
        return {};
    std::wstring name = L"Local\\pelox-ausgabe-aufnahme";
    for (const uint64_t value :
         {uint64_t(info.dwVolumeSerialNumber),
          uint64_t(info.nFileIndexHigh) << 32 | uint64_t(info.nFileIndexLow)}) {
        name += L'-';
        for (int shift = 60; shift >= 0; shift -= 4)
            name += L"0123456789abcdef"[(value >> shift) & 0xf];
    }
    return name;
}

// Takes the lock of an open file without waiting; false with ERROR_LOCK_VIOLATION when another
// handle holds it, true also where the file system has no locks.
bool lockByte(HANDLE file)
{
    OVERLAPPED at {};
    at.OffsetHigh = LockOffsetHigh;
    return LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)
        || GetLastError() != ERROR_LOCK_VIOLATION;
}

// The process number the holder of the file's lock put beside it, 0 when there is none.
int64_t holderOf(HANDLE file)
{
    const std::wstring markName = holderMarkName(file);
    if (markName.empty())
        return 0;
    int64_t holder = 0;
    if (HANDLE held = OpenFileMappingW(FILE_MAP_READ, FALSE, markName.c_str())) {
        if (const void *view = MapViewOfFile(held, FILE_MAP_READ, 0, 0, sizeof(DWORD))) {
            holder = *static_cast<const volatile DWORD *>(view);
            UnmapViewOfFile(view);
        }
        CloseHandle(held);
    }
    return holder;
}

} // namespace

// LockFileEx(): held by the handle, so that it goes with the close, a crash included, and holds
// against a second handle in this process too. The holder's process number goes into a named
// mapping beside it, where a refused start reads it. A file system without locks records unheld.
bool RecordFile::Lock(std::FILE *file, std::uintptr_t *mark, int64_t *holder)
{
    *holder = 0;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (!lockByte(handle)) {
        *holder = holderOf(handle);
        SetLastError(ERROR_LOCK_VIOLATION);
        return false;
    }
    const std::wstring markName = holderMarkName(handle);
    HANDLE own = markName.empty()
        ? nullptr
        : CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(DWORD),
                             markName.c_str());
    if (!own)
        return true; // the number is only for the message
    if (void *view = MapViewOfFile(own, FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
        *static_cast<volatile DWORD *>(view) = GetCurrentProcessId();
        UnmapViewOfFile(view);
    }
    *mark = reinterpret_cast<std::uintptr_t>(own);
    return true;
}

void RecordFile::Release(std::uintptr_t *mark)
{
    if (*mark != 0)
        CloseHandle(reinterpret_cast<HANDLE>(*mark));
    *mark = 0;
}

// Opened for reading only, beside the holder's handle, and the lock tried and given back at once.
bool RecordFile::HeldByAnother(const std::string &path, int64_t *holder)
{
    *holder = 0;
    std::wstring name;
    if (!wide(path, &name))
        return false;
    const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool held = false;
    if (GetFileType(file) == FILE_TYPE_DISK) {
        OVERLAPPED at {};
        at.OffsetHigh = LockOffsetHigh;
        if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
            UnlockFileEx(file, 0, 1, 0, &at);
        else
            held = GetLastError() == ERROR_LOCK_VIOLATION;
    }
    if (held)
        *holder = holderOf(file);
    CloseHandle(file);
    return held;
}

RecordFile::Identity RecordFile::IdentityOf(std::FILE *file)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    BY_HANDLE_FILE_INFORMATION info;
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info))
        return {};
    return {info.dwVolumeSerialNumber,
            uint64_t(info.nFileIndexHigh) << 32 | uint64_t(info.nFileIndexLow), true};
}

// Whether the system would let the file go: opened for deletion and closed again (a read-only
// file, a folder, one another program holds without sharing deletion, all refuse).
SystemError::Code RecordFile::RemovalProblem(const std::string &path)
{
    std::wstring name;
    if (!wide(path, &name))
        return ERROR_INVALID_NAME;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return SystemError::Code(GetLastError());
    // What the system answers when such a name is to be deleted.
    if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))
        return ERROR_ACCESS_DENIED;
    HANDLE handle
        = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::Code(GetLastError());
    CloseHandle(handle);
    return 0;
}
