// 64-bit offsets on POSIX systems: off_t is 64 bits wide with _FILE_OFFSET_BITS=64 (set for
// this target), also on 32-bit systems.

#include "RecordFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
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

namespace {

RecordFile::Refusal refusalFor(mode_t mode)
{
    if (S_ISFIFO(mode))
        return RecordFile::Refusal::Pipe;
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return RecordFile::Refusal::Device;
    if (S_ISSOCK(mode))
        return RecordFile::Refusal::Socket;
    return RecordFile::Refusal::None;
}

// The refusal for what the name is now, None when it is not there or is a file or folder.
RecordFile::Refusal refusalForName(const std::string &path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 ? refusalFor(info.st_mode) : RecordFile::Refusal::None;
}

// The process holding a flock() on the file, from the kernel's table of locks; 0 when not found.
// A line reads "1: FLOCK  ADVISORY  WRITE 4711 08:02:131090 0 EOF" (device numbers in hex); one
// with "->" is a lock waited for, not held.
int64_t flockHolder(int f)
{
    struct stat info
    {
    };
    std::FILE *locks = std::fopen("/proc/locks", "re");
    if (fstat(f, &info) != 0 || !locks) {
        if (locks)
            std::fclose(locks);
        return 0;
    }
    int64_t holder = 0;
    char line[256];
    while (holder == 0 && std::fgets(line, sizeof line, locks)) {
        char kind[16], mode[16];
        long long pid = 0;
        unsigned devMajor = 0, devMinor = 0;
        unsigned long long inode = 0;
        if (std::strstr(line, "->")
            || std::sscanf(line, "%*d: %15s %*s %15s %lld %x:%x:%llu", kind, mode, &pid, &devMajor,
                           &devMinor, &inode)
                != 6)
            continue;
        if (std::strcmp(kind, "FLOCK") == 0 && devMajor == major(info.st_dev)
            && devMinor == minor(info.st_dev) && inode == info.st_ino && pid > 0)
            holder = pid;
    }
    std::fclose(locks);
    return holder;
}

} // namespace

// A new name is made with O_EXCL, which follows no link: a link whose target is not there yet
// (one name of the recording pointing at the other) is never made into a file through it. A
// FIFO, device or socket is refused by its name and so never opened (an open may wait for a
// reader, or act on a device); one put under the name meanwhile is opened without waiting
// (O_NONBLOCK) and refused then.
std::FILE *RecordFile::OpenUnchanged(const std::string &path, bool *made, Refusal *refusal)
{
    *made = false;
    *refusal = refusalForName(path);
    if (*refusal != Refusal::None)
        return nullptr;
    int f = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NONBLOCK, 0666);
    if (f >= 0) {
        *made = true;
    } else if (errno == EEXIST) {
        f = open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK);
        if (f < 0 && errno == ENOENT)
            errno = ELOOP; // a link to nothing: said as a link, not as a missing folder
        if (f < 0 && errno == ENXIO) // a FIFO without a reader, a socket
            *refusal = refusalForName(path);
    }
    if (f < 0)
        return nullptr;
    struct stat info
    {
    };
    if (fstat(f, &info) != 0 || (*refusal = refusalFor(info.st_mode)) != Refusal::None
        || fcntl(f, F_SETFL, fcntl(f, F_GETFL) & ~O_NONBLOCK) != 0) {
        const int error = errno;
        ::close(f);
        if (*made)
            unlink(path.c_str());
        errno = error;
        return nullptr;
    }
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

// flock(): held by the open file, so that it goes with the last close, a crash and kill -9
// included, and holds against a second open in this process too. A file system without locks
// records unheld.
bool RecordFile::Lock(std::FILE *file, std::uintptr_t *, int64_t *holder)
{
    *holder = 0;
    if (flock(fileno(file), LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK)
        return true;
    *holder = flockHolder(fileno(file));
    errno = EWOULDBLOCK;
    return false;
}

void RecordFile::Release(std::uintptr_t *) { }

// Opened for reading only, without following a link or waiting, and the lock tried and given
// back at once with the close.
bool RecordFile::HeldByAnother(const std::string &path, int64_t *holder)
{
    *holder = 0;
    struct stat info
    {
    };
    if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const int f = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (f < 0)
        return false;
    const bool held = flock(f, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    if (held)
        *holder = flockHolder(f);
    ::close(f);
    return held;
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
SystemError::Code RecordFile::RemovalProblem(const std::string &path)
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
