#include "messagehandler.h"
#include "stderrcapture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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
    }
    ~StderrPipe()
    {
        closeReader();
        if (m_saved >= 0) {
            ::dup2(m_saved, STDERR_FILENO);
            ::close(m_saved);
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

// Lines written by the program of exitGivesStandardErrorTime: more than a pipe holds.
constexpr int ExitLines = 2000;
constexpr int ExitLineLength = 100;

// Runs `write` and tells whether it returned by itself: should it wait for a reader after all,
// a reader comes after a while and frees it, so that the test fails instead of hanging.
bool returnsWithoutReader(StderrPipe *pipe, const std::function<void()> &write)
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
            pipe->drain();
            QThread::msleep(10);
        }
    });
    write();
    returned = true;
    rescuer.join();
    return !rescued;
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

        QVERIFY2(returnsWithoutReader(&pipe, [handler] { raiseWarning(handler, "waits"); }),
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
        QVERIFY(returnsWithoutReader(
                &pipe, [&] { expected = raiseFlood(handler, count, length, fromWorker); }));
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
        QVERIFY(returnsWithoutReader(&pipe, [] { raiseFlood(messageHandler, Count, Length); }));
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

    // Lines still waiting when the program ends get a second to get out; a reader that never
    // reads keeps the program no longer.
    void exitGivesStandardErrorTime_data()
    {
        QTest::addColumn<bool>("reads");
        QTest::newRow("slow reader") << true;
        QTest::newRow("no reader") << false;
    }
    void exitGivesStandardErrorTime()
    {
        QFETCH(bool, reads);
        int fds[2];
        QVERIFY(::pipe2(fds, O_CLOEXEC) == 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
        const QByteArray program = QCoreApplication::applicationFilePath().toLocal8Bit();
        char mode[] = "--write-at-exit";
        char *argv[] = { const_cast<char *>(program.constData()), mode, nullptr };
        pid_t child = -1;
        const int spawned =
                posix_spawn(&child, program.constData(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        QCOMPARE(spawned, 0);

        // Once the pipe is full, the rest waits in the program, which is ending.
        const int capacity = ::fcntl(fds[0], F_GETPIPE_SZ);
        QElapsedTimer clock;
        clock.start();
        int buffered = 0;
        while (::ioctl(fds[0], FIONREAD, &buffered) == 0 && buffered < capacity
                && clock.elapsed() < 10000)
            QThread::msleep(1);
        QCOMPARE(buffered, capacity);

        QByteArray read;
        if (reads) {
            QThread::msleep(50);
            char buffer[4096];
            ssize_t n = 0;
            while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
                read.append(buffer, int(n));
        }
        int status = 0;
        pid_t ended = 0;
        clock.restart();
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 && clock.elapsed() < 10000)
            QThread::msleep(10);
        ::close(fds[0]);
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
        }
        QVERIFY2(ended == child, "the program did not end");
        QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (reads) {
            QByteArray expected;
            for (int i = 0; i < ExitLines; i++)
                expected += "[Warning] " + floodLine(i, ExitLineLength) + '\n';
            QCOMPARE(read.size(), expected.size());
            QVERIFY(read == expected);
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

// The program of exitGivesStandardErrorTime: fills standard error and ends at once, as the
// program does after its last messages.
int writeAtExit(int argc, char **argv)
{
    protectFromStandardError();
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    raiseFlood(messageHandler, ExitLines, ExitLineLength);
    return 0;
}

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--write-at-exit") == 0)
        return writeAtExit(argc, argv);
    QTEST_MAIN_IMPL(tst_MessageHandler)
}

#include "tst_messagehandler.moc"
