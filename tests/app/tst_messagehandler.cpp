#include "app/stderrcapture.h"
#include "messagehandler.h"

#include <QThread>
#include <QtTest>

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
        shown.append({ type, line, msg });
        if (raiseWhileShowing)
            qWarning("raised while showing");
    }

    QList<Shown> shown;
    bool raiseWhileShowing = false;
};

} // namespace

class tst_MessageHandler : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        setLogSink(&sink);
        previous = qInstallMessageHandler(messageHandler);
    }
    void cleanup()
    {
        qInstallMessageHandler(previous);
        setLogSink(nullptr);
        sink = RecordingSink();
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
        QCOMPARE(sink.shown.size(), 1);
        QCOMPARE(int(sink.shown[0].type), type);
        QCOMPARE(sink.shown[0].line, line);
        QCOMPARE(sink.shown[0].msg, QStringLiteral("x \"é\""));
        QCOMPARE(QString::fromUtf8(err.text()), line + '\n');
    }

    void withoutSinkOnlyStandardError()
    {
        setLogSink(nullptr);
        StderrCapture err;
        qWarning("gone");
        QCOMPARE(err.text(), QByteArray("[Warning] gone\n"));
        QVERIFY(sink.shown.isEmpty());
    }

    void messageRaisedWhileShowingDoesNotRecurse()
    {
        sink.raiseWhileShowing = true;
        StderrCapture err;
        qWarning("first");
        QCOMPARE(sink.shown.size(), 1);
        QCOMPARE(sink.shown[0].msg, QStringLiteral("first"));
        const QByteArray written = err.text();
        QVERIFY(written.startsWith("[Warning] first\n"));
        QVERIFY(written.contains("raised while showing\n"));
        // The guard is released again afterwards.
        sink.raiseWhileShowing = false;
        qWarning("second");
        QCOMPARE(sink.shown.size(), 2);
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
        QVERIFY(sink.shown.isEmpty());
        QTRY_COMPARE(sink.shown.size(), 1);
        QCOMPARE(sink.shown[0].line, QStringLiteral("[Warning] from a worker"));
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
        QVERIFY(sink.shown.isEmpty());
        QCOMPARE(err.text(), QByteArray("[Error] late\n"));
    }

private:
    RecordingSink sink;
    QtMessageHandler previous = nullptr;
};

QTEST_MAIN(tst_MessageHandler)
#include "tst_messagehandler.moc"
