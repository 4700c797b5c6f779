#include "Utf8File.h"

#include <cstdlib>

namespace Utf8File {

std::FILE *Open(const std::string &path, const char *mode)
{
    SystemError::Clear();
    return std::fopen(path.c_str(), mode);
}

SystemError::Code Remove(const std::string &path)
{
    SystemError::Clear();
    return std::remove(path.c_str()) == 0 ? 0 : SystemError::Last();
}

bool Environment(const char *name, std::string *value)
{
    const char *text = std::getenv(name);
    if (!text)
        return false;
    *value = text;
    return true;
}

} // namespace Utf8File
