/*
 * Checks that a watcher turns SIGINT and SIGTERM into a Qt signal delivered by the event loop, and
 * that its destruction restores the previous handler. The tests raise real signals in their own
 * process.
 */
#include "terminationwatcher.h"

#include <QSignalSpy>
#include <QtTest>

#include <csignal>

class tst_TerminationWatcher : public QObject
{
    Q_OBJECT

private slots:
    void signalsArriveThroughEventLoop_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGTERM") << SIGTERM;
    }
    void signalsArriveThroughEventLoop()
    {
        QFETCH(int, signalNumber);
        // The watcher must exist before the signal is raised, since the default action would end
        // the test program.
        TerminationWatcher watcher;
        QSignalSpy spy(&watcher, &TerminationWatcher::terminationRequested);
        QCOMPARE(::raise(signalNumber), 0);
        QVERIFY(spy.isEmpty()); // not from inside the signal handler
        // Runs the event loop until the notification arrives or the macro's timeout passes.
        QTRY_COMPARE(spy.size(), 1);
        QCOMPARE(spy[0][0].toInt(), signalNumber);
    }

    void previousHandlersComeBack()
    {
        struct sigaction before = {};
        // With a null new action, sigaction just reads the current one.
        sigaction(SIGTERM, nullptr, &before);
        {
            TerminationWatcher watcher;
            struct sigaction during = {};
            sigaction(SIGTERM, nullptr, &during);
            QVERIFY(during.sa_handler != before.sa_handler);
        }
        struct sigaction after = {};
        sigaction(SIGTERM, nullptr, &after);
        QVERIFY(after.sa_handler == before.sa_handler);
    }
};

QTEST_MAIN(tst_TerminationWatcher)
#include "tst_terminationwatcher.moc"
