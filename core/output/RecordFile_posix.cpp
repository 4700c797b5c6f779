// 64-bit offsets on POSIX systems: off_t is 64 bits wide with _FILE_OFFSET_BITS=64 (set for
// this target), also on 32-bit systems.

#include "RecordFile.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

static_assert(sizeof(off_t) == 8, "recordings need 64-bit file offsets");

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

// A new name is made with O_EXCL, which follows no link: a link whose target is not there yet
// (one name of the recording pointing at the other) is never made into a file through it.
std::FILE *RecordFile::OpenUnchanged(const std::string &path, bool *made)
{
    *made = false;
    int f = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (f >= 0) {
        *made = true;
    } else if (errno == EEXIST) {
        f = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (f < 0 && errno == ENOENT)
            errno = ELOOP; // a link to nothing: said as a link, not as a missing folder
    }
    if (f < 0)
        return nullptr;
    std::FILE *file = fdopen(f, "wb");
    if (!file) {
        const int error = errno;
        ::close(f);
        if (*made)
            unlink(path.c_str());
        errno = error;
    }
    return file;
}

bool RecordFile::IsRegular(std::FILE *file)
{
    struct stat info
    {
    };
    return fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode);
}

RecordFile::Identity RecordFile::IdentityOf(std::FILE *file)
{
    struct stat info
    {
    };
    if (fstat(fileno(file), &info) != 0)
        return {};
    return {uint64_t(info.st_dev), uint64_t(info.st_ino), true};
}

// Removing a name needs write and search permission on its folder, and in a folder with the
// sticky bit (/tmp) the file or the folder must be one's own; a folder is no part of anything.
int RecordFile::RemovalProblem(const std::string &path)
{
    struct stat info
    {
    };
    if (lstat(path.c_str(), &info) != 0)
        return errno;
    if (S_ISDIR(info.st_mode))
        return EISDIR;
    const size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "."
        : slash == 0                                      ? "/"
                                                          : path.substr(0, slash);
    struct stat folderInfo
    {
    };
    if (stat(folder.c_str(), &folderInfo) != 0)
        return errno;
    if (access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    if ((folderInfo.st_mode & S_ISVTX) && info.st_uid != geteuid()
        && folderInfo.st_uid != geteuid())
        return EPERM;
    return 0;
}
