#include "PreviewWindow.h"
#include "SignalBridge.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    PreviewWindow window;
    // Ctrl+C, kill or a lost terminal end the preview quietly, as closing its window does.
    SignalBridge signalBridge(&app);
    QObject::connect(&signalBridge, &SignalBridge::received, &app, &QCoreApplication::quit);
    window.show();
    return app.exec();
}
