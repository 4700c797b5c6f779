#include "ProcessName.h"

#include "Utf16_win.h"

#include <windows.h>

#include <cwctype>

namespace ProcessName {

namespace {

// "C:\...\pelox-pruefen.exe" -> "pelox-pruefen".
std::wstring programOf(const std::wstring &image)
{
    const size_t slash = image.find_last_of(L"\\/");
    std::wstring name = slash == std::wstring::npos ? image : image.substr(slash + 1);
    if (name.size() > 4) {
        std::wstring ending = name.substr(name.size() - 4);
        for (wchar_t &c : ending)
            c = static_cast<wchar_t>(std::towlower(c));
        if (ending == L".exe")
            name.resize(name.size() - 4);
    }
    return name;
}

} // namespace

std::string Of(int32_t pid)
{
    if (pid <= 0)
        return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return {};
    wchar_t image[MAX_PATH];
    DWORD size = MAX_PATH;
    const bool known = QueryFullProcessImageNameW(process, 0, image, &size) != 0;
    CloseHandle(process);
    if (!known)
        return {};
    return Printable(Utf16::ToUtf8(programOf(std::wstring(image, size))));
}

} // namespace ProcessName
