// 64-bit offsets on Windows, where long is 32 bits wide in both builds: the C runtime's own
// 64-bit seek and size calls.

#include "RecordFile.h"

#include <io.h>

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
