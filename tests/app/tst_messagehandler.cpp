#include "messagehandler.h"
#include "ptypair.h"
#include "stderrcapture.h"

#include <QElapsedTimer>
#include <QTemporaryFile>
#include <QThread>
#include <QTimer>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace {

struct Shown
{
    QtMsgType type;
    QString line;
    QString msg;
};

class RecordingSink : public LogSink
{
public:
    void showLogMessage(QtMsgType type, const QString &line, const QString &msg) override
    {
        m_shown.append({ type, line, msg });
        if (m_raiseWhileShowing)
            qWarning("raised while showing");
    }

    const QList<Shown> &shown() const { return m_shown; }
    void setRaiseWhileShowing(bool raise) { m_raiseWhileShowing = raise; }

private:
    QList<Shown> m_shown;
    bool m_raiseWhileShowing = false;
};

/// Puts a pipe in place of standard error while it lives; the test holds the reading end.
class StderrPipe
{
public:
    StderrPipe()
    {
        if (::pipe(m_fds) != 0)
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_fds[1], STDERR_FILENO);
        ::close(m_fds[1]);
        standardErrorReplaced();
    }
    ~StderrPipe()
    {
        closeReader();
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            standardErrorReplaced();
        }
    }
    StderrPipe(const StderrPipe &) = delete;
    StderrPipe &operator=(const StderrPipe &) = delete;

    bool isOpen() const { return m_saved >= 0; }
    /// Nobody reads any more: a write gets SIGPIPE.
    void closeReader()
    {
        if (m_fds[0] >= 0)
            ::close(m_fds[0]);
        m_fds[0] = -1;
    }
    /// Fills the pipe to the last byte, leaving standard error in blocking mode as a shell
    /// hands it over.
    void fill()
    {
        const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
        ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
        const QByteArray chunk(4096, 'x');
        while (::write(STDERR_FILENO, chunk.constData(), size_t(chunk.size())) > 0) { }
        while (::write(STDERR_FILENO, "x", 1) > 0) { }
        ::fcntl(STDERR_FILENO, F_SETFL, flags);
    }
    /// Reads, letting the event loop run meanwhile, until `done` says the text read is complete
    /// or `timeoutMs` have passed.
    QByteArray readUntil(const std::function<bool(const QByteArray &)> &done, int timeoutMs = 10000)
    {
        QByteArray all;
        QElapsedTimer clock;
        clock.start();
        while (!done(all) && clock.elapsed() < timeoutMs) {
            QCoreApplication::processEvents();
            const QByteArray got = drain();
            all += got;
            if (got.isEmpty())
                QThread::msleep(1);
        }
        return all;
    }
    /// Everything in the pipe so far.
    QByteArray drain()
    {
        QByteArray all;
        char buffer[4096];
        pollfd readable = { m_fds[0], POLLIN, 0 };
        while (::poll(&readable, 1, 0) == 1 && (readable.revents & POLLIN)) {
            const ssize_t n = ::read(m_fds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            all.append(buffer, int(n));
        }
        return all;
    }

private:
    int m_fds[2] = { -1, -1 };
    int m_saved = -1;
};

/// Puts the port end of `pty` in place of standard error while it lives, as a terminal that the
/// test plays: it reads the device end, or not.
class StderrTerminal
{
public:
    explicit StderrTerminal(const PtyPair &pty)
    {
        m_fd = ::open(pty.portPath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (m_fd < 0)
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_fd, STDERR_FILENO);
        standardErrorReplaced();
    }
    ~StderrTerminal()
    {
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
            standardErrorReplaced();
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }
    StderrTerminal(const StderrTerminal &) = delete;
    StderrTerminal &operator=(const StderrTerminal &) = delete;

    bool isOpen() const { return m_saved >= 0; }
    /// Output stopped as with Ctrl+S, or started again as with Ctrl+Q.
    bool setStopped(bool stopped) { return ::tcflow(m_fd, stopped ? TCOOFF : TCOON) == 0; }

private:
    int m_fd = -1;
    int m_saved = -1;
};

/// Keeps SIGPIPE's disposition as it was before the test changed it.
class SigpipeGuard
{
public:
    SigpipeGuard() { sigaction(SIGPIPE, nullptr, &m_saved); }
    ~SigpipeGuard() { sigaction(SIGPIPE, &m_saved, nullptr); }

private:
    struct sigaction m_saved = {};
};

void raiseWarning(QtMessageHandler handler, const char *text)
{
    const QtMessageHandler previous = qInstallMessageHandler(handler);
    qWarning("%s", text);
    qInstallMessageHandler(previous);
}

// Line `i` of a numbered flood, `length` characters long.
QByteArray floodLine(int i, int length)
{
    QByteArray line = QByteArray::number(i).rightJustified(6, '0') + ' ';
    return line.leftJustified(length, 'x');
}

// Raises `count` warnings of floodLine on this thread or a worker; returns what standard error
// is to get.
QByteArray raiseFlood(QtMessageHandler handler, int count, int length, bool fromWorker = false)
{
    const QByteArray prefix = handler == messageHandler ? "[Warning] " : "";
    QByteArray expected;
    for (int i = 0; i < count; i++)
        expected += prefix + floodLine(i, length) + '\n';
    const QtMessageHandler previous = qInstallMessageHandler(handler);
    const auto raise = [count, length] {
        for (int i = 0; i < count; i++)
            qWarning("%s", floodLine(i, length).constData());
    };
    if (fromWorker) {
        std::thread worker(raise);
        worker.join();
    } else {
        raise();
    }
    qInstallMessageHandler(previous);
    return expected;
}

// Runs `write` and tells whether it returned by itself: should it wait for a reader after all,
// `rescue` reads after a while and frees it, so that the test fails instead of hanging.
bool returnsWithoutReader(const std::function<void()> &rescue, const std::function<void()> &write)
{
    std::atomic<bool> returned{ false };
    std::atomic<bool> rescued{ false };
    std::thread rescuer([&] {
        QElapsedTimer waited;
        waited.start();
        while (!returned && waited.elapsed() < 3000)
            QThread::msleep(10);
        while (!returned) {
            rescued = true;
            rescue();
            QThread::msleep(10);
        }
    });
    write();
    returned = true;
    rescuer.join();
    return !rescued;
}

// CPU time of the whole process so far, in milliseconds.
qint64 processCpuMs()
{
    timespec used = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

// Starts this test program with `arguments` (a mode of main below), its standard error on `fd`.
pid_t startSelf(const QList<QByteArray> &arguments, int fd)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fd, STDERR_FILENO);
    const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
    QList<QByteArray> all = arguments;
    all.prepend(program);
    std::vector<char *> argv;
    for (QByteArray &argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = -1;
    const int spawned =
            posix_spawn(&child, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? child : -1;
}

// Waits at most `timeoutMs` for `child` to end; kills it after that. False when it did not end.
bool waitForEnd(pid_t child, int *status, int timeoutMs = 10000)
{
    QElapsedTimer clock;
    clock.start();
    pid_t ended = 0;
    while ((ended = ::waitpid(child, status, WNOHANG)) == 0 && clock.elapsed() < timeoutMs)
        QThread::msleep(10);
    if (ended == child)
        return true;
    ::kill(child, SIGKILL);
    ::waitpid(child, status, 0);
    return false;
}

// Everything from `fd` until its end, `chunk` bytes at a time, waiting `pauseMs` after each.
QByteArray readToEnd(int fd, int chunk = 4096, int pauseMs = 0)
{
    QByteArray all;
    std::vector<char> buffer(static_cast<size_t>(chunk));
    ssize_t n = 0;
    while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) {
        all.append(buffer.data(), int(n));
        if (pauseMs > 0)
            QThread::msleep(pauseMs);
    }
    return all;
}

} // namespace

Q_DECLARE_METATYPE(QtMessageHandler)

class tst_MessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setLogSink(&m_sink);
        m_previous = qInstallMessageHandler(messageHandler);
    }
    void cleanup()
    {
        // What still waits for standard error is not the next test's.
        QCoreApplication::processEvents();
        qInstallMessageHandler(m_previous);
        setLogSink(nullptr);
        m_sink = RecordingSink();
    }

    void prefixes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("debug") << int(QtDebugMsg) << "[Debug] ";
        QTest::newRow("info") << int(QtInfoMsg) << "[Info] ";
        QTest::newRow("warning") << int(QtWarningMsg) << "[Warning] ";
        QTest::newRow("critical") << int(QtCriticalMsg) << "[Error] ";
        QTest::newRow("fatal") << int(QtFatalMsg) << "[Fatal] ";
    }
    void prefixes()
    {
        QFETCH(int, type);
        QFETCH(QString, prefix);
        QCOMPARE(logLinePrefix(QtMsgType(type)), prefix);
    }

    void everyLevelReachesSinkAndStandardError_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("line");
        QTest::newRow("debug") << int(QtDebugMsg) << "[Debug] x \"é\"";
        QTest::newRow("info") << int(QtInfoMsg) << "[Info] x \"é\"";
        QTest::newRow("warning") << int(QtWarningMsg) << "[Warning] x \"é\"";
        QTest::newRow("critical") << int(QtCriticalMsg) << "[Error] x \"é\"";
    }
    void everyLevelReachesSinkAndStandardError()
    {
        QFETCH(int, type);
        QFETCH(QString, line);
        StderrCapture err;
        const QString name = QStringLiteral("é");
        switch (type) {
        case QtDebugMsg:
            qDebug() << "x" << name;
            break;
        case QtInfoMsg:
            qInfo() << "x" << name;
            break;
        case QtWarningMsg:
            qWarning() << "x" << name;
            break;
        default:
            qCritical() << "x" << name;
        }
        QCOMPARE(m_sink.shown().size(), 1);
        QCOMPARE(int(m_sink.shown()[0].type), type);
        QCOMPARE(m_sink.shown()[0].line, line);
        QCOMPARE(m_sink.shown()[0].msg, QStringLiteral("x \"é\""));
        QCOMPARE(QString::fromUtf8(err.text()), line + '\n');
    }

    void withoutSinkOnlyStandardError()
    {
        setLogSink(nullptr);
        StderrCapture err;
        qWarning("gone");
        QCOMPARE(err.text(), QByteArray("[Warning] gone\n"));
        QVERIFY(m_sink.shown().isEmpty());
    }

    void messageRaisedWhileShowingDoesNotRecurse()
    {
        m_sink.setRaiseWhileShowing(true);
        StderrCapture err;
        qWarning("first");
        QCOMPARE(m_sink.shown().size(), 1);
        QCOMPARE(m_sink.shown()[0].msg, QStringLiteral("first"));
        const QByteArray written = err.text();
        // The framework writes the inner message itself, at once, so it may come first.
        QVERIFY(written.contains("[Warning] first\n"));
        QVERIFY(written.contains("raised while showing\n"));
        // The guard is released again afterwards.
        m_sink.setRaiseWhileShowing(false);
        qWarning("second");
        QCOMPARE(m_sink.shown().size(), 2);
    }

    void otherThreadsAreHandedToGuiThread()
    {
        StderrCapture err;
        QThread *thread = QThread::create([] { qWarning("from a worker"); });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        // Written to standard error at once, but not shown from the worker thread.
        QVERIFY(m_sink.shown().isEmpty());
        QCOMPARE(err.text(), QByteArray("[Warning] from a worker\n"));
        QTRY_COMPARE(m_sink.shown().size(), 1);
        QCOMPARE(m_sink.shown()[0].line, QStringLiteral("[Warning] from a worker"));
    }

    void handedOverMessageSkipsSinkRemovedMeanwhile()
    {
        StderrCapture err;
        QThread *thread = QThread::create([] { qCritical("late"); });
        thread->start();
        QVERIFY(thread->wait(5000));
        delete thread;
        setLogSink(nullptr);
        QCoreApplication::processEvents();
        QVERIFY(m_sink.shown().isEmpty());
        QCOMPARE(err.text(), QByteArray("[Error] late\n"));
    }

    void startupHandlerWritesAsTheFrameworkDoes()
    {
        StderrCapture err;
        raiseWarning(startupMessageHandler, "early");
        QCOMPARE(err.text(), QByteArray("early\n"));
        QVERIFY(m_sink.shown().isEmpty());
    }

    void closedStandardErrorIsHarmless_data() { handlers(); }
    void closedStandardErrorIsHarmless()
    {
        QFETCH(QtMessageHandler, handler);
        SigpipeGuard guard;
        protectFromStandardError();
        StderrPipe pipe;
        QVERIFY(pipe.isOpen());
        pipe.closeReader();
        // Without protection the program ends here with SIGPIPE.
        raiseWarning(handler, "nobody reads this");
        raiseWarning(handler, "nor this");
        if (handler == messageHandler)
            QCOMPARE(m_sink.shown().size(), 2);
        // Nor when the writer learns that the reader has gone: what waited is given up.
        QCoreApplication::processEvents();
        StderrPipe next;
        raiseWarning(handler, "next");
        const QByteArray expected = handler == messageHandler ? "[Warning] next\n" : "next\n";
        QCOMPARE(next.readUntil(
                         [&](const QByteArray &read) { return read.size() >= expected.size(); },
                         1000),
                expected);
    }

    void fullStandardErrorDoesNotBlock_data() { handlers(); }
    void fullStandardErrorDoesNotBlock()
    {
        QFETCH(QtMessageHandler, handler);
        SigpipeGuard guard;
        protectFromStandardError();
        StderrPipe pipe;
        QVERIFY(pipe.isOpen());
        pipe.fill();
        const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
        QVERIFY(!(flags & O_NONBLOCK));

        QVERIFY2(returnsWithoutReader(
                         [&pipe] { pipe.drain(); }, [handler] { raiseWarning(handler, "waits"); }),
                "writing to a full standard error waited for a reader");
        QCOMPARE(::fcntl(STDERR_FILENO, F_GETFL), flags);
        if (handler == messageHandler)
            QCOMPARE(m_sink.shown().size(), 1);

        // Once there is room again, the waiting line gets through whole, then the next.
        raiseWarning(handler, "through");
        const QByteArray read =
                pipe.readUntil([](const QByteArray &all) { return all.endsWith("through\n"); });
        QVERIFY(read.endsWith("x" + prefix(handler) + "waits\n" + prefix(handler) + "through\n"));
    }

    // A reader that pauses gets every line, whole and in order.
    void slowReaderGetsEveryLine_data()
    {
        QTest::addColumn<QtMessageHandler>("handler");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("short lines") << QtMessageHandler(messageHandler) << 20000 << 60 << false;
        QTest::newRow("8 KiB lines") << QtMessageHandler(messageHandler) << 300 << 8192 << false;
        QTest::newRow("worker thread") << QtMessageHandler(messageHandler) << 20000 << 60 << true;
        QTest::newRow("start-up handler")
                << QtMessageHandler(startupMessageHandler) << 20000 << 60 << false;
    }
    void slowReaderGetsEveryLine()
    {
        QFETCH(QtMessageHandler, handler);
        QFETCH(int, count);
        QFETCH(int, length);
        QFETCH(bool, fromWorker);
        SigpipeGuard guard;
        protectFromStandardError();
        StderrPipe pipe;
        QVERIFY(pipe.isOpen());
        QByteArray expected;
        QVERIFY(returnsWithoutReader([&pipe] { pipe.drain(); },
                [&] { expected = raiseFlood(handler, count, length, fromWorker); }));
        // The reader pauses while the program goes on.
        QTest::qWait(200);
        const QByteArray read = pipe.readUntil(
                [&](const QByteArray &all) { return all.size() >= expected.size(); });
        QCOMPARE(read.size(), expected.size());
        QVERIFY(read == expected);
    }

    // A reader that never reads: the program goes on, keeps a bounded amount, and says how many
    // lines were dropped once there is room.
    void neverReadStandardErrorIsBounded()
    {
        SigpipeGuard guard;
        protectFromStandardError();
        StderrPipe pipe;
        QVERIFY(pipe.isOpen());
        constexpr int Count = 100000;
        constexpr int Length = 100;
        QVERIFY(returnsWithoutReader(
                [&pipe] { pipe.drain(); }, [] { raiseFlood(messageHandler, Count, Length); }));
        QTest::qWait(50);
        QCOMPARE(m_sink.shown().size(), Count);

        const QByteArray read = pipe.readUntil([](const QByteArray &all) {
            return all.contains("dropped") && all.endsWith('\n');
        });
        QVERIFY2(read.size() < 8 * 1024 * 1024, QByteArray::number(read.size()));
        QList<QByteArray> lines = read.split('\n');
        QCOMPARE(lines.takeLast(), QByteArray());
        const QByteArray note = lines.takeLast();
        for (int i = 0; i < lines.size(); i++)
            QCOMPARE(lines[i], "[Warning] " + floodLine(i, Length));
        QCOMPARE(note,
                "[Warning] " + QByteArray::number(Count - lines.size())
                        + " log lines were dropped here: standard error was not read in time");

        raiseWarning(messageHandler, "after");
        QCOMPARE(pipe.readUntil([](const QByteArray &all) { return all.endsWith('\n'); }),
                QByteArray("[Warning] after\n"));
    }

    // A terminal that nobody reads, or whose output is stopped (Ctrl+S), holds no thread up,
    // costs nothing meanwhile, and gets every line once it is read again.
    void unreadTerminalDoesNotBlock_data()
    {
        QTest::addColumn<bool>("stopped");
        QTest::addColumn<bool>("fromWorker");
        QTest::newRow("never read") << false << false;
        QTest::newRow("never read, worker thread") << false << true;
        QTest::newRow("stopped") << true << false;
        QTest::newRow("stopped, worker thread") << true << true;
    }
    void unreadTerminalDoesNotBlock()
    {
        QFETCH(bool, stopped);
        QFETCH(bool, fromWorker);
        SigpipeGuard guard;
        protectFromStandardError();
        PtyPair pty;
        if (!pty.isOpen())
            QSKIP("no pseudo-terminal available");
        StderrTerminal terminal(pty);
        QVERIFY(terminal.isOpen());
        if (stopped)
            QVERIFY(terminal.setStopped(true));

        constexpr int Count = 20000;
        QByteArray expected;
        const auto rescue = [&] {
            terminal.setStopped(false);
            pty.readAvailable();
        };
        QVERIFY2(returnsWithoutReader(rescue,
                         [&] {
                             expected = raiseFlood(messageHandler, Count, 60, fromWorker);
                             // The GUI thread's next line does not wait either.
                             qWarning("after");
                             expected += "[Warning] after\n";
                         }),
                "a message waited for the terminal");
        QTRY_COMPARE(m_sink.shown().size(), Count + 1);

        const qint64 cpuBefore = processCpuMs();
        QTest::qWait(500);
        const qint64 cpu = processCpuMs() - cpuBefore;
        QVERIFY2(cpu < 250, qPrintable(QStringLiteral("%1 ms of CPU while waiting").arg(cpu)));

        if (stopped)
            QVERIFY(terminal.setStopped(false));
        const QByteArray read = pty.read(expected.size(), 30000);
        QCOMPARE(read.size(), expected.size());
        QVERIFY(read == expected);
    }

    // A terminal is written at once without touching standard error's own flags (shared with
    // the shell); once another terminal or a pipe is put in its place, lines go there, none to
    // the terminal before.
    void replacedTerminalGetsNoMoreLines()
    {
        SigpipeGuard guard;
        protectFromStandardError();
        PtyPair first;
        PtyPair second;
        if (!first.isOpen() || !second.isOpen())
            QSKIP("no pseudo-terminal available");
        {
            StderrTerminal terminal(first);
            QVERIFY(terminal.isOpen());
            const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
            QVERIFY(!(flags & O_NONBLOCK));
            const QByteArray line = "[Warning] on the first terminal\n";
            qWarning("on the first terminal");
            QCOMPARE(first.read(line.size()), line);
            QCOMPARE(::fcntl(STDERR_FILENO, F_GETFL), flags);
            {
                StderrTerminal other(second);
                QVERIFY(other.isOpen());
                const QByteArray otherLine = "[Warning] on the second terminal\n";
                qWarning("on the second terminal");
                QCOMPARE(second.read(otherLine.size()), otherLine);

                StderrPipe pipe;
                QVERIFY(pipe.isOpen());
                qWarning("on the pipe");
                QCOMPARE(pipe.readUntil([](const QByteArray &all) {
                    return all.endsWith("on the pipe\n");
                }),
                        QByteArray("[Warning] on the pipe\n"));
            }
        }
        QCOMPARE(first.read(1, 200) + second.read(1, 200), QByteArray());
    }

    // What standard error takes is on it before a crash ends the program: a file, a pipe, or
    // a terminal (read once the program has ended).
    void lastMessagesBeforeACrash_data()
    {
        QTest::addColumn<QByteArray>("how");
        QTest::addColumn<QString>("to");
        QTest::newRow("SIGSEGV, file") << QByteArray("segv") << "file";
        QTest::newRow("abort, file") << QByteArray("abort") << "file";
        QTest::newRow("std::terminate, file") << QByteArray("terminate") << "file";
        QTest::newRow("SIGSEGV, pipe") << QByteArray("segv") << "pipe";
        QTest::newRow("SIGSEGV, terminal") << QByteArray("segv") << "terminal";
        QTest::newRow("abort, terminal") << QByteArray("abort") << "terminal";
        QTest::newRow("std::terminate, terminal") << QByteArray("terminate") << "terminal";
    }
    void lastMessagesBeforeACrash()
    {
        QFETCH(QByteArray, how);
        QFETCH(QString, to);
        const QByteArray expected = "[Warning] last warning\n[Error] last error\n";
        QTemporaryFile file;
        QVERIFY(file.open());
        PtyPair pty;
        int fds[2] = { -1, -1 };
        int fd = file.handle();
        if (to == QLatin1String("pipe")) {
            QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
            fd = fds[1];
        } else if (to == QLatin1String("terminal")) {
            if (!pty.isOpen())
                QSKIP("no pseudo-terminal available");
            fds[1] = ::open(
                    pty.portPath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            QVERIFY(fds[1] >= 0);
            fd = fds[1];
        }
        const pid_t child = startSelf({ "--crash", how }, fd);
        QVERIFY(child > 0);
        if (fds[1] >= 0)
            ::close(fds[1]);
        QByteArray written;
        if (fds[0] >= 0) {
            written = readToEnd(fds[0]);
            ::close(fds[0]);
        }
        int status = 0;
        QVERIFY2(waitForEnd(child, &status), "the program did not end");
        QVERIFY(!(WIFEXITED(status) && WEXITSTATUS(status) == 0));
        if (to == QLatin1String("file") && file.seek(0))
            written = file.readAll();
        else if (to == QLatin1String("terminal"))
            written = pty.read(expected.size(), 1000);
        // What the crash itself writes follows.
        QVERIFY2(written.startsWith(expected), written.left(200).constData());
    }

    // Lines still waiting when the program ends get about a second to get out, whole lines
    // only, then a line says how many were not written; a reader that never reads, or a
    // terminal nobody reads, keeps the program no longer.
    void exitGivesStandardErrorTime_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");
        QTest::newRow("reader comes late") << "late" << 2000 << 100;
        QTest::newRow("400 KB/s") << "slow" << 20000 << 216;
        QTest::newRow("no reader") << "none" << 2000 << 100;
        QTest::newRow("terminal nobody reads") << "terminal" << 20000 << 60;
    }
    void exitGivesStandardErrorTime()
    {
        QFETCH(QString, reader);
        QFETCH(int, count);
        QFETCH(int, length);
        PtyPair pty;
        int fds[2] = { -1, -1 };
        if (reader == QLatin1String("terminal")) {
            if (!pty.isOpen())
                QSKIP("no pseudo-terminal available");
            fds[1] = ::open(
                    pty.portPath().toLocal8Bit().constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            QVERIFY(fds[1] >= 0);
        } else {
            QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
        }
        const pid_t child = startSelf(
                { "--write-at-exit", QByteArray::number(count), QByteArray::number(length) },
                fds[1]);
        ::close(fds[1]);
        QVERIFY(child > 0);

        QByteArray read;
        if (reader == QLatin1String("late")) {
            // The lines fill the pipe several times over: the rest waits in the program, which
            // is ending, when the reader comes.
            QElapsedTimer clock;
            clock.start();
            int buffered = 0;
            while (::ioctl(fds[0], FIONREAD, &buffered) == 0 && buffered == 0
                    && clock.elapsed() < 10000)
                QThread::msleep(1);
            QVERIFY(buffered > 0);
            QThread::msleep(200);
            read = readToEnd(fds[0]);
        } else if (reader == QLatin1String("slow")) {
            read = readToEnd(fds[0], 4096, 10);
        }
        int status = 0;
        const bool ended = waitForEnd(child, &status);
        if (fds[0] >= 0)
            ::close(fds[0]);
        QVERIFY2(ended, "the program did not end");
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);

        if (reader == QLatin1String("late")) {
            QByteArray expected;
            for (int i = 0; i < count; i++)
                expected += "[Warning] " + floodLine(i, length) + '\n';
            QCOMPARE(read.size(), expected.size());
            QVERIFY(read == expected);
        } else if (reader == QLatin1String("slow")) {
            QVERIFY(read.endsWith('\n'));
            QList<QByteArray> lines = read.split('\n');
            lines.removeLast();
            QVERIFY(lines.size() >= 2);
            const QByteArray note = lines.takeLast();
            for (int i = 0; i < lines.size(); i++)
                QCOMPARE(lines[i], "[Warning] " + floodLine(i, length));
            QCOMPARE(note,
                    "[Warning] " + QByteArray::number(count - lines.size())
                            + " log lines were not written before the program ended: standard "
                              "error was not read in time");
        }
    }

private:
    static QByteArray prefix(QtMessageHandler handler)
    {
        return handler == messageHandler ? "[Warning] " : "";
    }
    static void handlers()
    {
        QTest::addColumn<QtMessageHandler>("handler");
        QTest::newRow("program's handler") << QtMessageHandler(messageHandler);
        QTest::newRow("start-up handler") << QtMessageHandler(startupMessageHandler);
    }

    RecordingSink m_sink;
    QtMessageHandler m_previous = nullptr;
};

// The program of exitGivesStandardErrorTime: raises `count` warnings of `length` characters,
// more than standard error takes, and ends as the program does after its last messages.
int writeAtExit(int argc, char **argv)
{
    protectFromStandardError();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    raiseFlood(messageHandler, std::atoi(argv[2]), std::atoi(argv[3]));
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return app.exec();
}

// The program of lastMessagesBeforeACrash: a warning and an error, then the crash `how`.
[[noreturn]] void crashAfterMessages(int argc, char **argv)
{
    const rlimit noCore = { 0, 0 };
    setrlimit(RLIMIT_CORE, &noCore);
    protectFromStandardError();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    qWarning("last warning");
    qCritical("last error");
    if (std::strcmp(argv[2], "segv") == 0)
        std::raise(SIGSEGV);
    if (std::strcmp(argv[2], "terminate") == 0)
        std::terminate();
    std::abort();
}

int main(int argc, char *argv[])
{
    if (argc == 4 && std::strcmp(argv[1], "--write-at-exit") == 0)
        return writeAtExit(argc, argv);
    if (argc == 3 && std::strcmp(argv[1], "--crash") == 0)
        crashAfterMessages(argc, argv);
    QTEST_MAIN_IMPL(tst_MessageHandler)
}

#include "tst_messagehandler.moc"
