#include "StartupError.h"

#include "ConsoleText.h"

#include <windows.h>

namespace StartupError {

namespace {

// A console the program writes into, or the stream (STD_ERROR_HANDLE, STD_OUTPUT_HANDLE)
// redirected to a file or a pipe: there the text is seen. Started from Explorer the program has
// neither (ConsoleText's AttachParentConsole found no console to attach to).
bool outputSeen(DWORD stream)
{
    if (GetConsoleWindow() != nullptr)
        return true;
    const HANDLE output = GetStdHandle(stream);
    return output != nullptr && output != INVALID_HANDLE_VALUE
        && GetFileType(output) != FILE_TYPE_UNKNOWN;
}

std::wstring wide(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring chars(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), chars.data(), n);
    return chars;
}

} // namespace

void Say(const std::string &text)
{
    ConsoleText::Write(stderr, "pelox-ausgabe: " + text + "\n");
    if (!outputSeen(STD_ERROR_HANDLE))
        MessageBoxW(nullptr, wide(text).c_str(), L"pelox-ausgabe", MB_OK | MB_ICONERROR);
}

void Tell(const std::string &text)
{
    ConsoleText::Write(stdout, text);
    if (!outputSeen(STD_OUTPUT_HANDLE))
        MessageBoxW(nullptr, wide(text).c_str(), L"pelox-ausgabe", MB_OK | MB_ICONINFORMATION);
}

} // namespace StartupError
