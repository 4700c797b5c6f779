#include "ApplicationStart.h"

#include "StartupError.h"

#include <cstdlib>
#include <utility>

namespace {

// Qt's handler, which every message goes on to, and what to undo before the end: set only while
// Make() makes the application, on the main thread (Qt's handler takes no context of its own).
QtMessageHandler qtHandler = nullptr;
std::function<void()> undoStart;

// Qt's own message first (why the platform failed), then the program's, then the end Qt would
// have made an abort.
void endWithoutWindow(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    qtHandler(type, context, text);
    if (type != QtFatalMsg)
        return;
    if (undoStart)
        undoStart();
    StartupError::Say("das Fenster lässt sich nicht öffnen (keine Anzeige erreichbar, oder Qt "
                      "kann die Plattform nicht nutzen); keine Datei wurde verändert");
    std::_Exit(ApplicationStart::NoWindowStatus);
}

} // namespace

namespace ApplicationStart {

std::unique_ptr<QApplication> Make(int &argc, char **argv, std::function<void()> undo)
{
    undoStart = std::move(undo);
    qtHandler = qInstallMessageHandler(endWithoutWindow);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtHandler);
    qtHandler = nullptr;
    undoStart = nullptr;
    return app;
}

} // namespace ApplicationStart
