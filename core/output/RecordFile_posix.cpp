// 64-bit offsets on POSIX systems: off_t is 64 bits wide with _FILE_OFFSET_BITS=64 (set for
// this target), also on 32-bit systems.

#include "RecordFile.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "recordings need 64-bit file offsets");

// The C library's write goes on after a partial one until the system refuses the rest.
bool RecordFile::WriteAll(std::FILE *file, const void *data, size_t bytes)
{
    return std::fwrite(data, 1, bytes, file) == bytes;
}

bool RecordFile::SeekTo(std::FILE *file, int64_t offset)
{
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

bool RecordFile::CutTo(std::FILE *file, int64_t size)
{
    return ftruncate(fileno(file), off_t(size)) == 0;
}

void RecordFile::IgnoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}
