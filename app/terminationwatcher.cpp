/*
 * The handler writes each signal number as one byte to a socket pair, and a notifier has it
 * emitted later from the event loop, where Qt calls are allowed. The descriptors are global
 * because a handler gets no object pointer. Without the pair, no handler is installed.
 */
#include "terminationwatcher.h"

#include <QDebug>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int wakeFds[2] = { -1, -1 }; // [0] written by the signal handler, [1] read by the event loop

void onSignal(int signalNumber)
{
    // The write may change errno, which the interrupted code may still need.
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    if (::write(wakeFds[0], &byte, 1) < 0) {
        // Nothing to do in a signal handler; a full pipe already holds a pending request.
    }
    errno = savedErrno;
}

} // namespace

TerminationWatcher::TerminationWatcher(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, wakeFds) != 0) {
        qWarning() << "Cannot watch for termination signals:" << strerror(errno);
        wakeFds[0] = wakeFds[1] = -1;
        return;
    }
    m_notifier = new QSocketNotifier(wakeFds[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationWatcher::onReadable);

    // Installed last, so that the first signal already finds an open socket.
    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &m_oldInt);
    sigaction(SIGTERM, &action, &m_oldTerm);
}

TerminationWatcher::~TerminationWatcher()
{
    if (!m_notifier)
        return;
    // The old handlers return before the sockets close, so no later signal writes to a closed
    // descriptor.
    sigaction(SIGINT, &m_oldInt, nullptr);
    sigaction(SIGTERM, &m_oldTerm, nullptr);
    delete m_notifier;
    ::close(wakeFds[0]);
    ::close(wakeFds[1]);
    wakeFds[0] = wakeFds[1] = -1;
}

void TerminationWatcher::onReadable()
{
    unsigned char byte = 0;
    // The socket is non-blocking, so the loop ends when it is empty; SIGTERM arrives as 15.
    while (::read(wakeFds[1], &byte, 1) == 1)
        emit terminationRequested(byte);
}
