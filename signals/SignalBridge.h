#pragma once

// signals: the signals that end a program, for the program and the preview (Qt Core).
//
// Hands the signals that end a program in an ordinary way (SIGINT from Ctrl+C, SIGTERM from kill,
// SIGHUP when the terminal or the session goes) to the event loop. The signal handler only writes
// the signal's number into a socket pair; a QSocketNotifier reads it on the UI thread, where the
// program can stop its cards as a window close does. On Windows the console's events take their
// place (ConsoleEvents): Ctrl+C, Ctrl+Break and the console closing, in the console the program
// was started from; the received number is the event's (CTRL_C_EVENT ...).
//
// Should the UI thread not take a signal, because a call it made never returns, a watchdog
// (SignalWatchdog) says so on standard error, and a second signal or 5 s after the first end the
// program by the signal's default action.
//
// A signal that was ignored when the program started (nohup) stays ignored. SIGPIPE is ignored
// by every program (IgnoreBrokenPipe): a write to a pipe whose reader has gone is then an error
// that the write returns, not the end of the program.

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

class ConsoleEvents;
class QSocketNotifier;
class QTimer;
class SignalWatchdog;

class SignalBridge : public QObject
{
    Q_OBJECT
public:
    // stuckNotice: what standard error says when the UI thread does not take a signal; empty
    // for a general line with the application's name.
    explicit SignalBridge(QObject *parent, const QString &stuckNotice = QString());
    ~SignalBridge() override;

    // SIGPIPE ignored, for the whole process; first thing in main, before anything is written.
    // Nothing on Windows, which has no such signal.
    static void IgnoreBrokenPipe();

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
#if defined(_WIN32)
    void takeConsoleEvent(int event);
    std::unique_ptr<ConsoleEvents> consoleEvents;
    QTimer *heartbeat = nullptr; // after the first event: the UI thread tells ConsoleEvents it runs
#else
    std::vector<int> handled; // the signals whose handler is this bridge's
    std::unique_ptr<SignalWatchdog> watchdog;
    QTimer *heartbeat = nullptr; // after the first signal: the UI thread tells the watchdog it runs
#endif
};
