#include "Utf8File.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

namespace Utf8File {

std::FILE *Open(const std::string &path, const char *mode)
{
    SystemError::Clear();
    return std::fopen(path.c_str(), mode);
}

SystemError::Code WriteWhole(const std::string &path, const std::string &text)
{
    SystemError::Clear();
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file < 0)
        return SystemError::Last();
    SystemError::Code error = 0;
    for (size_t at = 0; at < text.size() && error == 0;) {
        const ssize_t n = ::write(file, text.data() + at, text.size() - at);
        if (n < 0 && errno != EINTR)
            error = SystemError::Last();
        else if (n > 0)
            at += size_t(n);
    }
    if (::close(file) != 0 && error == 0)
        error = SystemError::Last();
    return error;
}

SystemError::Code Remove(const std::string &path)
{
    SystemError::Clear();
    return std::remove(path.c_str()) == 0 ? 0 : SystemError::Last();
}

bool Environment(const char *name, std::string *value)
{
    const char *text = std::getenv(name);
    // An unset variable leaves *value untouched; one set to nothing gives true and an empty text.
    if (!text)
        return false;
    *value = text;
    return true;
}

} // namespace Utf8File
