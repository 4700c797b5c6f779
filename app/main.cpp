#include "Form1.h"
#include "SignalBridge.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 window;

    // Every ordinary end of the program goes through the window's close, which stops and closes
    // the cards first: Ctrl+C, kill, a lost terminal, and the end of the desktop session.
    SignalBridge signalBridge(&app);
    QObject::connect(&signalBridge, &SignalBridge::received, &window, &QWidget::close);
    QObject::connect(
        &app, &QGuiApplication::commitDataRequest, &window,
        [&window](QSessionManager &) { window.close(); }, Qt::DirectConnection);
    // A quit that bypassed the window (the session's end on some desktops) still closes the cards.
    QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.close(); });

    window.show();
    return app.exec();
}
