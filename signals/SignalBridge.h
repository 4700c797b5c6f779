#pragma once

// signals: the signals that end a program, for the program and the preview (Qt Core).
//
// Hands the signals that end a program in an ordinary way (SIGINT from Ctrl+C, SIGTERM from kill,
// SIGHUP when the terminal or the session goes) to the event loop. The signal handler only writes
// the signal's number into a socket pair; a QSocketNotifier reads it on the UI thread, where the
// program can stop its cards as a window close does. Where there are no such signals (Windows),
// it does nothing.

#include <QObject>

class QSocketNotifier;

class SignalBridge : public QObject
{
    Q_OBJECT
public:
    explicit SignalBridge(QObject *parent);
    ~SignalBridge() override;

signals:
    void received(int signalNumber);

private:
    void readSignal();

    QSocketNotifier *notifier = nullptr;
};
