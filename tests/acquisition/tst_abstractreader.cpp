/*
 * Checks how a reader passes blocks of values to the channel manager and the recorder, and how it
 * reports its sample rate. A minimal reader is fed blocks by hand and its rate timeout is mostly
 * triggered directly, so the counts do not depend on real time. Each test builds its own manager,
 * recorder and reader, the reader last so that it is destroyed before the two objects it points
 * to.
 */
#include "abstractreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The smallest reader: hands on whatever block the test gives it.
class BlockReader : public AbstractReader
{
public:
    using AbstractReader::AbstractReader;

    QWidget *settingsWidget() override { return nullptr; }
    unsigned numOfChannels() const override { return channels; }
    void enable(bool) override { }
    void pause(bool) override { }

    // A block holds one channel after the other: with 2 channels, { 1, 2, 3, 4 } is 1, 2 for
    // channel 0 and 3, 4 for channel 1.
    void deliver(std::vector<double> block) { addData(block.data(), block.size()); }
    // Ends a rate period at once; the slot is invoked by its name, so renaming it breaks the tests
    // only at run time.
    void tick() { QMetaObject::invokeMethod(this, "spsTimerTimeout"); }

    // Must match the channel count of the manager, so tests with more than one channel set it
    // before delivering.
    unsigned channels = 1;
};

// Gives an empty string both for an empty file and for one that can't be opened.
QString readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
}

} // namespace

class TestAbstractReader : public QObject
{
    Q_OBJECT

private slots:
    void samplesPerSecond_data();
    void samplesPerSecond();
    void sameFigureNotEmittedAgain();
    void pausedChannelManagerStillCounts();
    void recordingGoesAfterChannelManager();
    void notRecordingLeavesRecorderAlone();
    void rateTimerRuns();
};

void TestAbstractReader::samplesPerSecond_data()
{
    QTest::addColumn<unsigned>("channels");
    QTest::addColumn<int>("values");
    QTest::addColumn<unsigned>("expected");

    QTest::newRow("300 values, 3 channels") << 3u << 300 << 100u;
    // An incomplete sample is not counted: 299 / 3 gives 99.
    QTest::newRow("299 values, 3 channels") << 3u << 299 << 99u;
    QTest::newRow("one channel") << 1u << 42 << 42u;
}

void TestAbstractReader::samplesPerSecond()
{
    QFETCH(unsigned, channels);
    QFETCH(int, values);
    QFETCH(unsigned, expected);

    ChannelManager manager(channels, 10);
    DataRecorder recorder;
    BlockReader reader(nullptr, &manager, &recorder);
    reader.channels = channels;
    QSignalSpy spy(&reader, &AbstractReader::samplesPerSecondChanged);
    // Several blocks within one period add up.
    reader.deliver(std::vector<double>(values - values / 2));
    // The two parts add up for odd counts too: 299 is delivered as 150 and 149.
    reader.deliver(std::vector<double>(values / 2));
    reader.tick();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toUInt(), expected);
}

void TestAbstractReader::sameFigureNotEmittedAgain()
{
    ChannelManager manager(1, 10);
    DataRecorder recorder;
    BlockReader reader(nullptr, &manager, &recorder);
    QSignalSpy spy(&reader, &AbstractReader::samplesPerSecondChanged);

    reader.tick(); // 0, as before
    QCOMPARE(spy.count(), 0);
    reader.deliver(std::vector<double>(5));
    reader.tick();
    reader.deliver(std::vector<double>(5));
    reader.tick();
    // Both periods counted 5, so only the change from 0 to 5 was announced.
    QCOMPARE(spy.count(), 1);
    // A reader that stops delivering reports 0 once.
    reader.tick();
    reader.tick();
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[1][0].toUInt(), 0u);
}

void TestAbstractReader::pausedChannelManagerStillCounts()
{
    ChannelManager manager(2, 4);
    DataRecorder recorder;
    BlockReader reader(nullptr, &manager, &recorder);
    reader.channels = 2;
    QSignalSpy rate(&reader, &AbstractReader::samplesPerSecondChanged);
    QSignalSpy added(&manager, &ChannelManager::dataAdded);
    manager.pause(true);
    reader.deliver({ 1, 2, 3, 4 });
    reader.tick();
    QCOMPARE(added.count(), 0);
    // The buffer still holds its initial zero, so the paused manager took nothing in, yet 4 values
    // over 2 channels are reported as 2 samples.
    QCOMPARE(manager.channelBuffer(0)->sample(3), 0.0);
    QCOMPARE(rate.count(), 1);
    QCOMPARE(rate[0][0].toUInt(), 2u);
}

void TestAbstractReader::recordingGoesAfterChannelManager()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record.txt");
    ChannelManager manager(2, 4);
    DataRecorder recorder;
    // The file is read while recording is still going on, so lines must reach it without delay.
    recorder.disableBuffering = true;
    QVERIFY(recorder.startRecording(path, ",", QStringList()));
    BlockReader reader(nullptr, &manager, &recorder);
    reader.channels = 2;
    reader.recording = true;

    QStringList seenWhenAdded;
    // Runs inside deliver(), so it captures what the file holds at the moment the manager
    // announces a block.
    connect(&manager, &ChannelManager::dataAdded, this, [&] { seenWhenAdded << readFile(path); });
    reader.deliver({ 1, 2, 3, 4 });
    reader.deliver({ 5, 6 });
    recorder.stopRecording();

    // At the first announcement nothing is written yet; at the second only the first block is
    // there. The recorder therefore gets each block after the manager.
    QCOMPARE(seenWhenAdded, (QStringList{ "", "1,3\n2,4\n" }));
    QCOMPARE(readFile(path), QString("1,3\n2,4\n5,6\n"));
    QCOMPARE(manager.channelBuffer(1)->sample(3), 6.0);
}

// The recorder is open throughout, so the reader's recording flag alone decides which of the three
// blocks reaches the file.
void TestAbstractReader::notRecordingLeavesRecorderAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("record.txt");
    ChannelManager manager(1, 4);
    DataRecorder recorder;
    recorder.disableBuffering = true;
    QVERIFY(recorder.startRecording(path, ",", QStringList()));
    BlockReader reader(nullptr, &manager, &recorder);
    reader.deliver({ 1 });
    reader.recording = true;
    reader.deliver({ 2 });
    reader.recording = false;
    reader.deliver({ 3 });
    recorder.stopRecording();
    QCOMPARE(readFile(path), QString("2\n"));
}

void TestAbstractReader::rateTimerRuns()
{
    ChannelManager manager(1, 4);
    DataRecorder recorder;
    BlockReader reader(nullptr, &manager, &recorder);
    QSignalSpy spy(&reader, &AbstractReader::samplesPerSecondChanged);
    reader.deliver({ 1, 2, 3 });
    // No tick() here: the reader's own timer has to fire within 1500 ms, while wait() runs the
    // event loop.
    QVERIFY(spy.wait(1500));
    QCOMPARE(spy[0][0].toUInt(), 3u);
}

QTEST_MAIN(TestAbstractReader)
#include "tst_abstractreader.moc"
