#include "asciireader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "messagelog.h"
#include "ptypair.h"
#include "readerrig.h"
#include "sequentialdevice.h"
#include "storednumberrows.h"

#include <QRandomGenerator>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>
#include <memory>

namespace {

// Reaches the reader's channel count through its settings widget, as a user would. A value of 0
// stands for automatic mode.
QSpinBox *channelBox(AsciiReader &reader)
{
    // The lookup goes by object name and gives null when no such child exists, so renaming the
    // spin box in the form breaks the tests that use this helper.
    return reader.settingsWidget()->findChild<QSpinBox *>(QStringLiteral("spNumOfChannels"));
}

// An ASCII reader of 64 samples a channel with every block recorded, so the record file shows
// each block as a line.
struct Rig : ReaderRig<AsciiReader>
{
    // The count is set before recording starts and the reader is enabled last, so no line is
    // decoded with a half-finished setup.
    Rig(const QString &recordFile, QIODevice *device, unsigned numOfChannels)
        : ReaderRig(device, 64)
    {
        channelBox(reader)->setValue(int(numOfChannels));
        // Takes the count from the reader and not from the parameter: for automatic mode the
        // parameter is 0, while the reader reports 1 until a line tells it more.
        channels.setNumOfChannels(reader.numOfChannels());
        startRecording(recordFile);
        reader.enable(true);
    }
};

// Builds one input line without its line end: fields(3) gives "0,1,2". The comma goes in front of
// each field but the first, since a trailing comma would count as one more, empty field.
QByteArray fields(int count)
{
    QByteArray line;
    for (int i = 0; i < count; ++i)
        line += (i ? "," : "") + QByteArray::number(i);
    return line;
}

// The record's counterpart of fields(): numbers(3) gives "0,1,2", the line expected when three
// channels are read.
QString numbers(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list << QString::number(i);
    return list.join(QLatin1Char(','));
}

} // namespace

// Qt Test runs the private slots as tests and pairs each one with the slot of the same name ending
// in _data, which supplies its rows. A renamed test must keep that pair together.
class TestAsciiReader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void decode_data();
    void decode();
    void autoChannelsAnnouncedBeforeData();
    void statusLineKeepsChannels();
    void firstLineDroppedAfterClose_data();
    void firstLineDroppedAfterClose();
    void pauseDropsLines();
    void numOfChannelsSetting();
    void settings_data();
    void settings();
    void notNumberKeepsChannels_data();
    void notNumberKeepsChannels();
    void toDoubleMatchesFramework_data();
    void shortDecimalsExact();
    void toDoubleMatchesFramework();
    void overPseudoTerminal();

private:
    // Holds the record and settings files of the running test; replacing it deletes the directory
    // of the test before.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Qt Test calls this before each test function and again before each data row, so files of one row
// can't leak into the next. If the check fails, the test itself is not run.
void TestAsciiReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Each row gives the whole input, the exact record file text, the warnings in the order they are
// logged and the count at the end. With a fixed count the last column equals the first; in
// automatic mode it starts from 1 and follows the lines that hold a number.
void TestAsciiReader::decode_data()
{
    QTest::addColumn<int>("numOfChannels"); // 0: automatic
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("record");
    QTest::addColumn<QStringList>("warnings");
    QTest::addColumn<int>("finalChannels");

    // One byte over the limit, the shortest line that must be dropped.
    const QByteArray longJunk(AsciiReader::MaxLineLength + 1, 'a');
    const QStringList longWarning{ QStringLiteral(
            "Dropping a line longer than 65536 bytes (is the device sending line feeds?)") };

    QTest::newRow("fixed") << 3 << QByteArray("first\n1,2,3\n4,5,6\n") << "1,2,3\n4,5,6\n"
                           << QStringList() << 3;
    // A short line is still a sample: the absent channel is filled with 0 and the line is warned
    // about once, not once per absent channel.
    QTest::newRow("missing fields")
            << 3 << QByteArray("x\n1,2\n") << "1,2,0\n"
            << QStringList{ "Incoming data is missing data for some channels!",
                   "Read line:  \"1,2\"" }
            << 3;
    // Surplus fields pass without a warning when the count is fixed; compare the automatic row
    // with 5000 values, which does warn.
    QTest::newRow("extra fields ignored") << 2 << QByteArray("x\n1,2,3\n") << "1,2\n"
                                          << QStringList() << 2;
    QTest::newRow("unparsable field")
            << 2 << QByteArray("x\n1,x\n") << "1,0\n"
            << QStringList{ "Data parsing error for channel:  1", "Read line:  \"1,x\"" } << 2;
    // An empty field is a parsing error and not a missing one: "1,,3" has its three fields, so the
    // warning names channel 1 and the 3 stays in channel 2.
    QTest::newRow("empty field") << 3 << QByteArray("x\n1,,3\n") << "1,0,3\n"
                                 << QStringList{ "Data parsing error for channel:  1",
                                        "Read line:  \"1,,3\"" }
                                 << 3;
    // Lines that are empty or hold only blanks add no zeros and log nothing.
    QTest::newRow("empty lines skipped") << 1 << QByteArray("x\n\n   \n\r\n5\n") << "5\n"
                                         << QStringList() << 1;
    // An empty line does count as the first one, so the "1" after it is already a sample.
    QTest::newRow("empty first line is the dropped one") << 1 << QByteArray("\n1\n2\n") << "1\n2\n"
                                                         << QStringList() << 1;
    QTest::newRow("carriage returns and blanks trimmed")
            << 2 << QByteArray("x\r\n \t1,2 \r\n") << "1,2\n"
            << QStringList() << 2;
    QTest::newRow("number forms") << 5 << QByteArray("x\n-2.5,1e3, 7 ,+4,0.125E-1\n")
                                  << "-2.5,1000,7,4,0.0125\n"
                                  << QStringList() << 5;
    // The "2" has no line end and must wait in the reader; decoding it early could split a number
    // in two.
    QTest::newRow("no line end yet") << 1 << QByteArray("x\n1\n2") << "1\n" << QStringList() << 1;
    // The length of 7 is given because the text would otherwise end at the zero byte. That byte
    // spoils its field, so "1\0" reads as 0 and not as 1, and the warning shows it as \x00.
    QTest::newRow("zero byte in a field")
            << 2 << QByteArray("x\n1\0,2\n", 7) << "0,2\n"
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \"1\\x00,2\"" } << 2;
    // Neither field is a number, so nothing is recorded, yet both are reported. The line is quoted
    // in full in each warning, with the quote, the backslash and the bytes 7F and E9 escaped.
    QTest::newRow("quotes, backslash and bytes outside ASCII escaped")
            << 2 << QByteArray("x\n\"a\\\",~\x7f\xe9\n") << ""
            << QStringList{ "Data parsing error for channel:  0",
                   "Read line:  \"\\\"a\\\\\\\",~\\x7F\\xE9\"",
                   "Data parsing error for channel:  1",
                   "Read line:  \"\\\"a\\\\\\\",~\\x7F\\xE9\"" }
            << 2;
    // The step from 1 to 2 channels comes before the first recorded row and gives no warning; the
    // step from 2 to 3 comes after a row of two columns and does.
    QTest::newRow("auto follows the lines")
            << 0 << QByteArray("x\n1,2\n1,2,3\n4,5,6\n") << "1,2\n1,2,3\n4,5,6\n"
            << QStringList{ "Number of channels changed from  2  to  3  during recording, CSV file "
                            "is corrupted but no data will be lost." }
            << 3;
    // The comma at the end opens a third, empty field, so the count becomes 3 and channel 2 gets
    // 0.
    QTest::newRow("auto trailing comma")
            << 0 << QByteArray("x\n1,2,\n") << "1,2,0\n"
            << QStringList{ "Data parsing error for channel:  2", "Read line:  \"1,2,\"" } << 3;
    // A line in which no field is a number, as a device's greeting or status line, is no
    // sample: it keeps its warnings but adds nothing and changes no channel count.
    const QStringList statusWarnings{ "Data parsing error for channel:  0",
        "Read line:  \"Device ready v1.2\"" };
    // Two kinds of warning come from one line: it has one field for three channels, and that field
    // is not a number. The count of missing fields is reported first.
    QTest::newRow("fixed, no number: no sample")
            << 3 << QByteArray("x\n1,2,3\nDevice ready v1.2\n4,5,6\n") << "1,2,3\n4,5,6\n"
            << QStringList{ "Incoming data is missing data for some channels!",
                   "Read line:  \"Device ready v1.2\"" }
                    + statusWarnings
            << 3;
    QTest::newRow("fixed, separators only: no sample")
            << 2 << QByteArray("x\n1,2\n,,\n3,4\n") << "1,2\n3,4\n"
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \",,\"",
                   "Data parsing error for channel:  1", "Read line:  \",,\"" }
            << 2;
    // A field must be a number as a whole: "Temp: 23.5" gives 0, not 23.5. The 7 alone is enough
    // to make the line a sample.
    QTest::newRow("fixed, one number among bad fields: zeros for the rest")
            << 3 << QByteArray("x\nTemp: 23.5,7,ok\n") << "0,7,0\n"
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \"Temp: 23.5,7,ok\"",
                   "Data parsing error for channel:  2", "Read line:  \"Temp: 23.5,7,ok\"" }
            << 3;
    // Whether a line is a sample depends on all its fields, not only on those read. Here 23.5 lies
    // beyond the single channel, so the line is kept and channel 0 gets the 0 of its bad field.
    QTest::newRow("fixed, a number beyond the channels read keeps the line")
            << 1 << QByteArray("x\nT,23.5\n") << "0\n"
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \"T,23.5\"" } << 1;
    QTest::newRow("auto, no number: count kept")
            << 0 << QByteArray("x\n1,2,3\nDevice ready v1.2\n4,5,6\n") << "1,2,3\n4,5,6\n"
            << statusWarnings << 3;
    // Three commas make four empty fields, hence four pairs of warnings, but the count stays at 2
    // because no field is a number.
    QTest::newRow("auto, separators only: count kept")
            << 0 << QByteArray("x\n1,2\n,,,\n3,4\n") << "1,2\n3,4\n"
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \",,,\"",
                   "Data parsing error for channel:  1", "Read line:  \",,,\"",
                   "Data parsing error for channel:  2", "Read line:  \",,,\"",
                   "Data parsing error for channel:  3", "Read line:  \",,,\"" }
            << 2;
    QTest::newRow("auto, no number before the first sample")
            << 0 << QByteArray("x\nDevice ready v1.2\n1,2\n") << "1,2\n"
            << statusWarnings << 2;
    // The count stays at its starting value of 1 although the line has two fields.
    QTest::newRow("auto, only lines without numbers")
            << 0 << QByteArray("x\na,b\n") << ""
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \"a,b\"",
                   "Data parsing error for channel:  1", "Read line:  \"a,b\"" }
            << 1;
    QTest::newRow("auto, one number among bad fields: zeros for the rest")
            << 0 << QByteArray("x\n1,2\nT,5,x\n") << "1,2\n0,5,0\n"
            << QStringList{ "Data parsing error for channel:  0", "Read line:  \"T,5,x\"",
                   "Data parsing error for channel:  2", "Read line:  \"T,5,x\"",
                   "Number of channels changed from  2  to  3  during recording, CSV file is "
                   "corrupted but no data will be lost." }
            << 3;
    // Both lines exceed 32 values but only the first is reported, so a device that sends wide
    // lines doesn't flood the log. 5000 fields take 23,889 bytes, well below the line limit, so
    // this row tests the channel cap alone.
    QTest::newRow("auto capped at 32 channels, one warning")
            << 0 << QByteArray("x\n" + fields(5000) + "\n" + fields(40) + "\n")
            << numbers(32) + "\n" + numbers(32) + "\n"
            << QStringList{ "Incoming line has 5000 values; only the first 32 channels are read" }
            << 32;
    QTest::newRow("overlong line dropped")
            << 1 << QByteArray("x\n1\n" + longJunk + "\n2\n") << "1\n2\n"
            << longWarning << 1;
    // The junk is more than twice the limit and never ends, which must still give a single
    // warning, and must give it without waiting for a line end.
    QTest::newRow("overlong line without end dropped")
            << 1 << QByteArray("x\n1\n" + longJunk + longJunk) << "1\n"
            << longWarning << 1;
    // The line thrown away for its length also uses up the first-line drop, so "3" is recorded.
    QTest::newRow("overlong first line counts as the dropped one")
            << 1 << QByteArray(longJunk + "\n3\n") << "3\n"
            << longWarning << 1;
    // The digit and the blanks together are exactly MaxLineLength bytes. The limit applies before
    // trimming and includes its own value.
    QTest::newRow("line of the longest length read")
            << 1 << QByteArray("x\n1" + QByteArray(AsciiReader::MaxLineLength - 1, ' ') + "\n")
            << "1\n"
            << QStringList() << 1;
}

// Runs each row twice, with the input in one arrival and then byte by byte, each time with a new
// device, rig and record file, so that no partial line or count carries over.
void TestAsciiReader::decode()
{
    QFETCH(int, numOfChannels);
    QFETCH(QByteArray, input);
    QFETCH(QString, record);
    QFETCH(QStringList, warnings);
    QFETCH(int, finalChannels);

    // Every line must be decoded exactly once, however the bytes are split into arrivals.
    for (const bool byteByByte : { false, true }) {
        const QString path = m_dir->filePath(byteByByte ? "bytes.txt" : "whole.txt");
        SequentialDevice device;
        Rig rig(path, &device, unsigned(numOfChannels));
        MessageLog log;
        if (byteByByte)
            device.feedByteByByte(input);
        else
            device.feed(input);
        QCOMPARE(rig.record(), record);
        QCOMPARE(log.warnings(), warnings);
        QCOMPARE(rig.reader.numOfChannels(), unsigned(finalChannels));
        // The channel manager must have followed the reader's count, or data and buffers would
        // disagree.
        QCOMPARE(rig.channels.numOfChannels(), unsigned(finalChannels));
    }
}

// The channel manager must be resized before a block with a new count reaches it. The slot on
// dataAdded notes the count in force at that moment, which would be the old one if the order were
// reversed.
void TestAsciiReader::autoChannelsAnnouncedBeforeData()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device, 0);
    QCOMPARE(rig.reader.numOfChannels(), 1u);

    QList<unsigned> dataChannels;
    QObject::connect(&rig.channels, &ChannelManager::dataAdded, &rig.channels,
            [&]() { dataChannels << rig.channels.numOfChannels(); });
    QSignalSpy counts(&rig.reader, &AbstractReader::numOfChannelsChanged);
    device.feed("x\n1,2\n1,2,3\n4,5,6\n");
    QCOMPARE(counts.size(), 2);
    QCOMPARE(counts.at(0).at(0).toUInt(), 2u);
    QCOMPARE(counts.at(1).at(0).toUInt(), 3u);
    // Each block has the count announced before it; the lines of one count in one arrival go
    // on as one block.
    QCOMPARE(dataChannels, (QList<unsigned>{ 2, 3 }));
    // Index 63 is the newest of the 64 samples, so the third channel ends with the 6 of "4,5,6".
    QCOMPARE(rig.channels.channelBuffer(2)->sample(63), 6.0);
}

// Channels 2 and 3 keep their history across a status line of one field in automatic mode.
void TestAsciiReader::statusLineKeepsChannels()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device, 0);
    QSignalSpy counts(&rig.reader, &AbstractReader::numOfChannelsChanged);
    device.feed("x\n1,2,3\n4,5,6\n");
    device.feed("Temp: 23.5\n");
    device.feed("7,8,9\n");
    // One announcement, from 1 to 3. Had the status line been taken as a sample of one channel,
    // the count would have gone to 1 and back to 3, giving three announcements and losing the
    // history.
    QCOMPARE(counts.size(), 1);
    QCOMPARE(rig.newest(1, 3), (QVector<double>{ 2, 5, 8 }));
    QCOMPARE(rig.newest(2, 3), (QVector<double>{ 3, 6, 9 }));
    QCOMPARE(rig.record(), QString("1,2,3\n4,5,6\n7,8,9\n"));
}

void TestAsciiReader::firstLineDroppedAfterClose_data()
{
    QTest::addColumn<bool>("disableAcrossClose");
    QTest::newRow("enabled") << false;
    QTest::newRow("disabled while closing") << true;
}

// After a reopen the first line may again be the tail of one begun earlier, so the drop must be
// rearmed. It must also work when the reader is disabled and can't watch the device close.
void TestAsciiReader::firstLineDroppedAfterClose()
{
    QFETCH(bool, disableAcrossClose);
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device, 1);
    device.feed("x\n1\n2"); // the partial "2" goes with the close
    if (disableAcrossClose)
        rig.reader.enable(false);
    device.close();
    device.open(QIODevice::ReadOnly);
    if (disableAcrossClose)
        rig.reader.enable(true);
    device.feed("3\n4\n");
    // The "3" is the line dropped after reopening. A leftover "2" would not show here as "23",
    // because that line would be dropped too; the 4 shows that just one line was lost.
    QCOMPARE(rig.record(), QString("1\n4\n"));
}

// Pausing discards complete lines but keeps reading the bytes, so line boundaries stay known. The
// unfinished "4" is held back and joined with the "5" that arrives later.
void TestAsciiReader::pauseDropsLines()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device, 1);
    device.feed("x\n1\n");
    rig.reader.pause(true);
    device.feed("2\n3\n4");
    rig.reader.pause(false);
    device.feed("5\n6\n");
    // "45" was completed after resuming.
    QCOMPARE(rig.record(), QString("1\n45\n6\n"));
}

void TestAsciiReader::numOfChannelsSetting()
{
    SequentialDevice device;
    ChannelManager channels(1, 4);
    DataRecorder recorder;
    AsciiReader reader(&device, &channels, &recorder);
    QSignalSpy spy(&reader, &AbstractReader::numOfChannelsChanged);
    channelBox(reader)->setValue(4);
    QCOMPARE(spy.size(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 4u);
    QCOMPARE(reader.numOfChannels(), 4u);
    channelBox(reader)->setValue(0);
    // Switching to automatic announces nothing by itself, as the count is not known until a line
    // arrives; the spin box shows a word in place of the 0.
    QCOMPARE(spy.size(), 1);
    QCOMPARE(channelBox(reader)->text(), QString("Auto"));
}

// Numbers outside the range are clamped, 50 to 32 and -3 to 0, while text that is neither a number
// nor the exact lower-case "auto" leaves the present value alone.
void TestAsciiReader::settings_data()
{
    QTest::addColumn<QVariant>("stored"); // invalid: key missing
    QTest::addColumn<int>("expected"); // starting from 5
    QTest::newRow("auto") << QVariant("auto") << 0;
    QTest::newRow("seven") << QVariant("7") << 7;
    QTest::newRow("word") << QVariant("seven") << 5;
    QTest::newRow("too many") << QVariant("50") << 32;
    QTest::newRow("negative") << QVariant("-3") << 0;
    QTest::newRow("Auto capital") << QVariant("Auto") << 5;
    QTest::newRow("missing") << QVariant() << 5;
}

void TestAsciiReader::settings()
{
    QFETCH(QVariant, stored);
    QFETCH(int, expected);
    SequentialDevice device;
    ChannelManager channels(1, 4);
    DataRecorder recorder;
    AsciiReader reader(&device, &channels, &recorder);
    // Starts from a value no row stores, so a result of 5 can only mean that the setting was
    // ignored.
    channelBox(reader)->setValue(5);

    QSettings settings(m_dir->filePath("s.ini"), QSettings::IniFormat);
    settings.beginGroup("DataFormat_ASCII");
    if (stored.isValid())
        settings.setValue("numOfChannels", stored);
    settings.endGroup();
    reader.loadSettings(&settings);
    QCOMPARE(channelBox(reader)->value(), expected);

    // What is saved reads back the same.
    QSettings saved(m_dir->filePath("t.ini"), QSettings::IniFormat);
    reader.saveSettings(&saved);
    QCOMPARE(saved.value("DataFormat_ASCII/numOfChannels").toString(),
            expected == 0 ? QString("auto") : QString::number(expected));
    // Moves the box away from the expected value first; otherwise the second load could do nothing
    // and still pass.
    channelBox(reader)->setValue(9);
    reader.loadSettings(&saved);
    QCOMPARE(channelBox(reader)->value(), expected);
}

void TestAsciiReader::notNumberKeepsChannels_data()
{
    // The rows come from a shared helper, which must name its column "stored" for the fetch in the
    // test to work.
    addNotNumberRows();
}

void TestAsciiReader::notNumberKeepsChannels()
{
    QFETCH(QVariant, stored);

    SequentialDevice device;
    ChannelManager channels(1, 4);
    DataRecorder recorder;
    AsciiReader reader(&device, &channels, &recorder);
    channelBox(reader)->setValue(5);
    QSettings settings(m_dir->filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("DataFormat_ASCII/numOfChannels", stored);
    reader.loadSettings(&settings);
    QCOMPARE(channelBox(reader)->value(), 5);
}

// Covers signs, incomplete exponents, special values in several spellings, overflow, underflow and
// long digit strings. The expected results aren't listed: the test asks the framework for them.
void TestAsciiReader::toDoubleMatchesFramework_data()
{
    QTest::addColumn<QByteArray>("field");
    for (const char *text : { "0", "-0", "7", "007", "-12.5", "1e3", "1E+05", "2.5e-3", "1.", ".5",
                 "-.5", "+4", " 3 ", "\t3", "1e", "1e+", "--1", "1..2", "nan", "inf", "-inf",
                 "+inf", "NaN", "-nan", "INF", "Infinity", "nan(123)", "1e999", "-1e999", "1e-400",
                 "4.9e-324", "2.2250738585072014e-308", "0x10", "1,5", "12abc", "", " ",
                 "0.1000000000000000055511151231257827021181583404541015625",
                 "179769313486231570000000000000000000000000000000000000000000000000000000000000000"
                 "000"
                 "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 "00"
                 "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 "00"
                 "000000000000000000000000000000000000000000000000000000000000000000000000000000000"
                 "00" }) {
        QTest::newRow(text) << QByteArray(text);
    }
}

void TestAsciiReader::toDoubleMatchesFramework()
{
    QFETCH(QByteArray, field);
    bool expectedOk = false;
    const double expected = field.toDouble(&expectedOk);
    // Starts as the opposite of the expected answer, so a parser that forgets to set the flag
    // fails.
    bool ok = !expectedOk;
    const double value = AsciiReader::toDouble(field.constData(), field.size(), &ok);
    QCOMPARE(ok, expectedOk);
    // Compared apart from the value because 0 and -0 are equal as numbers, so "-0" read as 0 would
    // otherwise pass.
    QCOMPARE(std::signbit(value), std::signbit(expected));
    // A NaN is equal to nothing, itself included, so it is checked by kind.
    if (std::isnan(expected))
        QVERIFY(std::isnan(value));
    else
        QCOMPARE(value, expected);
}

// Short decimals take a fast path of their own: to the bit what the framework gives.
void TestAsciiReader::shortDecimalsExact()
{
    // The fixed seed makes each run use the same numbers, so a failure can be repeated. The listed
    // fields are edge cases: 9007199254740993, for example, is 2^53 + 1, which no double can hold
    // exactly.
    QRandomGenerator random(5);
    QList<QByteArray> fields{ "999999999999999", "-0.000000000000001", "0.1", "-0.3",
        "9007199254740993", "1234567890.12345", "0000000000000001.5", "100000000000000.0" };
    for (int i = 0; i < 200000; i++) {
        const int digits = 1 + random.bounded(17);
        QByteArray field = random.bounded(2) ? "-" : "";
        for (int d = 0; d < digits; d++)
            field += char('0' + random.bounded(10));
        // Counts the digits after the point. With digits "123" and point 2 the field becomes
        // "1.23"; 0 and the full digit count leave it a whole number. Counting from the end keeps
        // a leading minus out of the sum.
        const int point = random.bounded(digits + 1);
        if (point > 0 && point < digits)
            field.insert(field.size() - point, '.');
        fields << field;
    }
    for (const QByteArray &field : qAsConst(fields)) {
        bool expectedOk = false;
        const double expected = field.toDouble(&expectedOk);
        bool ok = false;
        const double value = AsciiReader::toDouble(field.constData(), field.size(), &ok);
        // Compares the bytes because QCOMPARE allows doubles a small relative difference, which
        // would hide an error in the last bit.
        if (ok != expectedOk || std::memcmp(&value, &expected, sizeof value) != 0)
            QFAIL(qPrintable(QStringLiteral("%1 read as %2")
                                     .arg(QString::fromLatin1(field))
                                     .arg(value, 0, 'g', 17)));
    }
}

// Runs the reader on a real serial port object, where the system decides how the bytes are split.
// Arrival takes time, so the checks first wait in the event loop.
void TestAsciiReader::overPseudoTerminal()
{
    PtyPair pty;
    QSerialPort port;
    OPEN_PTY_PORT(pty, port);

    Rig rig(m_dir->filePath("r.txt"), &port, 0);
    QSignalSpy added(&rig.channels, &ChannelManager::dataAdded);
    QVERIFY(pty.write("partial\n1,2.5\r\n-3,4\r\n"));
    QTRY_COMPARE(rig.channels.numOfChannels(), 2u);
    const FrameBuffer *first = rig.channels.channelBuffer(0);
    const FrameBuffer *second = rig.channels.channelBuffer(1);
    // The count changes before the data is added, so reaching two channels is not enough; this
    // waits for the last line's own value.
    QTRY_COMPARE(second->sample(63), 4.0);
    QCOMPARE(first->sample(62), 1.0);
    QCOMPARE(first->sample(63), -3.0);
    QCOMPARE(second->sample(62), 2.5);
    QCOMPARE(second->sample(63), 4.0);

    // Many lines across several arrivals, each decoded once.
    QByteArray many;
    // Begins with the two lines already recorded, since the record file holds the whole session.
    QString expected = "1,2.5\n-3,4\n";
    for (int i = 0; i < 5000; ++i) {
        many += QByteArray::number(i) + "," + QByteArray::number(-i) + "\n";
        expected += QString("%1,%2\n").arg(i).arg(-i);
    }
    QVERIFY(pty.write(many));
    // 4999 is the last number sent, so once it is the newest sample every earlier line has been
    // decoded too.
    QTRY_COMPARE(first->sample(63), 4999.0);
    QCOMPARE(second->sample(63), -4999.0);
    QCOMPARE(rig.record(), expected);
}

// Creates the application object that the reader's settings widget and the event loop need.
QTEST_MAIN(TestAsciiReader)
#include "tst_asciireader.moc"
