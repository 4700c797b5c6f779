#include "SignalBridge.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#if defined(_WIN32)
#include "ConsoleEvents.h"
#else
#include "SignalWatchdog.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {
constexpr int HeartbeatMs = 100; // well inside the watchdog's StuckMs
#if !defined(_WIN32)
constexpr int EndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
#endif
} // namespace

#if !defined(_WIN32)
namespace {

// The one socket pair of the process: [0] is written by the handler, [1] read by the notifier.
int signalSockets[2] = {-1, -1};
// The watchdog's end of its pipe, for the handler; -1 while there is none. Lock-free, so the
// handler may read it.
std::atomic<int> watchdogDescriptor {-1};

extern "C" void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full socket or pipe drops the byte, and the program is ending anyway.
    [[maybe_unused]] const ssize_t written = write(signalSockets[0], &byte, 1);
    [[maybe_unused]] const ssize_t told = write(watchdogDescriptor.load(), &byte, 1);
    errno = savedErrno;
}

} // namespace
#endif

SignalBridge::SignalBridge(QObject *parent, const QString &stuckNotice)
    : QObject(parent)
{
    const QString notice = !stuckNotice.isEmpty() ? stuckNotice
                                                  : QCoreApplication::applicationName()
            + QStringLiteral(": antwortet nicht; ein zweites Signal oder 5 s nach dem ersten "
                             "beenden das Programm");
#if defined(_WIN32)
    heartbeat = new QTimer(this);
    heartbeat->setInterval(HeartbeatMs);
    connect(heartbeat, &QTimer::timeout, this, &ConsoleEvents::alive);
    consoleEvents
        = std::make_unique<ConsoleEvents>(notice.toStdString(), [this](unsigned long event) {
              QMetaObject::invokeMethod(
                  this, [this, event] { takeConsoleEvent(int(event)); }, Qt::QueuedConnection);
          });
#else
    if (signalSockets[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
    watchdog = std::make_unique<SignalWatchdog>(notice.toLocal8Bit().toStdString());
    watchdogDescriptor.store(watchdog->wakeDescriptor());
    heartbeat = new QTimer(this);
    heartbeat->setInterval(HeartbeatMs);
    connect(heartbeat, &QTimer::timeout, this, [this] { watchdog->alive(); });
    for (int fd : signalSockets) {
        fcntl(fd, F_SETFD, FD_CLOEXEC);
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    }
    notifier = new QSocketNotifier(qintptr(signalSockets[1]), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SignalBridge::readSignal);

    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : EndingSignals) {
        // A signal ignored when the program started stays ignored (nohup, a shell's &).
        struct sigaction before
        {
        };
        if (sigaction(signalNumber, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
            continue;
        sigaction(signalNumber, &action, nullptr);
        handled.push_back(signalNumber);
    }
#endif
}

SignalBridge::~SignalBridge()
{
#if !defined(_WIN32)
    // Back to the default: a signal after the program has let go of the bridge ends it at once.
    for (int signalNumber : handled)
        std::signal(signalNumber, SIG_DFL);
    watchdogDescriptor.store(-1);
#endif
}

void SignalBridge::IgnoreBrokenPipe()
{
#if !defined(_WIN32)
    std::signal(SIGPIPE, SIG_IGN);
#endif
}

#if defined(_WIN32)
void SignalBridge::takeConsoleEvent(int event)
{
    ConsoleEvents::alive();
    heartbeat->start();
    emit received(event);
}
#endif

void SignalBridge::readSignal()
{
#if !defined(_WIN32)
    watchdog->alive();
    heartbeat->start();
    unsigned char byte = 0;
    while (read(signalSockets[1], &byte, 1) == 1)
        emit received(byte);
#endif
}
