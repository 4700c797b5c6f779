#pragma once

// Starts the preview of the simulated cards (pelox-vorschau, beside the program's own binary)
// once the window system has placed and framed the program's window, and hands it that frame,
// so that the preview stands beside the window, never over it, wherever the window system put
// it. The preview ends with the program, and by itself should the program be killed. A preview
// that cannot be started is said on standard error; the program runs on without it.

#include <QObject>
#include <QProcess>
#include <QRect>
#include <QTimer>

class QWidget;

class PreviewStarter : public QObject
{
    Q_OBJECT
public:
    PreviewStarter(QWidget *window, QString program);
    ~PreviewStarter() override;

    // The preview beside the program's binary.
    static QString besideProgram();

private:
    void check();
    void start(const QRect &frame);

    QWidget *window;
    QString program;
    QProcess process;
    QTimer checking;
    QRect lastFrame;
    int checks = 0;
    int steadyChecks = 0;
};
