#include "ApplicationStart.h"

#include "StartupError.h"

#include <cstdlib>

namespace {

// Qt's handler, which Make() passes every message on to while it holds its own: set only while
// the application is made, on the main thread.
QtMessageHandler qtHandler = nullptr;

// Qt's own message first (why the platform failed), then the program's, then the end Qt would
// have made an abort: with nothing under way there is nothing to finish.
void endWithoutWindow(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    qtHandler(type, context, text);
    if (type != QtFatalMsg)
        return;
    StartupError::Say("das Fenster lässt sich nicht öffnen (keine Anzeige erreichbar, oder Qt "
                      "kann die Plattform nicht nutzen); keine Datei wurde verändert");
    std::_Exit(ApplicationStart::NoWindowStatus);
}

} // namespace

namespace ApplicationStart {

std::unique_ptr<QApplication> Make(int &argc, char **argv)
{
    qtHandler = qInstallMessageHandler(endWithoutWindow);
    auto app = std::make_unique<QApplication>(argc, argv);
    qInstallMessageHandler(qtHandler);
    qtHandler = nullptr;
    return app;
}

} // namespace ApplicationStart
