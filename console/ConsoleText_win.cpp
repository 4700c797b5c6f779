#include "ConsoleText.h"

#include "LineWrap.h"

#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <io.h>
#include <iterator>

namespace ConsoleText {

namespace {

bool hasOutput(DWORD which)
{
    const HANDLE handle = GetStdHandle(which);
    return handle != nullptr && handle != INVALID_HANDLE_VALUE;
}

std::string utf8(const wchar_t *text)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1)
        return {};
    std::string bytes(size_t(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes.data(), n, nullptr, nullptr);
    bytes.resize(size_t(n - 1));
    return bytes;
}

std::wstring wide(const std::string &text)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
    std::wstring chars(size_t(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), chars.data(), n);
    return chars;
}

// Under Wine freopen("CONOUT$") fails for a window program that was given the console of the
// program that started it: the console's handle then stands as the standard one alone, for Write.
void useConsoleAlone(DWORD which)
{
    const HANDLE console
        = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (console != INVALID_HANDLE_VALUE)
        SetStdHandle(which, console);
}

HANDLE consoleOf(std::FILE *stream)
{
    const int fd = _fileno(stream);
    auto handle = fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
    if (handle == INVALID_HANDLE_VALUE && (stream == stdout || stream == stderr))
        handle = GetStdHandle(stream == stdout ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
    DWORD mode = 0;
    return handle != INVALID_HANDLE_VALUE && GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// The columns a line may take without the console wrapping it: one less than the buffer's width,
// since a line that fills it puts the cursor on the next one before its newline; 0 if unknown.
size_t lineColumns(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(console, &info) || info.dwSize.X < 2)
        return 0;
    return size_t(info.dwSize.X - 1);
}

bool aloneInConsole()
{
    DWORD mode = 0;
    if (!consoleOf(stdout) || !GetConsoleMode(GetStdHandle(STD_INPUT_HANDLE), &mode))
        return false;
    DWORD processes[2];
    return GetConsoleProcessList(processes, 2) == 1;
}

} // namespace

// A window program started from a console has no standard handles; a redirected one has them
// and keeps them.
void AttachParentConsole()
{
    if (hasOutput(STD_OUTPUT_HANDLE) && hasOutput(STD_ERROR_HANDLE))
        return;
    // Access denied: attached to a console already (Wine gives a window program the one of the
    // program that started it), which is as good.
    if (!AttachConsole(ATTACH_PARENT_PROCESS) && GetLastError() != ERROR_ACCESS_DENIED)
        return;
    if (!hasOutput(STD_OUTPUT_HANDLE) && !std::freopen("CONOUT$", "w", stdout))
        useConsoleAlone(STD_OUTPUT_HANDLE);
    if (!hasOutput(STD_ERROR_HANDLE) && !std::freopen("CONOUT$", "w", stderr))
        useConsoleAlone(STD_ERROR_HANDLE);
}

// A console shows the OEM code page by default, which turns each UTF-8 umlaut into two signs.
Utf8Output::Utf8Output()
    : previousCodePage(GetConsoleOutputCP())
{
    if (previousCodePage != 0)
        SetConsoleOutputCP(CP_UTF8);
}

Utf8Output::~Utf8Output()
{
    restore();
}

void Utf8Output::restore() const
{
    if (previousCodePage != 0)
        SetConsoleOutputCP(previousCodePage);
}

KeepOpen::KeepOpen()
    : waits(aloneInConsole())
{ }

// The console reads a line at a time: the read returns with Enter.
void KeepOpen::wait()
{
    if (!waits)
        return;
    waits = false;
    std::fflush(stderr);
    Write(stdout, "\nZum Schließen die Eingabetaste drücken");
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    wchar_t chars[64];
    DWORD read = 0;
    while (ReadConsoleW(input, chars, DWORD(std::size(chars)), &read, nullptr) && read > 0) {
        if (std::wstring(chars, read).find_first_of(L"\r\n") != std::wstring::npos)
            break;
    }
}

void Write(std::FILE *stream, const std::string &text)
{
    const HANDLE console = consoleOf(stream);
    if (!console) {
        std::fputs(text.c_str(), stream);
        return;
    }
    std::fflush(stream); // what went before through the C runtime comes first
    const std::wstring chars = wide(LineWrap::Wrap(text, lineColumns(console)));
    DWORD written = 0;
    WriteConsoleW(console, chars.data(), DWORD(chars.size()), &written, nullptr);
}

void WriteDirect(std::FILE *stream, const std::string &text)
{
    DWORD written = 0;
    if (const HANDLE console = consoleOf(stream)) {
        const std::wstring chars = wide(LineWrap::Wrap(text, lineColumns(console)));
        WriteConsoleW(console, chars.data(), DWORD(chars.size()), &written, nullptr);
        return;
    }
    const auto file = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (file != INVALID_HANDLE_VALUE)
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
}

std::vector<std::string> Arguments(int argc, char **argv)
{
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!wide)
        return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.push_back(utf8(wide[i]));
    LocalFree(wide);
    return arguments;
}

} // namespace ConsoleText
