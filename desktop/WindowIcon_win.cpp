#include "WindowIcon.h"

#include <QWidget>

#include <windows.h>

namespace WindowIcon {

namespace {

constexpr int ProgramIcon = 1; // the icon's number in the program's resources

// Shared: the system keeps it for the process and frees it at the end.
HICON programIcon(int widthMetric, int heightMetric)
{
    return static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(ProgramIcon),
                                         IMAGE_ICON, GetSystemMetrics(widthMetric),
                                         GetSystemMetrics(heightMetric), LR_SHARED));
}

} // namespace

void SetProgramIcon(QWidget *window)
{
    const HWND handle = reinterpret_cast<HWND>(window->winId());
    if (const HICON smallIcon = programIcon(SM_CXSMICON, SM_CYSMICON))
        SendMessageW(handle, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    if (const HICON bigIcon = programIcon(SM_CXICON, SM_CYICON))
        SendMessageW(handle, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
}

} // namespace WindowIcon
