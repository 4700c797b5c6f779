#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace SystemError {

void Clear()
{
    errno = 0;
}

Code Last()
{
    return errno != 0 ? errno : EIO;
}

std::string Text(Code code, const std::string &)
{
    return std::strerror(code);
}

bool IsNotFound(Code code)
{
    return code == ENOENT;
}

bool IsLinkToNothing(Code code)
{
    return code == ELOOP;
}

Cause CauseOf(Code code)
{
    switch (code) {
    case ENOSPC:
        return Cause::DiskFull;
    case EFBIG:
        return Cause::FileTooLarge;
#if defined(EDQUOT)
    case EDQUOT:
        return Cause::QuotaExceeded;
#endif
    case EIO:
        return Cause::DeviceError;
    case EROFS:
        return Cause::WriteProtected;
    case EACCES:
    case EPERM:
        return Cause::AccessDenied;
    case ENOENT:
        return Cause::FolderMissing;
    default:
        return Cause::Other;
    }
}

} // namespace SystemError
