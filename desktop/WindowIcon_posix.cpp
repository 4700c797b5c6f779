#include "WindowIcon.h"

#include <QIcon>
#include <QWidget>

namespace WindowIcon {

void SetProgramIcon(QWidget *window)
{
    window->setWindowIcon(QIcon::fromTheme(QStringLiteral("pelox-ausgabe")));
}

} // namespace WindowIcon
