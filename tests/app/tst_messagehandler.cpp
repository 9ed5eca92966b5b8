#include "messagehandler.h"
#include "stderrcapture.h"

#include <QElapsedTimer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <thread>
#include <unistd.h>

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
        QVERIFY(written.startsWith("[Warning] first\n"));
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
        QCOMPARE(err.text(), QByteArray("[Warning] from a worker\n"));
        QVERIFY(m_sink.shown().isEmpty());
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

        // Should the write wait for a reader after all, this one comes after a while and
        // frees it, so that the test fails instead of hanging.
        std::atomic<bool> returned{ false };
        std::atomic<bool> rescued{ false };
        std::thread rescuer([&] {
            QElapsedTimer waited;
            waited.start();
            while (!returned && waited.elapsed() < 3000)
                QThread::msleep(10);
            if (!returned) {
                rescued = true;
                pipe.drain();
            }
        });
        raiseWarning(handler, "dropped");
        returned = true;
        rescuer.join();
        QVERIFY2(!rescued, "writing to a full standard error waited for a reader");
        QCOMPARE(::fcntl(STDERR_FILENO, F_GETFL), flags);
        if (handler == messageHandler)
            QCOMPARE(m_sink.shown().size(), 1);

        // Once there is room again, lines get through whole.
        QVERIFY(pipe.drain().endsWith('x'));
        raiseWarning(handler, "through");
        QVERIFY(pipe.drain().endsWith("through\n"));
    }

private:
    static void handlers()
    {
        QTest::addColumn<QtMessageHandler>("handler");
        QTest::newRow("program's handler") << QtMessageHandler(messageHandler);
        QTest::newRow("start-up handler") << QtMessageHandler(startupMessageHandler);
    }

    RecordingSink m_sink;
    QtMessageHandler m_previous = nullptr;
};

QTEST_MAIN(tst_MessageHandler)
#include "tst_messagehandler.moc"
