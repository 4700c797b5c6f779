// 64-bit offsets on Windows, where long is 32 bits wide in both builds: the C runtime's own
// 64-bit seek and size calls. Writes go to the file's handle itself (the stream is unbuffered):
// the C runtime takes a write the system took only in part for a failure with no Windows error
// ("Invalid argument"), where the rest, written again, fails with the drive's own error.

#include "RecordFile.h"

#include <windows.h>

#include <algorithm>
#include <io.h>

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
