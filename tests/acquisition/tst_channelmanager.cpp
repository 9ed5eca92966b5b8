/*
 * Drives ChannelManager through its public calls and reads the results back from its frame
 * buffers, its info model and its signals. A test feeds blocks with addData(), changes the channel
 * or sample count, and compares whole buffers through contents(). The replaced array operators
 * count large allocations while countedSize is non-zero, which shows whether rings of removed
 * channels are taken again or newly allocated. These counters are global, so a test that switches
 * counting on has to switch it off again.
 */
#include "channelmanager.h"
#include "framebuffer.h"

#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Arrays of at least this many bytes are counted: the storage of rings.
std::size_t countedSize = 0;
// Goes up only while countedSize is non-zero; a test resets it when it starts counting.
int countedArrays = 0;

// Copies the samples by index, oldest first. The vector takes its memory from plain operator new,
// which is not replaced here, so the copy does not add to countedArrays.
std::vector<double> contents(const FrameBuffer *buffer)
{
    std::vector<double> values;
    for (quint64 i = 0; i < buffer->size(); i++)
        values.push_back(buffer->sample(i));
    return values;
}

} // namespace

// Array allocations of the code under test come through here too. The standard contract has to
// hold: a usable pointer or std::bad_alloc, never null.
void *operator new[](std::size_t size)
{
    if (countedSize != 0 && size >= countedSize)
        countedArrays++;
    // malloc(0) may return null, which would look like exhausted memory, so an empty array asks
    // for one byte.
    if (void *memory = std::malloc(size != 0 ? size : 1))
        return memory;
    throw std::bad_alloc();
}

// The replaced new[] takes its memory from malloc, so both forms of delete[] have to give it back
// with free.
void operator delete[](void *memory) noexcept
{
    std::free(memory);
}

void operator delete[](void *memory, std::size_t) noexcept
{
    std::free(memory);
}

using Samples = std::vector<double>;

class TestChannelManager : public QObject
{
    Q_OBJECT

private slots:
    void construction();
    void growAndShrinkChannels();
    void sameCountStillEmits();
    void channelsComingAndGoingReuseRings();
    void unusedRingsAreFreed();
    void addDataSplitsByChannel();
    void pauseDropsBlocks();
    void setNumOfSamplesKeepsNewest();
    void nameEditsOnlyAreAnnounced();
    void settingsGoToTheModel();
};

void TestChannelManager::construction()
{
    ChannelManager manager(2, 4);
    QCOMPARE(manager.numOfChannels(), 2u);
    QCOMPARE(manager.numOfSamples(), 4u);
    QCOMPARE(manager.infoModel()->rowCount(), 2);
    // A ring is full from the start: size() is 4 before any data is added.
    QCOMPARE(manager.channelBuffer(1)->size(), quint64(4));
    QCOMPARE(manager.channelNames(), (QStringList{ "Channel 1", "Channel 2" }));
    QCOMPARE(manager.channelName(1), QString("Channel 2"));
}

// Takes the count from 1 to 3, back to 1 and up to 3 again. A channel that stays keeps its buffer
// and samples; one that returns starts with zeros but still has its edited name.
void TestChannelManager::growAndShrinkChannels()
{
    ChannelManager manager(1, 3);
    QSignalSpy spy(&manager, &ChannelManager::numOfChannelsChanged);
    double block[] = { 1, 2, 3 };
    manager.addData(block, 3);
    FrameBuffer *first = manager.channelBuffer(0);

    manager.setNumOfChannels(3);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toUInt(), 3u);
    QCOMPARE(manager.numOfChannels(), 3u);
    QCOMPARE(manager.infoModel()->rowCount(), 3);
    QCOMPARE(manager.channelBuffer(0), first);
    QCOMPARE(contents(manager.channelBuffer(0)), (Samples{ 1, 2, 3 }));
    QCOMPARE(contents(manager.channelBuffer(2)), Samples(3, 0.0));

    manager.infoModel()->setData(manager.infoModel()->index(2, 0), "Third");
    double block3[] = { 4, 5, 6 };
    // One value per channel: channel 2 receives 6, which must be gone when the channel comes back.
    manager.addData(block3, 3);
    manager.setNumOfChannels(1);
    QCOMPARE(manager.infoModel()->rowCount(), 1);
    QCOMPARE(manager.channelNames(), QStringList{ "Channel 1" });

    manager.setNumOfChannels(3);
    QCOMPARE(contents(manager.channelBuffer(2)), Samples(3, 0.0));
    QCOMPARE(manager.channelName(2), QString("Third"));
    QCOMPARE(spy.count(), 3);
}

// Setting the count already in force emits the signal again but leaves buffers and model rows
// alone.
void TestChannelManager::sameCountStillEmits()
{
    ChannelManager manager(2, 2);
    FrameBuffer *buffer = manager.channelBuffer(1);
    QSignalSpy spy(&manager, &ChannelManager::numOfChannelsChanged);
    QSignalSpy rows(manager.infoModel(), &QAbstractItemModel::rowsInserted);
    manager.setNumOfChannels(2);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toUInt(), 2u);
    QCOMPARE(manager.channelBuffer(1), buffer);
    QCOMPARE(rows.count(), 0);
}

// A device whose lines change their field count changes the channels with every line: the rings
// of removed channels are handed out again, read as new ones.
void TestChannelManager::channelsComingAndGoingReuseRings()
{
    const unsigned samples = 100000;
    ChannelManager manager(8, samples);
    // Counting starts after the constructor has allocated its rings. The threshold is 100000 * 8 =
    // 800000 bytes, the samples of one ring.
    countedSize = samples * sizeof(double);
    countedArrays = 0;
    std::vector<double> eight{ 1, 2, 3, 4, 5, 6, 7, 8 };
    double one = -1;
    // No events are processed in this loop, so a timer cannot free spare rings between two lines.
    for (int line = 0; line < 50; line++) {
        manager.setNumOfChannels(1);
        manager.addData(&one, 1);
        manager.setNumOfChannels(8);
        manager.addData(eight.data(), 8);
    }
    // Counting ends before QCOMPARE, so that nothing allocated by the checks is included.
    const int arrays = countedArrays;
    countedSize = 0;
    QCOMPARE(arrays, 0);

    // Each channel that came back holds only what it was given since.
    for (unsigned channel = 1; channel < 8; channel++) {
        const FrameBuffer *buffer = manager.channelBuffer(channel);
        QCOMPARE(buffer->size(), quint64(samples));
        QCOMPARE(buffer->sample(samples - 1), double(channel + 1));
        QCOMPARE(buffer->sample(samples - 2), 0.0);
        QCOMPARE(buffer->boundingRect(), QRectF(0, 0, samples, channel + 1));
    }
    // Channel 0 was never removed, so the -1 of the last one-channel line still stands before its
    // final 1.
    QCOMPARE(manager.channelBuffer(0)->sample(samples - 2), -1.0);
}

// Shrinking from 4 to 1 leaves three spare rings, and growing to 3 takes two of them back without
// an allocation. The third must be freed once the timer has run, so the fourth channel then needs
// exactly one new array.
void TestChannelManager::unusedRingsAreFreed()
{
    ChannelManager manager(4, 1000);
    auto *timer = manager.findChild<QTimer *>();
    QVERIFY(timer);
    // Shortened so that the wait of 100 ms below covers several intervals.
    timer->setInterval(20);
    countedSize = 1000 * sizeof(double);
    countedArrays = 0;
    manager.setNumOfChannels(1);
    manager.setNumOfChannels(3);
    QCOMPARE(countedArrays, 0);

    // One spare ring was not taken again for a whole interval.
    QTest::qWait(100);
    manager.setNumOfChannels(4);
    const int arrays = countedArrays;
    countedSize = 0;
    QCOMPARE(arrays, 1);
    QCOMPARE(contents(manager.channelBuffer(3)), Samples(1000, 0.0));
}

// Blocks are laid out channel by channel: six values for three channels are 0,1 then 2,3 then 4,5.
// Each buffer loses as many old samples as it gains.
void TestChannelManager::addDataSplitsByChannel()
{
    ChannelManager manager(3, 4);
    QSignalSpy spy(&manager, &ChannelManager::dataAdded);
    double block[] = { 0, 1, 2, 3, 4, 5 };
    manager.addData(block, 6);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(contents(manager.channelBuffer(0)), (Samples{ 0, 0, 0, 1 }));
    QCOMPARE(contents(manager.channelBuffer(1)), (Samples{ 0, 0, 2, 3 }));
    QCOMPARE(contents(manager.channelBuffer(2)), (Samples{ 0, 0, 4, 5 }));
    QCOMPARE(manager.channelBuffer(2)->boundingRect(), QRectF(0, 0, 4, 5));

    // Trailing values that make no whole instant are left out.
    double ragged[] = { 7, 8, 9, 10 };
    // 4 / 3 gives one sample per channel: 7, 8 and 9 go in and 10 is dropped.
    manager.addData(ragged, 4);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(contents(manager.channelBuffer(0)), (Samples{ 0, 0, 1, 7 }));
    QCOMPARE(contents(manager.channelBuffer(1)), (Samples{ 0, 2, 3, 8 }));
    QCOMPARE(contents(manager.channelBuffer(2)), (Samples{ 0, 4, 5, 9 }));
}

// A block that arrives during a pause is discarded, not kept for later, and no signal is emitted
// for it.
void TestChannelManager::pauseDropsBlocks()
{
    ChannelManager manager(1, 2);
    QSignalSpy spy(&manager, &ChannelManager::dataAdded);
    double one[] = { 1 }, two[] = { 2 };
    manager.pause(true);
    manager.addData(one, 1);
    QCOMPARE(spy.count(), 0);
    QCOMPARE(contents(manager.channelBuffer(0)), (Samples{ 0, 0 }));

    manager.pause(false);
    manager.addData(two, 1);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(contents(manager.channelBuffer(0)), (Samples{ 0, 2 }));
}

void TestChannelManager::setNumOfSamplesKeepsNewest()
{
    ChannelManager manager(2, 8);
    QSignalSpy spy(&manager, &ChannelManager::numOfSamplesChanged);
    std::vector<double> block;
    for (int i = 1; i <= 16; i++)
        block.push_back(i);
    // Channel 0 gets 1 to 8 and channel 1 gets 9 to 16, which fills both rings. The cut to 5 then
    // drops the three oldest of each.
    manager.addData(block.data(), block.size());

    manager.setNumOfSamples(5);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toUInt(), 5u);
    QCOMPARE(manager.numOfSamples(), 5u);
    QCOMPARE(contents(manager.channelBuffer(0)), (Samples{ 4, 5, 6, 7, 8 }));
    QCOMPARE(contents(manager.channelBuffer(1)), (Samples{ 12, 13, 14, 15, 16 }));

    // Channels added later get the new capacity.
    manager.setNumOfChannels(3);
    QCOMPARE(manager.channelBuffer(2)->size(), quint64(5));
}

void TestChannelManager::nameEditsOnlyAreAnnounced()
{
    ChannelManager manager(3, 1);
    ChannelInfoModel *model = manager.infoModel();
    QSignalSpy spy(&manager, &ChannelManager::channelNameChanged);

    QVERIFY(model->setData(model->index(1, 0), "Voltage", Qt::EditRole));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toUInt(), 1u);
    QCOMPARE(spy[0][1].toString(), QString("Voltage"));

    model->setData(model->index(1, 1), int(Qt::Unchecked), Qt::CheckStateRole);
    model->setData(model->index(1, 0), QColor(Qt::red), Qt::ForegroundRole);
    model->setData(model->index(1, 0), "Display", Qt::DisplayRole);
    // An empty role list means in Qt that any role may have changed; here it must not count as a
    // rename.
    emit model->dataChanged(model->index(0, 0), model->index(2, 0));
    QCOMPARE(spy.count(), 1);

    // A change over several rows naming the edit role announces each row.
    emit model->dataChanged(model->index(0, 0), model->index(2, 1), { Qt::EditRole });
    // 1 + 3 rows: the two columns of the range do not double the signals.
    QCOMPARE(spy.count(), 4);
    QCOMPARE(spy[3][0].toUInt(), 2u);
    QCOMPARE(spy[3][1].toString(), QString("Channel 3"));
}

void TestChannelManager::settingsGoToTheModel()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("channels.ini");
    {
        ChannelManager manager(2, 1);
        manager.infoModel()->setData(manager.infoModel()->index(1, 0), "Saved");
        // QSettings writes its file at the latest in its destructor, so this scope has to end
        // before the second manager loads.
        QSettings settings(path, QSettings::IniFormat);
        manager.saveSettings(&settings);
    }
    ChannelManager manager(2, 1);
    QSignalSpy spy(&manager, &ChannelManager::channelNameChanged);
    QSettings settings(path, QSettings::IniFormat);
    manager.loadSettings(&settings);
    QCOMPARE(manager.channelName(1), QString("Saved"));
    // Loading announces every loaded row's name (its change names the edit role).
    QCOMPARE(spy.count(), 2);
}

QTEST_MAIN(TestChannelManager)
#include "tst_channelmanager.moc"
