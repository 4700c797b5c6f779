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
std::FILE *RecordFile::OpenUnchanged(const std::string &path, bool *made)
{
    *made = false;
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
