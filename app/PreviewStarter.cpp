#include "PreviewStarter.h"

#include "HighDpi.h"

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <utility>

namespace {

// The frame is read this often once the window is shown. It is taken once it stayed the same
// for three reads and has its decorations, or after 1 s without a window manager that adds any.
constexpr int CheckMs = 50;
constexpr int SteadyChecks = 3;
constexpr int UndecoratedChecks = 20;
constexpr int PreviewEndMs = 2000; // for the preview to end when asked, before it is killed

} // namespace

PreviewStarter::PreviewStarter(QWidget *window, QString program)
    : QObject(window)
    , window(window)
    , program(std::move(program))
{
    connect(&checking, &QTimer::timeout, this, &PreviewStarter::check);
    connect(&process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            std::fprintf(stderr, "pelox-ausgabe: Vorschau nicht gestartet: %s: %s\n",
                         qPrintable(this->program), qPrintable(process.errorString()));
    });
    checking.start(CheckMs);
}

PreviewStarter::~PreviewStarter()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(PreviewEndMs))
        process.kill();
    process.waitForFinished(PreviewEndMs);
}

QString PreviewStarter::besideProgram()
{
#if defined(_WIN32)
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pelox-vorschau.exe");
#else
    return QCoreApplication::applicationDirPath() + QStringLiteral("/pelox-vorschau");
#endif
}

void PreviewStarter::check()
{
    if (!window->windowHandle() || !window->windowHandle()->isExposed())
        return;
    const QRect frame = window->frameGeometry();
    steadyChecks = frame == lastFrame ? steadyChecks + 1 : 0;
    lastFrame = frame;
    ++checks;
    const bool decorated = frame != window->geometry();
    if (steadyChecks >= SteadyChecks && (decorated || checks >= UndecoratedChecks))
        start(frame);
}

// The frame in the screen's own pixels: the preview scales by its screen's factor, which need not
// be the program's.
void PreviewStarter::start(const QRect &logicalFrame)
{
    checking.stop();
    const QRect frame = HighDpi::ToDevicePixels(logicalFrame, window->screen());
    const QString beside = QStringLiteral("%1,%2,%3,%4")
                               .arg(frame.x())
                               .arg(frame.y())
                               .arg(frame.width())
                               .arg(frame.height());
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program,
                  {QStringLiteral("--neben"), beside, QStringLiteral("--endet-mit"),
                   QString::number(QCoreApplication::applicationPid())});
}
