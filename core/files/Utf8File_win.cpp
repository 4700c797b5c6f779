#include "Utf8File.h"

#include "Utf16_win.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cwchar>

namespace Utf8File {

namespace {

// Invalid UTF-8 fails the conversion: such a path names no file, and the call fails with
// ERROR_NO_UNICODE_TRANSLATION.
bool wide(const std::string &text, std::wstring *chars)
{
    chars->clear();
    if (text.empty())
        return true;
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()),
                                      nullptr, 0);
    if (n <= 0) {
        errno = EINVAL;
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return false;
    }
    chars->resize(size_t(n));
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), chars->data(),
                        n);
    return true;
}

} // namespace

std::FILE *Open(const std::string &path, const char *mode)
{
    SystemError::Clear();
    std::wstring file, wideMode;
    if (!wide(path, &file) || !wide(mode, &wideMode))
        return nullptr;
    return _wfopen(file.c_str(), wideMode.c_str());
}

SystemError::Code WriteWhole(const std::string &path, const std::string &text)
{
    SystemError::Clear();
    std::wstring file;
    if (!wide(path, &file))
        return SystemError::Last();
    const HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                      CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return SystemError::Last();
    SystemError::Code error = 0;
    DWORD written = 0;
    if (!WriteFile(handle, text.data(), DWORD(text.size()), &written, nullptr)
        || written != text.size())
        error = SystemError::Last();
    if (!FlushFileBuffers(handle) && error == 0)
        error = SystemError::Last();
    if (!CloseHandle(handle) && error == 0)
        error = SystemError::Last();
    return error;
}

SystemError::Code Remove(const std::string &path)
{
    SystemError::Clear();
    std::wstring file;
    if (!wide(path, &file) || _wremove(file.c_str()) != 0)
        return SystemError::Last();
    return 0;
}

bool Environment(const char *name, std::string *value)
{
    std::wstring wideName;
    if (!wide(name, &wideName))
        return false;
    const DWORD n = GetEnvironmentVariableW(wideName.c_str(), nullptr, 0);
    if (n == 0)
        return false;
    std::wstring chars(size_t(n), L'\0');
    const DWORD length = GetEnvironmentVariableW(wideName.c_str(), chars.data(), n);
    chars.resize(length < n ? length : 0);
    *value = Utf16::ToUtf8(chars);
    return true;
}

} // namespace Utf8File
