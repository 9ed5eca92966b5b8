/*
 * Feeds chosen bytes to a BinaryStreamReader and checks what comes out, down to the last byte.
 * Most tests build a Rig on a SequentialDevice, set the layout through the reader's own widgets
 * with configure(), then feed the device. The outcome is read in three places: the text of the
 * record file, the dataAdded signals of the channel manager, and the bytes still waiting in the
 * device, which show whether the reader took whole packages only. A package is one sample for each
 * channel. The last test repeats the exercise on a real serial port over a pseudo-terminal.
 */
#include "binarystreamreader.h"
#include "channelmanager.h"
#include "datarecorder.h"
#include "endiannessbox.h"
#include "framebuffer.h"
#include "numberformatbox.h"
#include "ptypair.h"
#include "readerrig.h"
#include "sequentialdevice.h"
#include "storednumberrows.h"

#include <QPushButton>
#include <QSerialPort>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// addColumn and QFETCH carry values by meta-type, so both enums are declared to it. The macro
// specializes a Qt template and has to stand at global scope, outside the namespace below.
Q_DECLARE_METATYPE(NumberFormat)
Q_DECLARE_METATYPE(Endianness)

namespace {

// The name has to equal the widget's objectName and T its class or a base of it. findChild returns
// null when nothing matches, and the callers use the result directly.
template <typename T>
T *child(BinaryStreamReader &reader, const char *name)
{
    return reader.settingsWidget()->findChild<T *>(QString::fromLatin1(name));
}

// The layout is set as a user would set it, one widget after another, so the reader passes through
// mixed layouts on the way. Call it before feeding bytes, or they may be decoded with a half-set
// layout.
void configure(
        BinaryStreamReader &reader, unsigned numOfChannels, NumberFormat format, Endianness order)
{
    child<QSpinBox>(reader, "spNumOfChannels")->setValue(int(numOfChannels));
    child<NumberFormatBox>(reader, "nfBox")->setSelection(format);
    child<EndiannessBox>(reader, "endiBox")->setSelection(order);
}

// A binary stream reader of 16 samples a channel; every block also goes to a record file.
struct Rig : ReaderRig<BinaryStreamReader>
{
    Rig(const QString &recordFile, QIODevice *device) : ReaderRig(device, 16)
    {
        // Recording starts before the reader is enabled, so the first block decoded is already in
        // the record. The device has to outlive the rig; the tests declare it first for that
        // reason.
        startRecording(recordFile);
        reader.enable(true);
    }
};

} // namespace

// QtTest runs the private slots as tests, except init(), which it calls before each of them and
// again before each data row. A slot ending in _data fills the table for the slot of the same name
// without that ending.
class TestBinaryStreamReader : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void decode_data();
    void decode();
    void sampleValues_data();
    void sampleValues();
    void partialPackageWaits();
    void skip_data();
    void skip();
    void skipRequestedTwiceSkipsOnce();
    void pauseDiscardsWholePackages();
    void newLayoutAppliesToBufferedBytes();
    void disableStopsReading();
    void settings_data();
    void settings();
    void settingsRoundTrip();
    void notNumberKeepsChannels_data();
    void notNumberKeepsChannels();
    void overPseudoTerminal();

private:
    // Held by pointer so that init() can replace it. Destroying a QTemporaryDir removes its
    // folder, so the names r.txt and s.ini can be reused from test to test without finding old
    // content.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestBinaryStreamReader::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestBinaryStreamReader::decode_data()
{
    QTest::addColumn<unsigned>("numOfChannels");
    QTest::addColumn<NumberFormat>("format");
    QTest::addColumn<Endianness>("order");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("record");
    // Bytes that remain in the device because they do not fill a package.
    QTest::addColumn<qint64>("left");

    // Six packages of one byte; ff and fe must come out as 255 and 254, not as -1 and -2.
    QTest::newRow("1 channel uint8")
            << 1u << NumberFormat_uint8 << LittleEndian << QByteArray::fromHex("00010203fffe")
            << "0\n1\n2\n3\n255\n254\n"
            << qint64(0);
    // A package takes 3 * 2 = 6 bytes, so 13 bytes make two packages and leave one. With the low
    // byte first, 0080 is 0x8000, which is -32768 as int16. fromHex skips the spaces.
    QTest::newRow("3 channels int16, one byte left")
            << 3u << NumberFormat_int16 << LittleEndian
            << QByteArray::fromHex("0100 0200 0300 ffff feff 0080 07") << "1,2,3\n-1,-2,-32768\n"
            << qint64(1);
    // The same kind of numbers with the high byte first: 8000 is -32768 and 7fff is 32767.
    QTest::newRow("2 channels int16 big endian")
            << 2u << NumberFormat_int16 << BigEndian << QByteArray::fromHex("0001 8000 7fff ffff")
            << "1,-32768\n32767,-1\n"
            << qint64(0);
    // c0200000 has the sign bit set, exponent 2^1 and fraction 1.25, hence -2.5; 3e000000 is 2^-3
    // = 0.125. Both are exact in binary, so their text is short.
    QTest::newRow("2 channels float big endian")
            << 2u << NumberFormat_float << BigEndian
            << QByteArray::fromHex("3f800000 c0200000 00000000 3e000000") << "1,-2.5\n0,0.125\n"
            << qint64(0);
    // 19 bytes hold two packages of 8 and leave 3. As signed bytes, ff is -1, 80 is -128 and 7f is
    // 127.
    QTest::newRow("8 channels int8, three bytes left")
            << 8u << NumberFormat_int8 << LittleEndian
            << QByteArray::fromHex("00 01 02 03 04 05 06 ff 80 7f 00 00 00 00 00 01 aa bb cc")
            << "0,1,2,3,4,5,6,-1\n-128,127,0,0,0,0,0,1\n"
            << qint64(3);
}

void TestBinaryStreamReader::decode()
{
    QFETCH(unsigned, numOfChannels);
    QFETCH(NumberFormat, format);
    QFETCH(Endianness, order);
    QFETCH(QByteArray, input);
    QFETCH(QString, record);
    QFETCH(qint64, left);

    // Every package must be decoded exactly once, however the bytes arrive.
    for (const bool byteByByte : { false, true }) {
        SequentialDevice device;
        // Each pass gets its own record file and a fresh reader, so nothing buffered in one pass
        // can help the other.
        Rig rig(m_dir->filePath(byteByByte ? "b.txt" : "w.txt"), &device);
        configure(rig.reader, numOfChannels, format, order);
        // Attached after configure(), so only blocks made from the input are counted.
        QSignalSpy added(&rig.channels, &ChannelManager::dataAdded);
        if (byteByByte)
            device.feedByteByByte(input);
        else
            device.feed(input);
        QCOMPARE(rig.record(), record);
        // Leftover bytes have to stay in the device, not in the reader; a later change of layout
        // or a skip can then still act on them.
        QCOMPARE(device.bytesAvailable(), left);
        // One block per arrival that completes something.
        if (!byteByByte)
            QCOMPARE(added.size(), 1);
    }
}

void TestBinaryStreamReader::sampleValues_data()
{
    QTest::addColumn<NumberFormat>("format");
    QTest::addColumn<Endianness>("order");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<double>("value");

    // Byte order means nothing for one-byte formats. The same ff is -1 as int8 and 255 as uint8.
    QTest::newRow("int8 ff") << NumberFormat_int8 << BigEndian << QByteArray::fromHex("ff") << -1.0;
    QTest::newRow("uint8 ff") << NumberFormat_uint8 << BigEndian << QByteArray::fromHex("ff")
                              << 255.0;
    // This row and the next give the same number from mirrored bytes; the uint16 row after them
    // reads 8000 as +32768.
    QTest::newRow("int16 BE") << NumberFormat_int16 << BigEndian << QByteArray::fromHex("8000")
                              << -32768.0;
    QTest::newRow("int16 LE") << NumberFormat_int16 << LittleEndian << QByteArray::fromHex("0080")
                              << -32768.0;
    QTest::newRow("uint16 BE") << NumberFormat_uint16 << BigEndian << QByteArray::fromHex("8000")
                               << 32768.0;
    // 2^32 - 1 fits a double exactly. Going through a signed 32-bit integer would turn it into -1.
    QTest::newRow("uint32 max") << NumberFormat_uint32 << LittleEndian
                                << QByteArray::fromHex("ffffffff") << 4294967295.0;
    QTest::newRow("int32 -1") << NumberFormat_int32 << BigEndian << QByteArray::fromHex("ffffffff")
                              << -1.0;
    // Four different bytes show up a wrong swap: 78 56 34 12 reversed is 0x12345678, or 305419896.
    QTest::newRow("int32 LE") << NumberFormat_int32 << LittleEndian
                              << QByteArray::fromHex("78563412") << double(0x12345678);
    QTest::newRow("float BE") << NumberFormat_float << BigEndian << QByteArray::fromHex("3f800000")
                              << 1.0;
    QTest::newRow("float LE") << NumberFormat_float << LittleEndian
                              << QByteArray::fromHex("0000803f") << 1.0;
    // Sign bit set, exponent all ones and fraction zero is minus infinity, which has to pass
    // through unchanged.
    QTest::newRow("float infinity")
            << NumberFormat_float << BigEndian << QByteArray::fromHex("ff800000")
            << -std::numeric_limits<double>::infinity();
}

void TestBinaryStreamReader::sampleValues()
{
    QFETCH(NumberFormat, format);
    QFETCH(Endianness, order);
    QFETCH(QByteArray, bytes);
    QFETCH(double, value);
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    configure(rig.reader, 1, format, order);
    // With one channel, the bytes of each row are exactly one package, so a single feed produces
    // the sample.
    device.feed(bytes);
    QCOMPARE(rig.newest(0, 1).at(0), value);
}

void TestBinaryStreamReader::partialPackageWaits()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    configure(rig.reader, 3, NumberFormat_int16, LittleEndian);
    QSignalSpy added(&rig.channels, &ChannelManager::dataAdded);
    // Five bytes of a six-byte package: no block may appear and the bytes have to stay where they
    // are.
    device.feed(QByteArray::fromHex("0100020003"));
    QCOMPARE(added.size(), 0);
    QCOMPARE(device.bytesAvailable(), qint64(5));
    // Now 7 bytes wait. The first six, 01 00 02 00 03 00, give 1, 2, 3, and the 04 stays for the
    // next package.
    device.feed(QByteArray::fromHex("0004"));
    QCOMPARE(added.size(), 1);
    QCOMPARE(device.bytesAvailable(), qint64(1));
    QCOMPARE(rig.record(), QString("1,2,3\n"));
}

void TestBinaryStreamReader::skip_data()
{
    QTest::addColumn<unsigned>("numOfChannels");
    QTest::addColumn<NumberFormat>("format");
    QTest::addColumn<bool>("skipByte");
    QTest::addColumn<bool>("skipSample");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("record");
    QTest::addColumn<qint64>("left");

    // Without the leading ff the other six bytes line up as one package of three int16 values.
    QTest::newRow("byte") << 3u << NumberFormat_int16 << true << false
                          << QByteArray::fromHex("ff 0100 0200 0300") << "1,2,3\n"
                          << qint64(0);
    // A sample is one channel's number, here 2 bytes, not a package of 4. After ffff come 1 and 2,
    // then three bytes that are too few for another package.
    QTest::newRow("sample") << 2u << NumberFormat_uint16 << false << true
                            << QByteArray::fromHex("ffff 0100 0200 aabbcc") << "1,2\n"
                            << qint64(3);
    // Both requests together drop 1 + 2 = 3 bytes, which leaves 05 00.
    QTest::newRow("byte then sample") << 1u << NumberFormat_uint16 << true << true
                                      << QByteArray::fromHex("ff aaaa 0500") << "5\n"
                                      << qint64(0);
}

void TestBinaryStreamReader::skip()
{
    QFETCH(unsigned, numOfChannels);
    QFETCH(NumberFormat, format);
    QFETCH(bool, skipByte);
    QFETCH(bool, skipSample);
    QFETCH(QByteArray, input);
    QFETCH(QString, record);
    QFETCH(qint64, left);

    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    configure(rig.reader, numOfChannels, format, LittleEndian);
    // Requests made before any byte arrives wait for the data.
    device.feed(QByteArray());
    if (skipByte)
        child<QPushButton>(rig.reader, "pbSkipByte")->click();
    if (skipSample)
        child<QPushButton>(rig.reader, "pbSkipSample")->click();
    // An arrival without bytes must not use up the pending requests; they still have to act on the
    // input fed next.
    device.feed(QByteArray());
    QCOMPARE(device.bytesAvailable(), qint64(0));
    device.feed(input);
    QCOMPARE(device.bytesAvailable(), left);
    QCOMPARE(rig.record(), record);
}

void TestBinaryStreamReader::skipRequestedTwiceSkipsOnce()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    QPushButton *skipByte = child<QPushButton>(rig.reader, "pbSkipByte");
    skipByte->click();
    skipByte->click();
    device.feed(QByteArray::fromHex("010203"));
    // No configure() here: the reader starts with one uint8 channel. Two clicks drop only the 01;
    // counting the clicks would leave just 3.
    QCOMPARE(rig.record(), QString("2\n3\n"));
}

void TestBinaryStreamReader::pauseDiscardsWholePackages()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    configure(rig.reader, 2, NumberFormat_uint16, LittleEndian);
    QSignalSpy added(&rig.channels, &ChannelManager::dataAdded);
    rig.reader.pause(true);
    // Packages are 4 bytes, so of these 10 the paused reader discards 8 and leaves 2. Throwing
    // away all 10 would shift the channels after the pause.
    device.feed(QByteArray(10, '\1'));
    QCOMPARE(device.bytesAvailable(), qint64(2));
    QCOMPARE(added.size(), 0);
    rig.reader.pause(false);
    device.feed(QByteArray::fromHex("0200 0300"));
    // The two bytes kept from the pause, 01 01, are 257 and form a package with 02 00. The 03 00
    // then waits.
    QCOMPARE(rig.record(), QString("257,2\n"));
    QCOMPARE(device.bytesAvailable(), qint64(2));
}

void TestBinaryStreamReader::newLayoutAppliesToBufferedBytes()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    configure(rig.reader, 2, NumberFormat_uint8, LittleEndian);
    // append() only places the bytes in the device; they are decoded at the next feed(), after the
    // channel count has changed.
    device.append(QByteArray::fromHex("0102030405060708090a0b0c"));
    QSignalSpy counts(&rig.reader, &AbstractReader::numOfChannelsChanged);
    child<QSpinBox>(rig.reader, "spNumOfChannels")->setValue(3);
    QCOMPARE(counts.size(), 1);
    QCOMPARE(rig.reader.numOfChannels(), 3u);
    // An empty feed makes the reader look at what is already there. The 12 bytes are now 4
    // packages of 3, so channel 0 gets bytes 1, 4, 7, 10; with the old layout they would be 6
    // packages of 2.
    device.feed(QByteArray());
    QCOMPARE(rig.channels.numOfChannels(), 3u);
    QCOMPARE(rig.newest(0, 4), (QVector<double>{ 1, 4, 7, 10 }));
    QCOMPARE(rig.newest(2, 4), (QVector<double>{ 3, 6, 9, 12 }));
}

void TestBinaryStreamReader::disableStopsReading()
{
    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    rig.reader.enable(false);
    // A disabled reader leaves the bytes in the device, unlike a paused one, which takes and drops
    // whole packages.
    device.feed("ab");
    QCOMPARE(device.bytesAvailable(), qint64(2));
    rig.reader.enable(true);
    device.feed("c");
    // The bytes that came while disabled are decoded with the next arrival: 97, 98 and 99 are the
    // codes of a, b and c.
    QCOMPARE(rig.record(), QString("97\n98\n99\n"));
}

void TestBinaryStreamReader::settings_data()
{
    QTest::addColumn<QVariant>("channels"); // invalid: key missing
    QTest::addColumn<QVariant>("format");
    QTest::addColumn<QVariant>("order");
    QTest::addColumn<int>("expectedChannels"); // from 5, uint16, big endian
    QTest::addColumn<NumberFormat>("expectedFormat");
    QTest::addColumn<Endianness>("expectedOrder");
    // Number of numberFormatChanged signals during the load: 1 where the stored format differs
    // from uint16 and is accepted, otherwise 0.
    QTest::addColumn<int>("formatSignals");

    QTest::newRow("missing") << QVariant() << QVariant() << QVariant() << 5 << NumberFormat_uint16
                             << BigEndian << 0;
    QTest::newRow("valid") << QVariant(7) << QVariant("int16") << QVariant("little") << 7
                           << NumberFormat_int16 << LittleEndian << 1;
    // Format and order names are matched with their case, so Float and Little change nothing.
    QTest::newRow("not a number") << QVariant("abc") << QVariant("Float") << QVariant("Little") << 5
                                  << NumberFormat_uint16 << BigEndian << 0;
    // Counts out of range are clamped, not rejected: 100 becomes 32, and -5 in the next row
    // becomes 1. Numbers stored as text are accepted.
    QTest::newRow("too many") << QVariant("100") << QVariant("float") << QVariant("big") << 32
                              << NumberFormat_float << BigEndian << 1;
    // The leading space makes the format name unknown, so uint16 stays.
    QTest::newRow("negative") << QVariant("-5") << QVariant(" uint8") << QVariant("") << 1
                              << NumberFormat_uint16 << BigEndian << 0;
}

void TestBinaryStreamReader::settings()
{
    QFETCH(QVariant, channels);
    QFETCH(QVariant, format);
    QFETCH(QVariant, order);
    QFETCH(int, expectedChannels);
    QFETCH(NumberFormat, expectedFormat);
    QFETCH(Endianness, expectedOrder);
    QFETCH(int, formatSignals);

    SequentialDevice device;
    Rig rig(m_dir->filePath("r.txt"), &device);
    // These start values differ from the reader's initial 1 channel of uint8, so a value that was
    // kept can be told from one that was reset.
    configure(rig.reader, 5, NumberFormat_uint16, BigEndian);
    auto *settingsWidget = static_cast<BinaryStreamReaderSettings *>(rig.reader.settingsWidget());
    // Attached after configure(), whose own change to uint16 would otherwise be counted.
    QSignalSpy formatSpy(settingsWidget, &BinaryStreamReaderSettings::numberFormatChanged);

    QSettings settings(m_dir->filePath("s.ini"), QSettings::IniFormat);
    settings.beginGroup("DataFormat_Binary");
    if (channels.isValid())
        settings.setValue("numOfChannels", channels);
    if (format.isValid())
        settings.setValue("numberFormat", format);
    if (order.isValid())
        settings.setValue("endianness", order);
    // loadSettings() opens its group itself. Left open here, the group would be nested and none of
    // the keys found.
    settings.endGroup();
    rig.reader.loadSettings(&settings);

    QCOMPARE(settingsWidget->numOfChannels(), unsigned(expectedChannels));
    QCOMPARE(rig.reader.numOfChannels(), unsigned(expectedChannels));
    QCOMPARE(settingsWidget->numberFormat(), expectedFormat);
    QCOMPARE(settingsWidget->endianness(), expectedOrder);
    QCOMPARE(formatSpy.size(), formatSignals);
}

void TestBinaryStreamReader::settingsRoundTrip()
{
    SequentialDevice device;
    ChannelManager channels(1, 4);
    DataRecorder recorder;
    // A plain reader without a Rig: nothing is decoded or recorded, and the same objects can serve
    // the second reader below.
    BinaryStreamReader source(&device, &channels, &recorder);
    configure(source, 6, NumberFormat_int32, BigEndian);
    QSettings settings(m_dir->filePath("s.ini"), QSettings::IniFormat);
    source.saveSettings(&settings);
    // The stored names are checked on their own, since a wrong name used alike for saving and
    // loading would survive the round trip.
    QCOMPARE(settings.value("DataFormat_Binary/numOfChannels").toUInt(), 6u);
    QCOMPARE(settings.value("DataFormat_Binary/numberFormat").toString(), QString("int32"));
    QCOMPARE(settings.value("DataFormat_Binary/endianness").toString(), QString("big"));

    // The target is not configured, so the three values can only come from the settings.
    BinaryStreamReader target(&device, &channels, &recorder);
    target.loadSettings(&settings);
    auto *loaded = static_cast<BinaryStreamReaderSettings *>(target.settingsWidget());
    QCOMPARE(loaded->numOfChannels(), 6u);
    QCOMPARE(loaded->numberFormat(), NumberFormat_int32);
    QCOMPARE(loaded->endianness(), BigEndian);
}

void TestBinaryStreamReader::notNumberKeepsChannels_data()
{
    // Fills the column "stored", which the test fetches.
    addNotNumberRows();
}

void TestBinaryStreamReader::notNumberKeepsChannels()
{
    QFETCH(QVariant, stored);

    SequentialDevice device;
    ChannelManager channels(1, 4);
    DataRecorder recorder;
    BinaryStreamReader reader(&device, &channels, &recorder);
    configure(reader, 5, NumberFormat_uint16, BigEndian);
    QSignalSpy spy(&reader, &AbstractReader::numOfChannelsChanged);
    QSettings settings(m_dir->filePath("s.ini"), QSettings::IniFormat);
    settings.setValue("DataFormat_Binary/numOfChannels", stored);
    reader.loadSettings(&settings);
    QCOMPARE(reader.numOfChannels(), 5u);
    // A stored value that is not a number must not even announce the old count again.
    QVERIFY(spy.isEmpty());
}

void TestBinaryStreamReader::overPseudoTerminal()
{
    PtyPair pty;
    QSerialPort port;
    OPEN_PTY_PORT(pty, port);

    Rig rig(m_dir->filePath("r.txt"), &port);
    configure(rig.reader, 2, NumberFormat_int16, BigEndian);
    // Room for more than the 10000 packages, so no sample is pushed out before the checks.
    rig.channels.setNumOfSamples(20000);

    // Ten thousand packages, more than one arrival's worth, split at odd places.
    QByteArray data;
    QString expected;
    for (int i = 0; i < 10000; ++i) {
        // Both stay within qint16: a runs from -5000 to 4999 and b from 0 to 29997.
        const qint16 a = qint16(i - 5000), b = qint16(3 * i);
        // High byte first, for big endian. The cast to quint16 makes the shifted value
        // non-negative: -5000 is 0xec78 and is sent as ec 78.
        data.append(char(quint16(a) >> 8)).append(char(a & 0xff));
        data.append(char(quint16(b) >> 8)).append(char(b & 0xff));
        expected += QString("%1,%2\n").arg(a).arg(b);
    }
    // 4097 bytes are 1024 packages of 4 and one byte more, so the first write ends inside a
    // package.
    QVERIFY(pty.write(data.left(4097)));
    QVERIFY(pty.write(data.mid(4097)));
    // The last value of the last channel can only be there once the whole stream is decoded, so
    // the checks after it need no further wait.
    QTRY_COMPARE(rig.newest(1, 1).at(0), 3.0 * 9999);
    QCOMPARE(port.bytesAvailable(), qint64(0));
    QCOMPARE(rig.newest(0, 2), (QVector<double>{ 4998, 4999 }));
    QCOMPARE(rig.record(), expected);
}

// The .moc file is included because a class with Q_OBJECT in a .cpp file needs its generated code
// in the same translation unit.
QTEST_MAIN(TestBinaryStreamReader)
#include "tst_binarystreamreader.moc"
