// 64-bit offsets on Windows, where long is 32 bits wide in both builds: the C runtime's own
// 64-bit seek and size calls. Paths arrive as UTF-8 and go to the system as UTF-16.

#include "RecordFile.h"

#include <windows.h>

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

int errnoOf(DWORD error)
{
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
        return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return EACCES;
    case ERROR_WRITE_PROTECT:
        return EROFS;
    default:
        return EIO;
    }
}

} // namespace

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
std::FILE *RecordFile::OpenUnchanged(const std::string &path, bool *made)
{
    *made = false;
    std::wstring name;
    if (!wide(path, &name)) {
        errno = EINVAL;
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

bool RecordFile::IsRegular(std::FILE *file)
{
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    return GetFileType(handle) == FILE_TYPE_DISK;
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
int RecordFile::RemovalProblem(const std::string &path)
{
    std::wstring name;
    if (!wide(path, &name))
        return EINVAL;
    const DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return errnoOf(GetLastError());
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return EISDIR;
    if (attributes & FILE_ATTRIBUTE_READONLY)
        return EACCES;
    HANDLE handle
        = CreateFileW(name.c_str(), DELETE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return errnoOf(GetLastError());
    CloseHandle(handle);
    return 0;
}
