#pragma once

// UTF-8, as the program's strings are, and UTF-16, as Windows' own calls take and give text.
// Bytes that are not UTF-8 become U+FFFD.

#include <string>

namespace Utf16 {

std::wstring FromUtf8(const std::string &text);
std::string ToUtf8(const std::wstring &chars);

} // namespace Utf16
