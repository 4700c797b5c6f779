#include "Utf16_win.h"

#include <windows.h>

namespace Utf16 {

std::wstring FromUtf8(const std::string &text)
{
    if (text.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring chars(size_t(n > 0 ? n : 0), L'\0');
    if (n > 0)
        MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), chars.data(), n);
    return chars;
}

std::string ToUtf8(const std::wstring &chars)
{
    if (chars.empty())
        return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, chars.data(), int(chars.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(size_t(n > 0 ? n : 0), '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, chars.data(), int(chars.size()), text.data(), n, nullptr,
                            nullptr);
    return text;
}

} // namespace Utf16
