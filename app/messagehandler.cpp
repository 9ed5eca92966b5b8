#include "messagehandler.h"

#include <QCoreApplication>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

LogSink *currentSink = nullptr;
thread_local bool showing = false;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Caught and let go: the write that raised it fails with EPIPE instead.
void onBrokenPipe(int) { }

// Writes what standard error takes at once and drops the rest. Nobody may be reading it (a pipe
// to a program that has ended or stopped reading, a terminal stopped with Ctrl+S), and the GUI
// thread must neither wait for it nor die of it. A terminal is shared with the shell, so its
// blocking mode is left alone: each piece is written only when poll() says it fits.
void writeBytesToStandardError(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        // A socket (a service's journal) is written without waiting and without SIGPIPE.
        ssize_t written = ::send(STDERR_FILENO, data, size_t(left), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written < 0 && errno == ENOTSOCK) {
            pollfd writable = { STDERR_FILENO, POLLOUT, 0 };
            if (::poll(&writable, 1, 0) != 1 || !(writable.revents & POLLOUT))
                return;
            // A free slot of a pipe takes PIPE_BUF bytes without blocking.
            written = ::write(STDERR_FILENO, data, size_t(qMin<qint64>(left, PIPE_BUF)));
        }
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        data += written;
        left -= written;
    }
}

void writeToStandardError(const QString &line)
{
    writeBytesToStandardError(line.toUtf8() + '\n');
}

// GUI thread only. The sink is looked up here, not when the message was raised, so a message
// handed over from another thread never reaches a window that has gone meanwhile.
void showInSink(QtMsgType type, const QString &line, const QString &msg)
{
    if (!currentSink || showing)
        return;
    showing = true;
    currentSink->showLogMessage(type, line, msg);
    showing = false;
}

} // namespace

QString logLinePrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("[Debug] ");
    case QtInfoMsg:
        return QStringLiteral("[Info] ");
    case QtWarningMsg:
        return QStringLiteral("[Warning] ");
    case QtCriticalMsg:
        return QStringLiteral("[Error] ");
    case QtFatalMsg:
        return QStringLiteral("[Fatal] ");
    }
    return QString();
}

void protectFromStandardError()
{
    // A handler of its own rather than SIG_IGN: an ignored signal would stay ignored in the
    // programs started from here (the web browser), a caught one goes back to its default.
    struct sigaction action = {};
    action.sa_handler = onBrokenPipe;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGPIPE, &action, nullptr);
}

void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // As the framework's own handler writes it, but never waiting for standard error.
    const QString formatted = qFormatLogMessage(type, context, msg);
    if (!formatted.isNull())
        writeBytesToStandardError(formatted.toLocal8Bit() + '\n');
}

void setLogSink(LogSink *sink)
{
    currentSink = sink;
}

LogSink *logSink()
{
    return currentSink;
}

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &msg)
{
    const QString line = logLinePrefix(type) + msg;
    writeToStandardError(line);

    if (type == QtFatalMsg)
        std::abort();

    if (onGuiThread()) {
        showInSink(type, line, msg);
    } else if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
                app, [type, line, msg] { showInSink(type, line, msg); }, Qt::QueuedConnection);
    }
}
