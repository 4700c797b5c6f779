#include "SystemError.h"

#include "Utf16_win.h"

#include <windows.h>

#include <cerrno>
#include <cstdlib>
#include <cwctype>

namespace SystemError {

namespace {

// For a failure the C runtime found itself, without a Windows call that failed.
Code fromErrno(int number)
{
    switch (number) {
    case ENOENT:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
        return ERROR_ACCESS_DENIED;
    case ENOSPC:
        return ERROR_DISK_FULL;
    case EFBIG:
        return ERROR_FILE_TOO_LARGE;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    case EBADF:
        return ERROR_INVALID_HANDLE;
    case EMFILE:
        return ERROR_TOO_MANY_OPEN_FILES;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// The system's text names its subject by inserts (%1 ... %99, "%1 ist keine zulässige
// Win32-Anwendung."): each becomes the subject, or goes with the space before it when there is
// none. "%%" is a percent sign.
std::wstring fillInserts(const std::wstring &text, const std::wstring &insert)
{
    std::wstring filled;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != L'%' || i + 1 == text.size()) {
            filled += text[i];
        } else if (text[i + 1] == L'%') {
            filled += L'%';
            ++i;
        } else if (iswdigit(text[i + 1])) {
            while (i + 1 < text.size() && iswdigit(text[i + 1]))
                ++i;
            if (insert.empty() && !filled.empty() && filled.back() == L' ')
                filled.pop_back();
            filled += insert;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

} // namespace

void Clear()
{
    errno = 0;
    _doserrno = 0;
    SetLastError(ERROR_SUCCESS);
}

// The C runtime keeps the Windows error of its own failed call in _doserrno; a Windows call
// leaves it in GetLastError.
Code Last()
{
    if (_doserrno != 0)
        return Code(_doserrno);
    if (const DWORD last = GetLastError())
        return Code(last);
    return fromErrno(errno);
}

// FormatMessageW with language 0 takes the user's language, as Windows shows its own texts.
std::string Text(Code code, const std::string &subject)
{
    wchar_t *text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, DWORD(code), 0, reinterpret_cast<wchar_t *>(&text), 0, nullptr);
    std::wstring chars = length && text ? std::wstring(text, length) : std::wstring();
    LocalFree(text);
    while (!chars.empty()
           && (chars.back() == L'\n' || chars.back() == L'\r' || chars.back() == L' '
               || chars.back() == L'.'))
        chars.pop_back();
    if (chars.empty())
        return "Windows-Fehler " + std::to_string(code);
    return Utf16::ToUtf8(fillInserts(chars, Utf16::FromUtf8(subject)));
}

bool IsNotFound(Code code)
{
    return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND;
}

// A new name is made with CREATE_NEW, which takes no existing name, a link neither.
bool IsLinkToNothing(Code)
{
    return false;
}

Cause CauseOf(Code code)
{
    switch (code) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return Cause::DiskFull;
    case ERROR_FILE_TOO_LARGE:
        return Cause::FileTooLarge;
    case ERROR_NOT_ENOUGH_QUOTA:
        return Cause::QuotaExceeded;
    case ERROR_IO_DEVICE:
    case ERROR_CRC:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
    case ERROR_DEVICE_NOT_CONNECTED:
        return Cause::DeviceError;
    case ERROR_WRITE_PROTECT:
        return Cause::WriteProtected;
    case ERROR_ACCESS_DENIED:
        return Cause::AccessDenied;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_FILE_NOT_FOUND:
        return Cause::FolderMissing;
    default:
        return Cause::Other;
    }
}

} // namespace SystemError
