#pragma once

// Files named by UTF-8 paths, as the command line and the environment arrive: on Windows each
// path goes to the system as UTF-16, so that any name it allows opens (umlauts, ß, Greek,
// Cyrillic), where the C runtime's narrow calls take the ANSI code page. On Linux a path is
// bytes, and the calls are the C runtime's own.

#include <cstdio>
#include <string>

namespace Utf8File {

// std::fopen's modes; nullptr and errno set when the file cannot be opened.
std::FILE *Open(const std::string &path, const char *mode);
// 0, or the errno of why the file could not be removed (ENOENT when there is none).
int Remove(const std::string &path);
// The environment variable as UTF-8; false when it is not set.
bool Environment(const char *name, std::string *value);

} // namespace Utf8File
