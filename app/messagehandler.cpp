#include "messagehandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

LogSink *currentSink = nullptr;
thread_local bool showing = false;

// Most of what waits for standard error; past it whole lines are dropped and counted.
constexpr int MaxQueuedBytes = 4 * 1024 * 1024;
// The GUI thread leaves its lines to the next pass of the event loop, which writes them in one
// go, unless this much more is waiting since the last try.
constexpr int WriteAtOnceBytes = 64 * 1024;
// How long the program's end waits for standard error to take the rest.
constexpr int ExitWaitMs = 1000;

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Caught and let go: the write that raised it fails with EPIPE instead.
void onBrokenPipe(int) { }

enum class Taken { All, Part, Never };

// Writes what standard error takes at once: it may be read slowly or not at all (a pipe to a
// program that has ended or stopped reading, a terminal stopped with Ctrl+S), and no thread may
// wait for it or die of it. A terminal is shared with the shell, so its blocking mode is left
// alone: each chunk is written only when poll() says it fits.
Taken writeAvailable(const char *data, int size, int *written)
{
    *written = 0;
    while (*written < size) {
        const int left = size - *written;
        // A socket (a service's journal) is written without waiting and without SIGPIPE.
        ssize_t n =
                ::send(STDERR_FILENO, data + *written, size_t(left), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0 && errno == ENOTSOCK) {
            pollfd writable = { STDERR_FILENO, POLLOUT, 0 };
            if (::poll(&writable, 1, 0) != 1)
                return Taken::Part;
            if (!(writable.revents & POLLOUT)) {
                // A pipe without reader, a terminal hung up or a closed descriptor.
                const bool gone = writable.revents & (POLLERR | POLLHUP | POLLNVAL);
                return gone ? Taken::Never : Taken::Part;
            }
            // A free slot of a pipe takes PIPE_BUF bytes without blocking.
            n = ::write(STDERR_FILENO, data + *written, size_t(qMin(left, PIPE_BUF)));
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return Taken::Part;
        if (n < 0)
            return Taken::Never;
        if (n == 0)
            return Taken::Part;
        *written += int(n);
    }
    return Taken::All;
}

// The lines on their way to standard error, whole lines only, in the order they were raised.
// What standard error does not take at once waits here until it becomes writable (watched by
// the event loop of the GUI thread) or the program ends.
class StandardErrorQueue
{
public:
    // Appends `line` in UTF-8 and a line feed, or `bytes` as they are. Returns true when lines
    // wait and the GUI thread should watch standard error.
    bool append(const QString &line, bool writeNow)
    {
        return append([&line](QByteArray *lines) { appendUtf8Line(lines, line); }, writeNow);
    }
    bool append(const QByteArray &bytes, bool writeNow)
    {
        return append([&bytes](QByteArray *lines) { *lines += bytes; }, writeNow);
    }

    // Writes what standard error takes now; true while lines still wait.
    bool writeWaiting()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        write();
        return waiting() > 0;
    }

    // Gives standard error at most `ms` milliseconds to take the rest.
    void finish(int ms)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        QElapsedTimer clock;
        clock.start();
        write();
        while (waiting() > 0) {
            const qint64 left = ms - clock.elapsed();
            pollfd writable = { STDERR_FILENO, POLLOUT, 0 };
            if (left <= 0 || ::poll(&writable, 1, int(left)) < 0)
                return;
            if (!(writable.revents & POLLOUT))
                return;
            write();
        }
    }

private:
    template <typename Encode>
    bool append(const Encode &encode, bool writeNow)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        noteDropped();
        if (m_dropped > 0) {
            m_dropped++;
            return true;
        }
        const bool wasEmpty = waiting() == 0;
        const int end = m_lines.size();
        encode(&m_lines);
        // One line always fits into an empty queue, however long it is.
        if (!wasEmpty && waiting() > MaxQueuedBytes) {
            m_lines.truncate(end);
            m_dropped++;
            return true;
        }
        if (writeNow || waiting() >= m_writeAgainAt)
            write();
        return waiting() > 0;
    }

    // Written into the queue directly: most lines are plain ASCII.
    static void appendUtf8Line(QByteArray *lines, const QString &line)
    {
        const int end = lines->size();
        lines->resize(end + line.size() + 1);
        char *out = lines->data() + end;
        for (const QChar c : line) {
            if (c.unicode() >= 0x80) {
                lines->truncate(end);
                *lines += line.toUtf8();
                *lines += '\n';
                return;
            }
            *out++ = char(c.unicode());
        }
        *out = '\n';
    }

    int waiting() const { return m_lines.size() - m_written; }

    void write()
    {
        int written = 0;
        const Taken taken = writeAvailable(m_lines.constData() + m_written, waiting(), &written);
        m_written += written;
        if (taken == Taken::Never) {
            // Nobody will ever read what waits (the reader has gone).
            m_lines.clear();
            m_written = 0;
            m_dropped = 0;
        } else if (m_written == m_lines.size()) {
            m_lines.clear();
            m_written = 0;
            noteDropped();
            if (!m_lines.isEmpty())
                write();
        } else if (m_written > m_lines.size() / 2) {
            m_lines.remove(0, m_written);
            m_written = 0;
        }
        m_writeAgainAt = waiting() + WriteAtOnceBytes;
    }

    // Once half the queue is free again, one line says how many lines were dropped where they
    // were; dropping goes on until then, so that a crowded queue does not take every other line.
    void noteDropped()
    {
        if (m_dropped == 0 || waiting() > MaxQueuedBytes / 2)
            return;
        const QByteArray note = logLinePrefix(QtWarningMsg).toUtf8() + QByteArray::number(m_dropped)
                + " log lines were dropped here: standard error was not read in time\n";
        m_lines += note;
        m_dropped = 0;
    }

    std::mutex m_mutex;
    QByteArray m_lines;
    int m_written = 0; // bytes of the first line already taken by standard error
    int m_writeAgainAt = WriteAtOnceBytes;
    qint64 m_dropped = 0;
};

// Never destroyed: messages may come until the very end of the program.
StandardErrorQueue &standardErrorQueue()
{
    static StandardErrorQueue *queue = new StandardErrorQueue;
    return *queue;
}

// GUI thread only. Wakes the event loop when standard error can take more. The notifier is a
// child of the application object, so it goes with it.
void watchStandardError(bool watch)
{
    static QPointer<QSocketNotifier> notifier;
    // A warning of the notifier itself comes back here.
    static bool busy = false;
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || busy)
        return;
    busy = true;
    if (!notifier && watch && ::fcntl(STDERR_FILENO, F_GETFL) >= 0) {
        // (On a closed descriptor a notifier would only warn and switch itself off.)
        notifier = new QSocketNotifier(STDERR_FILENO, QSocketNotifier::Write, app);
        QObject::connect(notifier, &QSocketNotifier::activated, app,
                [] { watchStandardError(standardErrorQueue().writeWaiting()); });
    }
    if (notifier)
        notifier->setEnabled(watch);
    busy = false;
}

void finishStandardError()
{
    standardErrorQueue().finish(ExitWaitMs);
}

// `line`: a QString, written in UTF-8 with a line feed, or the bytes of a whole line.
template <typename Line>
void writeToStandardError(const Line &line)
{
    if (onGuiThread()) {
        const bool waits = standardErrorQueue().append(line, false);
        if (waits)
            watchStandardError(true);
        return;
    }
    // Another thread, or no event loop (before or after the application object): what does not
    // fit at once is left to the GUI thread, asked once until it has taken it.
    static std::atomic<bool> handedOver{ false };
    if (standardErrorQueue().append(line, true) && !handedOver.exchange(true)) {
        if (QCoreApplication *app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(
                    app,
                    [] {
                        handedOver = false;
                        watchStandardError(standardErrorQueue().writeWaiting());
                    },
                    Qt::QueuedConnection);
        } else {
            handedOver = false;
        }
    }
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
    // What standard error has not taken yet gets a last chance when the program ends.
    static bool registered = false;
    if (!registered)
        registered = std::atexit(finishStandardError) == 0;
}

void startupMessageHandler(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // As the framework's own handler writes it, but never waiting for standard error.
    const QString formatted = qFormatLogMessage(type, context, msg);
    if (!formatted.isNull())
        writeToStandardError(formatted.toLocal8Bit() + '\n');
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

    if (type == QtFatalMsg) {
        finishStandardError();
        std::abort();
    }

    if (onGuiThread()) {
        showInSink(type, line, msg);
    } else if (QCoreApplication *app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
                app, [type, line, msg] { showInSink(type, line, msg); }, Qt::QueuedConnection);
    }
}
