#include "SignalBridge.h"

#include <QSocketNotifier>

#if !defined(_WIN32)
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#if !defined(_WIN32)
namespace {

// The one socket pair of the process: [0] is written by the handler, [1] read by the notifier.
int signalSockets[2] = {-1, -1};

extern "C" void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // Async-signal-safe; a full socket drops the byte, and the program is ending anyway.
    [[maybe_unused]] const ssize_t written = write(signalSockets[0], &byte, 1);
    errno = savedErrno;
}

} // namespace
#endif

SignalBridge::SignalBridge(QObject *parent)
    : QObject(parent)
{
#if !defined(_WIN32)
    if (signalSockets[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM, 0, signalSockets) != 0)
        return;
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
    for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signalNumber, &action, nullptr);
#endif
}

SignalBridge::~SignalBridge()
{
#if !defined(_WIN32)
    // Back to the default: a signal after the program has let go of the bridge ends it at once.
    if (notifier) {
        for (int signalNumber : {SIGINT, SIGTERM, SIGHUP})
            std::signal(signalNumber, SIG_DFL);
    }
#endif
}

void SignalBridge::readSignal()
{
#if !defined(_WIN32)
    unsigned char byte = 0;
    while (read(signalSockets[1], &byte, 1) == 1)
        emit received(byte);
#endif
}
