#include "messagehandler.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

LogSink *currentSink = nullptr;
thread_local bool showing = false;

using Clock = std::chrono::steady_clock;

// Most of what waits for standard error; past it whole lines are dropped and counted.
constexpr int MaxQueuedBytes = 4 * 1024 * 1024;
// How long the program's end waits for standard error to take the lines that wait...
constexpr std::chrono::milliseconds ExitWait(1000);
// ... and then, at most, to end a line it has begun and to take the line saying what was lost.
constexpr std::chrono::milliseconds ExitNoteWait(250);

bool onGuiThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Caught and let go: the write that raised it fails with EPIPE instead.
void onBrokenPipe(int) { }

// What standard error is, as far as waiting for it goes.
enum class Kind {
    Disk, // can seek (a file, /dev/null): never waits for a reader
    Socket, // a service's journal: can be written without waiting
    Pipe, // takes a piece of PIPE_BUF bytes without waiting once poll() says it is writable
    Terminal, // written at once through a non-blocking descriptor of the program's own
    Other, // anything else: written only by the writer thread, which may wait
    Closed,
};

Kind standardErrorKind()
{
    if (::lseek(STDERR_FILENO, 0, SEEK_CUR) >= 0)
        return Kind::Disk;
    if (errno == EBADF)
        return Kind::Closed;
    struct stat status = {};
    if (::fstat(STDERR_FILENO, &status) != 0)
        return Kind::Closed;
    if (S_ISSOCK(status.st_mode))
        return Kind::Socket;
    if (S_ISFIFO(status.st_mode))
        return Kind::Pipe;
    return Kind::Other;
}

// A descriptor of the program's own for the terminal that standard error is, opened anew
// without blocking: a file description apart from standard error's, whose flags it shares with
// the shell and which are left as they are. -1 when standard error is no terminal, or when what
// opens is not the very terminal standard error is.
int openOwnTerminal()
{
    struct stat shared = {};
    if (!::isatty(STDERR_FILENO) || ::fstat(STDERR_FILENO, &shared) != 0
            || !S_ISCHR(shared.st_mode))
        return -1;
    // /dev/tty, /dev/console and /dev/ptmx: opened again, they may give another terminal.
    if (major(shared.st_rdev) == 5)
        return -1;
    constexpr int flags = O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    int own = ::open("/proc/self/fd/2", flags);
    if (own < 0) {
        char name[PATH_MAX];
        if (::ttyname_r(STDERR_FILENO, name, sizeof name) == 0)
            own = ::open(name, flags);
    }
    if (own < 0)
        return -1;
    struct stat opened = {};
    if (::fstat(own, &opened) != 0 || opened.st_dev != shared.st_dev
            || opened.st_ino != shared.st_ino || opened.st_rdev != shared.st_rdev) {
        ::close(own);
        return -1;
    }
    return own;
}

enum class Taken { All, Part, Never };

// The length of the next piece of `data` to write: at most PIPE_BUF bytes, which a pipe takes
// whole or not at all, and ending with a line where one ends.
int pieceSize(const char *data, int size)
{
    if (size <= PIPE_BUF)
        return size;
    const char *end = data + PIPE_BUF;
    const auto lineEnd =
            std::find(std::make_reverse_iterator(end), std::make_reverse_iterator(data), '\n');
    return lineEnd.base() == data ? PIPE_BUF : int(lineEnd.base() - data);
}

// Writes what standard error takes without waiting: a terminal through `terminal`, the
// program's own descriptor for it (standard error's blocking mode is shared with the shell, so
// it is left alone), and a pipe only as far as poll() says it fits.
Taken writeWithoutWaiting(Kind kind, int terminal, const char *data, int size, int *written)
{
    *written = 0;
    if (kind == Kind::Closed)
        return Taken::Never;
    if (kind == Kind::Other)
        return Taken::Part;
    while (*written < size) {
        const int left = size - *written;
        ssize_t n = 0;
        if (kind == Kind::Socket) {
            n = ::send(STDERR_FILENO, data + *written, size_t(left), MSG_DONTWAIT | MSG_NOSIGNAL);
        } else if (kind == Kind::Pipe) {
            pollfd writable = { STDERR_FILENO, POLLOUT, 0 };
            if (::poll(&writable, 1, 0) != 1)
                return Taken::Part;
            if (!(writable.revents & POLLOUT)) {
                // A pipe without reader.
                const bool gone = writable.revents & (POLLERR | POLLHUP | POLLNVAL);
                return gone ? Taken::Never : Taken::Part;
            }
            n = ::write(STDERR_FILENO, data + *written, size_t(pieceSize(data + *written, left)));
        } else if (kind == Kind::Terminal) {
            // Stopped (Ctrl+S), unread or busy with another writer: EAGAIN.
            n = ::write(terminal, data + *written, size_t(left));
        } else {
            n = ::write(STDERR_FILENO, data + *written, size_t(left));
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

// The writer thread's write, on standard error itself: waits as long as standard error takes
// (a terminal stopped with Ctrl+S costs nothing meanwhile); only a reader that has gone or a
// failing file end it.
Taken writeWaiting(Kind kind, const char *data, int size, int *written)
{
    *written = 0;
    if (kind == Kind::Closed)
        return Taken::Never;
    while (*written < size) {
        const int left = size - *written;
        const ssize_t n = kind == Kind::Socket
                ? ::send(STDERR_FILENO, data + *written, size_t(left), MSG_NOSIGNAL)
                : ::write(STDERR_FILENO, data + *written, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Someone made standard error non-blocking: wait for room, in small steps.
            pollfd writable = { STDERR_FILENO, POLLOUT, 0 };
            ::poll(&writable, 1, 100);
            if (writable.revents & (POLLERR | POLLHUP | POLLNVAL))
                return Taken::Never;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        if (n <= 0)
            return Taken::Never;
        *written += int(n);
    }
    return Taken::All;
}

// The lines on their way to standard error, whole lines only, in the order they were raised.
// A line is written at once by the thread that raises it as far as standard error takes it
// without waiting (so the last lines before a crash are out); the rest waits here for a writer
// thread of its own, the only one that ever waits for standard error.
class StandardErrorQueue
{
public:
    // Appends `line` in UTF-8 and a line feed, or `bytes` as they are.
    void append(const QString &line)
    {
        append([&line](QByteArray *lines) { appendUtf8Line(lines, line); });
    }
    void append(const QByteArray &bytes)
    {
        append([&bytes](QByteArray *lines) { *lines += bytes; });
    }

    // What standard error is, is looked up for the next write.
    void forgetKind()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_kindKnown = false;
        closeOwnTerminal();
    }

    // Gives standard error some time to take the rest: lines are begun for `linesWait`; what
    // has not been begun then is given up and one line says how many lines were not written.
    // Returns after at most `linesWait` + `noteWait`.
    void finish(std::chrono::milliseconds linesWait, std::chrono::milliseconds noteWait)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (waiting() == 0 || !m_writerStarted)
            return;
        const Clock::time_point start = Clock::now();
        m_finishing = true;
        m_linesUntil = start + linesWait;
        m_wake.notify_one();
        m_progress.wait_until(
                lock, start + linesWait + noteWait, [this] { return waiting() == 0; });
        m_finishing = false;
    }

private:
    template <typename Encode>
    void append(const Encode &encode)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        noteDropped();
        if (m_dropped > 0) {
            m_dropped++;
            return;
        }
        const bool wasEmpty = waiting() == 0;
        const int end = m_lines.size();
        encode(&m_lines);
        // One line always fits into an empty queue, however long it is.
        if (!wasEmpty && waiting() > MaxQueuedBytes) {
            m_lines.truncate(end);
            m_dropped++;
            return;
        }
        // Behind lines that wait, a line waits too: the order stays.
        if (wasEmpty) {
            int written = 0;
            const Kind kindNow = kind();
            const Taken taken = writeWithoutWaiting(
                    kindNow, m_ownTerminal, m_lines.constData(), waiting(), &written);
            noteWritten(taken, written);
        }
        if (waiting() > 0)
            wakeWriter();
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

    // Looked up once: only a descriptor put in place of standard error changes it.
    Kind kind()
    {
        if (!m_kindKnown) {
            closeOwnTerminal();
            m_kind = standardErrorKind();
            if (m_kind == Kind::Other) {
                m_ownTerminal = openOwnTerminal();
                if (m_ownTerminal >= 0)
                    m_kind = Kind::Terminal;
            }
            m_kindKnown = true;
        }
        return m_kind;
    }

    // Only ever used with the lock held, so no write is on it meanwhile.
    void closeOwnTerminal()
    {
        if (m_ownTerminal >= 0)
            ::close(m_ownTerminal);
        m_ownTerminal = -1;
    }

    bool atLineStart() const { return m_written == 0 || m_lines.at(m_written - 1) == '\n'; }

    // Takes note of `written` bytes more written.
    void noteWritten(Taken taken, int written)
    {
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
        } else if (m_written > m_lines.size() / 2) {
            m_lines.remove(0, m_written);
            m_written = 0;
        }
    }

    // Once half the queue is free again, one line says how many lines were dropped where they
    // were; dropping goes on until then, so that a crowded queue does not take every other line.
    void noteDropped()
    {
        if (m_dropped == 0 || waiting() > MaxQueuedBytes / 2)
            return;
        m_lines += logLinePrefix(QtWarningMsg).toUtf8() + QByteArray::number(m_dropped)
                + " log lines were dropped here: standard error was not read in time\n";
        m_dropped = 0;
    }

    // At the end of the exit wait: the lines not begun give way to one that says how many there
    // were, with those dropped since the last note.
    void giveUpTheRest()
    {
        const qint64 lost =
                std::count(m_lines.cbegin() + m_written, m_lines.cend(), '\n') + m_dropped;
        m_lines = logLinePrefix(QtWarningMsg).toUtf8() + QByteArray::number(lost)
                + " log lines were not written before the program ended: standard error was not "
                  "read in time\n";
        m_written = 0;
        m_dropped = 0;
        m_finishing = false;
    }

    void wakeWriter()
    {
        if (!m_writerStarted) {
            // The writer takes no signal: they are for the program's other threads.
            sigset_t all;
            sigset_t previous;
            sigfillset(&all);
            pthread_sigmask(SIG_SETMASK, &all, &previous);
            try {
                std::thread([this] { runWriter(); }).detach();
                m_writerStarted = true;
            } catch (const std::system_error &) {
                // Lines keep waiting; the next one tries again.
            }
            pthread_sigmask(SIG_SETMASK, &previous, nullptr);
        }
        m_wake.notify_one();
    }

    void runWriter()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return waiting() > 0; });
            if (m_finishing && atLineStart() && Clock::now() >= m_linesUntil)
                giveUpTheRest();
            // Written from a copy: the queue may grow meanwhile, but what waits stays.
            char piece[PIPE_BUF];
            const int size = pieceSize(m_lines.constData() + m_written, waiting());
            std::memcpy(piece, m_lines.constData() + m_written, size_t(size));
            const Kind kindNow = kind();
            lock.unlock();
            int written = 0;
            const Taken taken = writeWaiting(kindNow, piece, size, &written);
            lock.lock();
            noteWritten(taken, written);
            m_progress.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake; // lines wait for the writer
    std::condition_variable m_progress; // the writer has written a piece
    QByteArray m_lines;
    int m_written = 0; // bytes of the first line already taken by standard error
    qint64 m_dropped = 0;
    Kind m_kind = Kind::Closed;
    int m_ownTerminal = -1; // for Kind::Terminal
    bool m_kindKnown = false;
    bool m_writerStarted = false;
    bool m_finishing = false;
    Clock::time_point m_linesUntil;
};

// Never destroyed: messages may come until the very end of the program, and its writer thread
// runs until then.
StandardErrorQueue &standardErrorQueue()
{
    static StandardErrorQueue *queue = new StandardErrorQueue;
    return *queue;
}

void finishStandardError()
{
    standardErrorQueue().finish(ExitWait, ExitNoteWait);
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
        standardErrorQueue().append(formatted.toLocal8Bit() + '\n');
}

void standardErrorReplaced()
{
    standardErrorQueue().forgetKind();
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
    standardErrorQueue().append(line);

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
