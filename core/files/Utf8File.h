#pragma once

// Files named by UTF-8 paths, as the command line and the environment arrive: on Windows each
// path goes to the system as UTF-16, so that any name it allows opens (umlauts, ß, Greek,
// Cyrillic), where the C runtime's narrow calls take the ANSI code page. On Linux a path is
// bytes, and the calls are the C runtime's own.

#include "SystemError.h"

#include <cstdio>
#include <string>

namespace Utf8File {

// std::fopen's modes; nullptr when the file cannot be opened, and then SystemError::Last() says
// why.
std::FILE *Open(const std::string &path, const char *mode);
// Writes text as the whole file (made, or emptied first) with the system's own calls, past the C
// runtime's streams, whose locks a faulting thread may hold; every write and the close checked.
// 0, or why it could not be written.
SystemError::Code WriteWhole(const std::string &path, const std::string &text);
// 0, or why the file could not be removed (SystemError::IsNotFound when there is none).
SystemError::Code Remove(const std::string &path);
// The environment variable as UTF-8; false when it is not set.
bool Environment(const char *name, std::string *value);

} // namespace Utf8File
