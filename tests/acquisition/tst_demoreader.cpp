/*
 * Checks the sine waves a DemoReader produces and where they end up, firing its timer slot by hand
 * instead of waiting for real time. A tick moves a counter with a period of 100 on by one, and
 * channel i then gets 2 / (k * pi) * sin(2 * pi * k * counter / 100) with k = i + 1. QtTest runs
 * init() before each test and each data row, so the counter starts from 0 there. Samples are read
 * back from the manager's channel buffers, while a spy on dataAdded counts the deliveries.
 */
#include "channelmanager.h"
#include "datarecorder.h"
#include "demoreader.h"
#include "framebuffer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// The slot is found by name at run time, so renaming it would still compile but no longer tick.
// Reader and caller share a thread, which makes the call direct: the samples are in the buffers on
// return.
void tick(DemoReader &reader, int times = 1)
{
    for (int i = 0; i < times; i++)
        QMetaObject::invokeMethod(&reader, "demoTimerTimeout");
}

// The newest sample of every channel.
QVector<double> newest(ChannelManager &manager)
{
    QVector<double> values;
    for (unsigned i = 0; i < manager.numOfChannels(); i++) {
        FrameBuffer *buffer = manager.channelBuffer(i);
        values << buffer->sample(buffer->size() - 1);
    }
    return values;
}

} // namespace

class TestDemoReader : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void noSettingsWidget();
    void waveforms_data();
    void waveforms();
    void pauseKeepsThePhaseRunning();
    void channelCountFollows();
    void enableRunsTheTimer();
    void recordsDemoData();

private:
    ChannelManager *m_manager = nullptr;
    DataRecorder *m_recorder = nullptr;
    DemoReader *m_reader = nullptr;
};

void TestDemoReader::init()
{
    m_manager = new ChannelManager(3, 5);
    m_recorder = new DataRecorder;
    m_reader = new DemoReader(nullptr, m_manager, m_recorder);
    // A new reader has one channel, so it must be brought up to the manager's three.
    m_reader->setNumOfChannels(3);
}

void TestDemoReader::cleanup()
{
    // The reader was given pointers to the other two, so it goes first.
    delete m_reader;
    delete m_recorder;
    delete m_manager;
}

void TestDemoReader::noSettingsWidget()
{
    QVERIFY(!m_reader->settingsWidget());
    DemoReader fresh(nullptr, m_manager, m_recorder);
    QCOMPARE(fresh.numOfChannels(), 1u);
}

void TestDemoReader::waveforms_data()
{
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QVector<double>>("expected");

    // First channel: 2 / pi * sin(2 * pi / 100) = 0.63662 * 0.062791 = 0.039974.
    QTest::newRow("counter 1") << 1 << QVector<double>{ 0.039974, 0.039895, 0.039764 };
    // A quarter period in, the three sines have done a quarter, a half and three quarters of a
    // turn: 1, 0 and -1 before scaling.
    QTest::newRow("counter 25") << 25 << QVector<double>{ 0.63662, 0, -0.212207 };
    QTest::newRow("counter 50") << 50 << QVector<double>{ 0, 0, 0 };
    QTest::newRow("counter 75") << 75 << QVector<double>{ -0.63662, 0, 0.212207 };
    QTest::newRow("counter 0, after a period") << 100 << QVector<double>{ 0, 0, 0 };
    QTest::newRow("counter 1 again") << 101 << QVector<double>{ 0.039974, 0.039895, 0.039764 };
}

void TestDemoReader::waveforms()
{
    QFETCH(int, ticks);
    QFETCH(QVector<double>, expected);

    QSignalSpy added(m_manager, &ChannelManager::dataAdded);
    tick(*m_reader, ticks);
    // One signal per tick, not one per channel.
    QCOMPARE(added.count(), ticks);
    const QVector<double> values = newest(*m_manager);
    for (int i = 0; i < 3; i++)
        QVERIFY2(std::abs(values[i] - expected[i]) < 1e-6,
                qPrintable(QString("channel %1: %2").arg(i).arg(values[i])));
}

void TestDemoReader::pauseKeepsThePhaseRunning()
{
    QSignalSpy added(m_manager, &ChannelManager::dataAdded);
    tick(*m_reader, 20);
    m_reader->pause(true);
    // Paused ticks deliver nothing but still advance the counter: 20 + 5 + 1 = 26.
    tick(*m_reader, 5);
    QCOMPARE(added.count(), 20);
    m_reader->pause(false);
    tick(*m_reader);
    QCOMPARE(added.count(), 21);
    // Counter 26, not 21.
    QVERIFY(std::abs(newest(*m_manager)[0] - 2 / M_PI * std::sin(2 * M_PI * 26 / 100)) < 1e-9);
}

void TestDemoReader::channelCountFollows()
{
    m_manager->setNumOfChannels(4);
    m_reader->setNumOfChannels(4);
    QCOMPARE(m_reader->numOfChannels(), 4u);
    // The fourth channel has done one full turn at counter 25, so it is back at 0.
    tick(*m_reader, 25);
    QVERIFY(std::abs(newest(*m_manager)[3] - 0) < 1e-9);
    // 76 more ticks make 101, which is counter 1 of the next period.
    tick(*m_reader, 100 - 25 + 1);
    QVERIFY(std::abs(newest(*m_manager)[3] - 2 / (4 * M_PI) * std::sin(4 * 2 * M_PI / 100)) < 1e-9);
}

void TestDemoReader::enableRunsTheTimer()
{
    QSignalSpy added(m_manager, &ChannelManager::dataAdded);
    m_reader->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(added.count() >= 2, 2000);
    m_reader->enable(false);
    const int count = added.count();
    QTest::qWait(300); // no more ticks: a fixed wait
    QCOMPARE(added.count(), count);

    // Re-enabling continues from the kept phase.
    m_reader->enable(true);
    QTRY_VERIFY_WITH_TIMEOUT(added.count() > count, 2000);
    m_reader->enable(false);
    // Nothing was paused, so the number of signals equals the ticks since init(); the sine
    // repeats, so no modulo is needed.
    const double expected = 2 / M_PI * std::sin(2 * M_PI * added.count() / 100);
    QVERIFY(std::abs(newest(*m_manager)[0] - expected) < 1e-9);
}

void TestDemoReader::recordsDemoData()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("demo.txt");
    QVERIFY(m_recorder->startRecording(path, ";", m_manager->channelNames()));
    m_reader->recording = true;
    tick(*m_reader, 2);
    m_reader->recording = false;
    m_recorder->stopRecording();

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLocal8Bit(file.readAll()),
            QString("Channel 1;Channel 2;Channel 3\n"
                    "0.03997368624959365;0.03989480731090014;0.03976354994583405\n"
                    "0.07978961462180029;0.07916044967850468;0.07811845631101245\n"));
}

QTEST_MAIN(TestDemoReader)
#include "tst_demoreader.moc"
