/*
 * Passes paths and names to the C runtime byte for byte, with no check of their encoding.
 */
#include "Utf8File.h"

#include <cerrno>
#include <cstdlib>

namespace Utf8File {

std::FILE *Open(const std::string &path, const char *mode)
{
    return std::fopen(path.c_str(), mode);
}

int Remove(const std::string &path)
{
    errno = 0;
    return std::remove(path.c_str()) == 0 ? 0 : errno;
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
