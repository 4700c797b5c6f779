#pragma once

// The program's icon on a window's title bar and task bar button. On Windows it is the icon in
// the program's own resources (its first icon, which Explorer shows for the .exe); Qt looks only
// for one of another name there, and a window without one shows the system's generic icon. On
// Linux the desktop's icon theme has it under the program's name, where it is installed.

class QWidget;

namespace WindowIcon {

// The window's native window is made now if it is not yet.
void SetProgramIcon(QWidget *window);

} // namespace WindowIcon
