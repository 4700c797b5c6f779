/* Drives a window by real input, for the tests under Wine: finds a top-level window by its
 * caption and clicks into it as a user does, through the system's input queue.
 *
 *   winclick wait CAPTION SECONDS    until the window is shown; prints its client size and
 *                                    its frame on the screen (WxH+X+Y)
 *   winclick click CAPTION X Y       a left click at client coordinates X, Y
 *   winclick close CAPTION           a left click on the caption's close button
 *   winclick enter CAPTION           the Enter key, pressed and released in the window
 *   winclick key CAPTION VK...       each virtual-key code (decimal: 9 Tab, 36 Home), pressed
 *                                    and released in the window
 *   winclick logoff CAPTION [X Y]    the end of the session as Windows sends it to the window
 *                                    (WM_QUERYENDSESSION, WM_ENDSESSION), then the process is
 *                                    ended, as Windows ends it once WM_ENDSESSION returns; with
 *                                    X Y right after a click there (into a command's pause);
 *                                    the window may be a hidden one
 *   winclick gone CAPTION SECONDS    until the window no longer exists
 *   winclick text CAPTION            the texts of the window's static controls (a message
 *                                    box's text), UTF-8, one a line
 *   winclick icon CAPTION EXE        the window shows EXE's first icon: in its caption, pixel
 *                                    for pixel, and as WM_GETICON's answer where there is one
 *   winclick style CAPTION           the window's style (GWL_STYLE), in hex
 *   winclick ctrlc MARK COMMANDLINE  starts the program of COMMANDLINE from this console, as
 *                                    from a command prompt (no standard handles of its own);
 *                                    each time the file MARK appears, removes it and presses
 *                                    Ctrl+C in the console; ends with the program (at most
 *                                    120 s), with its exit status
 *   winclick run COMMANDLINE         starts COMMANDLINE as Windows starts a registered command
 *                                    (CreateProcess with the line as it stands: no argument
 *                                    quoted again), waits for it (at most 120 s), and ends with
 *                                    its exit status
 *
 * Exit status 0 when done, 1 when the window was not there (or did not go), 2 on a bad call. */

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static HWND findShown(const char *caption)
{
    HWND window = FindWindowA(NULL, caption);
    return window && IsWindowVisible(window) ? window : NULL;
}

/* Shown or hidden: a console program's window for the session's end is never shown. */
static HWND waitForAny(const char *caption, double seconds)
{
    for (double waited = 0; waited <= seconds; waited += 0.05) {
        HWND window = FindWindowA(NULL, caption);
        if (window)
            return window;
        Sleep(50);
    }
    return NULL;
}

static HWND waitFor(const char *caption, double seconds)
{
    for (double waited = 0; waited <= seconds; waited += 0.05) {
        HWND window = findShown(caption);
        if (window)
            return window;
        Sleep(50);
    }
    return NULL;
}

/* Each event carries the point itself (absolute, over the whole screen), so that nothing that
 * moves the pointer between the press and the release can take the click elsewhere. */
static void sendMouse(POINT at, DWORD flags)
{
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_MOUSE;
    input.mi.dx = MulDiv(at.x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    input.mi.dy = MulDiv(at.y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    input.mi.dwFlags = flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

/* The pointer moved there first, then a press and a release, as a hand does. */
static void clickAtScreen(HWND window, POINT at)
{
    SetForegroundWindow(window);
    sendMouse(at, 0);
    Sleep(150);
    sendMouse(at, MOUSEEVENTF_LEFTDOWN);
    Sleep(80);
    sendMouse(at, MOUSEEVENTF_LEFTUP);
    Sleep(150);
}

static void sendKey(WORD key, DWORD flags)
{
    INPUT input;
    memset(&input, 0, sizeof input);
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

static void pressEnter(HWND window)
{
    SetForegroundWindow(window);
    Sleep(150);
    sendKey(VK_RETURN, 0);
    Sleep(50);
    sendKey(VK_RETURN, KEYEVENTF_KEYUP);
    Sleep(150);
}

static void pressKeys(HWND window, char **keys, int count)
{
    SetForegroundWindow(window);
    Sleep(150);
    for (int i = 0; i < count; ++i) {
        const WORD key = (WORD)atoi(keys[i]);
        sendKey(key, 0);
        Sleep(50);
        sendKey(key, KEYEVENTF_KEYUP);
        Sleep(50);
    }
    Sleep(100);
}

/* The close button is wherever the window says it is: the caption row is asked point by point,
 * from the right, until the window answers HTCLOSE. */
static BOOL findCloseButton(HWND window, POINT *at)
{
    RECT frame;
    GetWindowRect(window, &frame);
    const int captionBottom
        = frame.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + 8;
    for (int y = frame.top + 1; y < captionBottom; y += 2) {
        for (int x = frame.right - 1; x > frame.right - 200 && x > frame.left; x -= 2) {
            const LRESULT hit = SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(x, y));
            if (hit == HTCLOSE) {
                at->x = x - 4; /* into the button, away from its edge */
                at->y = y + 4;
                return TRUE;
            }
        }
    }
    return FALSE;
}

/* A window may already be gone once it answered WM_QUERYENDSESSION (a program that closes at
 * the query); Windows sends WM_ENDSESSION only to the windows still there. */
static int logoff(HWND window)
{
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    DWORD_PTR answer = 0;
    if (!SendMessageTimeoutA(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                             &answer)
        && IsWindow(window)) {
        fprintf(stderr, "winclick: WM_QUERYENDSESSION got no answer\n");
        return 1;
    }
    printf("WM_QUERYENDSESSION answered %d", (int)answer);
    if (IsWindow(window)) {
        DWORD_PTR ignored = 0;
        if (!SendMessageTimeoutA(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 30000,
                                 &ignored)
            && IsWindow(window)) {
            fprintf(stderr, "winclick: WM_ENDSESSION got no answer\n");
            return 1;
        }
        printf(", WM_ENDSESSION delivered");
    } else {
        printf(", the window closed at the query");
    }
    HANDLE process = OpenProcess(PROCESS_TERMINATE, FALSE, pid);
    if (process) {
        TerminateProcess(process, 0);
        CloseHandle(process);
    }
    printf(", process %lu ended\n", (unsigned long)pid);
    return 0;
}

static BOOL CALLBACK printStatic(HWND child, LPARAM unused)
{
    (void)unused;
    wchar_t className[32];
    wchar_t text[4096];
    char bytes[3 * 4096];
    if (GetClassNameW(child, className, 32) && lstrcmpiW(className, L"Static") == 0
        && GetWindowTextW(child, text, 4096) > 0) {
        const int n = WideCharToMultiByte(CP_UTF8, 0, text, -1, bytes, sizeof bytes, NULL, NULL);
        if (n > 1)
            printf("%s\n", bytes);
    }
    return TRUE;
}

/* The icon's colour pixels, 32 bits each, top row first; NULL when they cannot be read (an icon
 * of another process, on a system that keeps icons per process). */
static BYTE *iconPixels(HICON icon, int *width, int *height)
{
    ICONINFO info;
    if (!GetIconInfo(icon, &info))
        return NULL;
    BYTE *pixels = NULL;
    BITMAP bitmap;
    if (info.hbmColor && GetObjectW(info.hbmColor, sizeof bitmap, &bitmap)) {
        BITMAPINFO format;
        memset(&format, 0, sizeof format);
        format.bmiHeader.biSize = sizeof format.bmiHeader;
        format.bmiHeader.biWidth = bitmap.bmWidth;
        format.bmiHeader.biHeight = -bitmap.bmHeight;
        format.bmiHeader.biPlanes = 1;
        format.bmiHeader.biBitCount = 32;
        format.bmiHeader.biCompression = BI_RGB;
        pixels = malloc((size_t)bitmap.bmWidth * bitmap.bmHeight * 4);
        HDC screen = GetDC(NULL);
        if (GetDIBits(screen, info.hbmColor, 0, bitmap.bmHeight, pixels, &format, DIB_RGB_COLORS)
            != bitmap.bmHeight) {
            free(pixels);
            pixels = NULL;
        }
        ReleaseDC(NULL, screen);
        *width = bitmap.bmWidth;
        *height = bitmap.bmHeight;
    }
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    return pixels;
}

/* The screen's pixels under rect, 32 bits each, top row first. */
static BYTE *screenPixels(RECT rect)
{
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    HDC screen = GetDC(NULL);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO format;
    memset(&format, 0, sizeof format);
    format.bmiHeader.biSize = sizeof format.bmiHeader;
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    BYTE *pixels = malloc((size_t)width * height * 4);
    if (GetDIBits(memory, bitmap, 0, height, pixels, &format, DIB_RGB_COLORS) != height) {
        free(pixels);
        pixels = NULL;
    }
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(NULL, screen);
    return pixels;
}

/* Every opaque pixel of the icon (w x h) at x, y of the strip (stripWidth wide), within a few
 * steps of each colour. */
static int iconAt(const BYTE *strip, int stripWidth, const BYTE *icon, int w, int h, int x, int y)
{
    int opaque = 0;
    for (int row = 0; row < h; ++row) {
        for (int column = 0; column < w; ++column) {
            const BYTE *want = icon + ((size_t)row * w + column) * 4;
            if (want[3] != 255)
                continue;
            const BYTE *got = strip + ((size_t)(y + row) * stripWidth + x + column) * 4;
            for (int c = 0; c < 3; ++c) {
                if (abs(want[c] - got[c]) > 8)
                    return 0;
            }
            ++opaque;
        }
    }
    return opaque > 0;
}

/* The program's icon (EXE's first) on the window: where WM_GETICON answers from another process,
 * its icons are EXE's pixel for pixel; and the small one is drawn in the caption, found there
 * pixel for pixel (Wine answers WM_GETICON only to the window's own process). */
static int checkIcons(HWND window, const char *exe)
{
    HMODULE module = LoadLibraryExA(exe, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (!module) {
        fprintf(stderr, "winclick: cannot read %s (error %lu)\n", exe, GetLastError());
        return 2;
    }
    const int size = GetSystemMetrics(SM_CXSMICON);
    HICON own = (HICON)LoadImageW(module, MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0);
    int width = 0, height = 0;
    BYTE *icon = own ? iconPixels(own, &width, &height) : NULL;
    if (!icon) {
        fprintf(stderr, "winclick: %s has no icon\n", exe);
        return 2;
    }
    int status = 1;
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_GETICON, ICON_SMALL, 0, SMTO_ABORTIFHUNG, 5000, &answer)
        && answer) {
        int shownWidth = 0, shownHeight = 0;
        BYTE *shown = iconPixels((HICON)answer, &shownWidth, &shownHeight);
        if (shown
            && (shownWidth != width || shownHeight != height
                || memcmp(shown, icon, (size_t)width * height * 4) != 0)) {
            fprintf(stderr, "winclick: WM_GETICON gives another icon than %s's\n", exe);
            free(shown);
            return 1;
        }
        printf("WM_GETICON: the small icon is set%s\n", shown ? ", the program's" : "");
        free(shown);
    }
    /* The caption's left end: its icon stands within three icon sizes of the frame's corner. */
    /* Looked at again until the caption is drawn, for at most 10 s. */
    for (int waited = 0; status && waited <= 10000; waited += 100) {
        RECT frame;
        GetWindowRect(window, &frame);
        RECT strip = {frame.left, frame.top, frame.left + 3 * width, frame.top + 3 * height};
        BYTE *pixels = screenPixels(strip);
        for (int y = 0; pixels && status && y <= 2 * height; ++y) {
            for (int x = 0; status && x <= 2 * width; ++x) {
                if (iconAt(pixels, 3 * width, icon, width, height, x, y)) {
                    printf("the caption shows %s's icon (%dx%d) at %d,%d of the frame\n", exe,
                           width, height, x, y);
                    status = 0;
                }
            }
        }
        free(pixels);
        if (status)
            Sleep(100);
    }
    if (status)
        fprintf(stderr, "winclick: the caption does not show %s's icon (%dx%d)\n", exe, width,
                height);
    free(icon);
    DestroyIcon(own);
    FreeLibrary(module);
    return status;
}

/* The Ctrl+C is for the program: this one goes on. */
static BOOL WINAPI ignoreCtrlC(DWORD event)
{
    return event == CTRL_C_EVENT;
}

static int ctrlC(const char *mark, char *commandLine)
{
    if (!GetConsoleWindow())
        AllocConsole();
    SetConsoleCtrlHandler(ignoreCtrlC, TRUE);
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES; /* none, as a program started from a prompt has */
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "winclick: cannot start %s (error %lu)\n", commandLine, GetLastError());
        return 2;
    }
    /* Each time the file is there: removed, and Ctrl+C pressed; until the program ends. */
    for (int waited = 0; WaitForSingleObject(process.hProcess, 50) == WAIT_TIMEOUT; waited += 50) {
        if (waited > 120000) {
            fprintf(stderr, "winclick: the program was still there after 120 s\n");
            TerminateProcess(process.hProcess, 1);
            return 2;
        }
        if (GetFileAttributesA(mark) == INVALID_FILE_ATTRIBUTES)
            continue;
        DeleteFileA(mark);
        if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
            fprintf(stderr, "winclick: no Ctrl+C (error %lu)\n", GetLastError());
            TerminateProcess(process.hProcess, 1);
            return 2;
        }
        printf("Ctrl+C pressed\n");
        fflush(stdout);
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    return (int)status;
}

static int run(char *commandLine)
{
    STARTUPINFOA startup;
    memset(&startup, 0, sizeof startup);
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    if (!CreateProcessA(NULL, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "winclick: cannot start %s (error %lu)\n", commandLine, GetLastError());
        return 2;
    }
    if (WaitForSingleObject(process.hProcess, 120000) != WAIT_OBJECT_0) {
        fprintf(stderr, "winclick: the program was still there after 120 s\n");
        TerminateProcess(process.hProcess, 1);
        return 2;
    }
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return (int)status;
}

int main(int argc, char **argv)
{
    if (argc < 3) {
        fprintf(stderr,
                "usage: winclick wait|click|close|enter|key|logoff|gone|text|icon|style "
                "CAPTION ...\n"
                "       winclick ctrlc MARK COMMANDLINE\n"
                "       winclick run COMMANDLINE\n");
        return 2;
    }
    const char *command = argv[1];
    const char *caption = argv[2];
    if (strcmp(command, "ctrlc") == 0 && argc == 4)
        return ctrlC(argv[2], argv[3]);
    if (strcmp(command, "run") == 0 && argc == 3)
        return run(argv[2]);
    if (strcmp(command, "wait") == 0 && argc == 4) {
        HWND window = waitFor(caption, atof(argv[3]));
        if (!window) {
            fprintf(stderr, "winclick: no window \"%s\"\n", caption);
            return 1;
        }
        RECT client;
        GetClientRect(window, &client);
        RECT frame;
        GetWindowRect(window, &frame);
        printf("%ldx%ld %ldx%ld+%ld+%ld\n", client.right, client.bottom, frame.right - frame.left,
               frame.bottom - frame.top, frame.left, frame.top);
        return 0;
    }
    if (strcmp(command, "gone") == 0 && argc == 4) {
        for (double waited = 0; waited <= atof(argv[3]); waited += 0.05) {
            if (!FindWindowA(NULL, caption))
                return 0;
            Sleep(50);
        }
        fprintf(stderr, "winclick: the window \"%s\" is still there\n", caption);
        return 1;
    }
    if (strcmp(command, "logoff") == 0 && (argc == 3 || argc == 5)) {
        HWND window = waitForAny(caption, 10);
        if (!window) {
            fprintf(stderr, "winclick: no window \"%s\"\n", caption);
            return 1;
        }
        if (argc == 5) {
            POINT at = {atoi(argv[3]), atoi(argv[4])};
            ClientToScreen(window, &at);
            clickAtScreen(window, at);
        }
        return logoff(window);
    }
    HWND window = waitFor(caption, 10);
    if (!window) {
        fprintf(stderr, "winclick: no window \"%s\"\n", caption);
        return 1;
    }
    if (strcmp(command, "click") == 0 && argc == 5) {
        POINT at = {atoi(argv[3]), atoi(argv[4])};
        ClientToScreen(window, &at);
        clickAtScreen(window, at);
        return 0;
    }
    if (strcmp(command, "close") == 0 && argc == 3) {
        POINT at;
        if (!findCloseButton(window, &at)) {
            fprintf(stderr, "winclick: the window \"%s\" shows no close button\n", caption);
            return 1;
        }
        clickAtScreen(window, at);
        return 0;
    }
    if (strcmp(command, "enter") == 0 && argc == 3) {
        pressEnter(window);
        return 0;
    }
    if (strcmp(command, "key") == 0 && argc > 3) {
        pressKeys(window, argv + 3, argc - 3);
        return 0;
    }
    if (strcmp(command, "text") == 0 && argc == 3) {
        EnumChildWindows(window, printStatic, 0);
        return 0;
    }
    if (strcmp(command, "icon") == 0 && argc == 4)
        return checkIcons(window, argv[3]);
    if (strcmp(command, "style") == 0 && argc == 3) {
        printf("%lx\n", (unsigned long)GetWindowLongW(window, GWL_STYLE));
        return 0;
    }
    fprintf(stderr, "winclick: unknown command or wrong arguments: %s\n", command);
    return 2;
}
