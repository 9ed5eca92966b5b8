/*
 * Feeds hand-built byte streams to a framed reader and checks the sample blocks that reach the
 * channel manager, the warnings logged and the bytes left unread. Settings go in through a
 * temporary settings file or the reader's own widget, bytes through the rig's in-memory port, and
 * results come back through the block spy and newest(). The table-driven decoding and error tests
 * run each row twice, whole and byte by byte, so the parser must keep its place between arrivals.
 * Later tests cut a frame short by a close, a settings change or a pause. The last one repeats the
 * path over a pseudo-terminal, with recording on.
 */
#include "channelmanager.h"
#include "commandedit.h"
#include "datarecorder.h"
#include "framebuffer.h"
#include "framedreader.h"
#include "messagelog.h"
#include "ptypair.h"
#include "readerrig.h"
#include "sequentialdevice.h"
#include "settingnames.h"

#include <QLabel>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// A framed reader on the rig's in-memory port (or the given one) of 256 samples a channel,
// feeding a channel manager as the data format panel would (channel count changes included).
struct Rig : ReaderRig<FramedReader>
{
    // The port memory lives in the base class, which is not constructed yet, so only its address
    // may be used here.
    explicit Rig(QIODevice *port = nullptr) : ReaderRig(port ? port : &memory, 256)
    {
        reader.enable(true);
    }

    // Loads settings the way a settings file would.
    void configure(const QVariantMap &values)
    {
        // Declared before settings, so it is destroyed after it: the directory must outlive the
        // QSettings object that writes into it. Keys missing from values leave the reader's
        // current settings as they are, and invalidSettingsDiscardInput() relies on that in its
        // second call.
        QTemporaryDir dir;
        QSettings settings(dir.filePath("s.ini"), QSettings::IniFormat);
        settings.beginGroup(SettingGroup_CustomFrame);
        for (auto it = values.begin(); it != values.end(); ++it)
            settings.setValue(it.key(), it.value());
        settings.endGroup();
        reader.loadSettings(&settings);
    }

    QLabel *message() { return reader.settingsWidget()->findChild<QLabel *>("lMessage"); }

    // Initialised after the base class, so channels already exists when the spy connects. One
    // entry is one block, which may hold several frames.
    QSignalSpy blocks{ &channels, &ChannelManager::dataAdded };
};

// "1 2;3 4": samples per channel, channels separated by semicolons.
static QVector<QVector<double>> parseChannels(const QString &text)
{
    // The outer index is the channel: "1 2;3 4" gives {1, 2} and {3, 4}. An empty text still gives
    // one channel, with no samples, because split() returns one empty part.
    QVector<QVector<double>> result;
    for (const QString &channel : text.split(QLatin1Char(';'))) {
        QVector<double> samples;
        for (const QString &value : channel.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            samples << value.toDouble();
        result << samples;
    }
    return result;
}

class TestFramedReader : public QObject
{
    Q_OBJECT

private slots:
    void decode_data();
    void decode();
    void errors_data();
    void errors();
    void invalidSettingsDiscardInput();
    void invalidSyncWordShown();
    void closingThePortStartsANewSearch_data();
    void closingThePortStartsANewSearch();
    void settingsChangeRestartsSearch();
    void pausedDropsWholeFrames();
    void endToEndOverPty();
};

void TestFramedReader::decode_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("frames");
    QTest::addColumn<QString>("samples");

    // With no settings stored, the start bytes are AA BB, a size byte follows and each payload
    // byte is one sample of the only channel. Here the size is 3 and the samples are 1, 2 and 3.
    QTest::newRow("defaults") << QVariantMap() << QByteArray::fromHex("AABB03010203") << 1
                              << "1 2 3";
    // The size 6 counts payload bytes, so three channels get two samples each. Hex 10 11 12 is the
    // first package (16, 17, 18) and 13 14 15 the second, which gives channel one 16 and 19.
    QTest::newRow("three channels interleaved")
            << QVariantMap{ { SG_CustomFrame_NumOfChannels, 3 } }
            << QByteArray::fromHex("AABB06101112131415") << 1 << "16 19;17 20;18 21";
    // The checksum is the low byte of the payload sum, without the size byte: 1 + 2 + 3 = 06, and
    // FF + 02 = 0x101, sent as 01.
    QTest::newRow("checksum") << QVariantMap{ { SG_CustomFrame_Checksum, true } }
                              << QByteArray::fromHex("AABB0301020306AABB02FF0201") << 2
                              << "1 2 3 255 2";
    // A wrong byte is skipped without going back to the first start byte. After AA, the 01 is
    // passed over and BB still completes the start, so 01 07 makes a frame. In AA AA BB the second
    // AA is skipped the same way.
    QTest::newRow("start bytes between others")
            << QVariantMap() << QByteArray::fromHex("00BBAA01BB0107AAAABB0108") << 2 << "7 8";
    // A fixed size means no size byte: the 8 payload bytes follow BB directly. They are two
    // packages, (8000, 0001) and (FFFF, 0002), so channel one gets -32768 and -1.
    QTest::newRow("fixed size int16 big endian")
            << QVariantMap{ { SG_CustomFrame_NumOfChannels, 2 },
                   { SG_CustomFrame_NumberFormat, "int16" }, { SG_CustomFrame_Endianness, "big" },
                   { SG_CustomFrame_FixedSize, true }, { SG_CustomFrame_FrameSize, 8 } }
            << QByteArray::fromHex("AABB80000001FFFF0002") << 1 << "-32768 -1;1 2";
    QTest::newRow("float little endian") << QVariantMap{ { SG_CustomFrame_NumberFormat, "float" } }
                                         << QByteArray::fromHex("AABB040000803F") << 1 << "1";
    // Four times FF is 0x3FC, so the checksum byte is FC.
    QTest::newRow("uint32 with checksum")
            << QVariantMap{ { SG_CustomFrame_NumberFormat, "uint32" },
                   { SG_CustomFrame_Checksum, true } }
            << QByteArray::fromHex("AABB04FFFFFFFFFC") << 1 << "4294967295";
    // The sum runs over bytes, not over decoded samples: FF + 01 + 80 + 02 = 0x182, sent as 82.
    QTest::newRow("checksum of the raw bytes") << QVariantMap{ { SG_CustomFrame_NumOfChannels, 2 },
        { SG_CustomFrame_NumberFormat, "int16" }, { SG_CustomFrame_Endianness, "big" },
        { SG_CustomFrame_Checksum, true } } << QByteArray::fromHex("AABB04FF01800282")
                                               << 1 << "-255;-32766";
    QTest::newRow("int8 three start bytes")
            << QVariantMap{ { SG_CustomFrame_NumberFormat, "int8" },
                   { SG_CustomFrame_FrameStart, "010203" } }
            << QByteArray::fromHex("0102030280FF") << 1 << "-128 -1";
    // For two channels of one byte, sizes 0 and 3 are both refused, and the next AA BB must be
    // found straight after the refused size byte. Only the third frame, with size 2, gives
    // samples.
    QTest::newRow("bad sizes restart the search")
            << QVariantMap{ { SG_CustomFrame_NumOfChannels, 2 } }
            << QByteArray::fromHex("AABB00AABB03AABB020102") << 1 << "1;2";
    // Inside a payload the size decides, so AA BB there are plain samples, 170 and 187. The search
    // for start bytes resumes only after both are consumed.
    QTest::newRow("start sequence inside a payload")
            << QVariantMap() << QByteArray::fromHex("AABB02AABBAABB0105") << 2 << "170 187 5";
}

void TestFramedReader::decode()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QByteArray, input);
    QFETCH(int, frames);
    QFETCH(QString, samples);
    const QVector<QVector<double>> expected = parseChannels(samples);

    // Both feeds must give the same samples but not the same number of blocks: two frames make one
    // block when fed whole and two when fed byte by byte.
    for (bool byteByByte : { false, true }) {
        Rig rig;
        MessageLog log;
        rig.configure(settings);
        // The channel count must have reached the manager from loading alone, before a byte
        // arrives.
        QCOMPARE(rig.channels.numOfChannels(), unsigned(expected.size()));
        if (byteByByte)
            rig.memory.feedByteByByte(input);
        else
            rig.memory.feed(input);
        // The frames of one arrival go on as one block.
        QCOMPARE(rig.blocks.count(), byteByByte ? frames : qMin(frames, 1));
        for (int c = 0; c < expected.size(); c++)
            QCOMPARE(rig.newest(c, expected[c].size()), expected[c]);
        QCOMPARE(rig.memory.bytesAvailable(), 0);
    }
}

void TestFramedReader::errors_data()
{
    QTest::addColumn<QVariantMap>("settings");
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("frames");

    // The refused frame gives a warning and no block, while the one after it still counts: hence
    // one message and one frame.
    QTest::newRow("size 0") << QVariantMap() << QByteArray::fromHex("AABB00AABB0101")
                            << QStringList{ "Frame size is 0!" } << 1;
    // The escaped quotes are part of the logged text. Two channels of one byte need a multiple of
    // 2, and the size sent is 3.
    QTest::newRow("size not a multiple")
            << QVariantMap{ { SG_CustomFrame_NumOfChannels, 2 } } << QByteArray::fromHex("AABB03")
            << QStringList{ "\"Frame size is not multiple of 2 (#channels * sample size)!\"" } << 0;
    // The payload sums to 6 but 7 is sent, so the frame is dropped whole. The second frame, with
    // payload 01 and checksum 01, shows that the search goes on behind the bad checksum.
    QTest::newRow("wrong checksum")
            << QVariantMap{ { SG_CustomFrame_Checksum, true } }
            << QByteArray::fromHex("AABB0301020307AABB010101")
            << QStringList{ "Checksum failed! Received: 7 Calculated: 6" } << 1;
    // The first 00 arrives while AA is awaited and the second while BB is, so the positions named
    // are 1 and 2. The frame still completes with the sample 5.
    QTest::newRow("debug mode names the missed byte")
            << QVariantMap{ { SG_CustomFrame_DebugMode, true } }
            << QByteArray::fromHex("00AA00BB0105")
            << QStringList{ "Missed  1 th sync byte.", "Missed  2 th sync byte." } << 1;
}

void TestFramedReader::errors()
{
    QFETCH(QVariantMap, settings);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, messages);
    QFETCH(int, frames);

    for (bool byteByByte : { false, true }) {
        Rig rig;
        rig.configure(settings);
        // Created after configure(), so the list holds only what the input causes.
        MessageLog log;
        if (byteByByte)
            rig.memory.feedByteByByte(input);
        else
            rig.memory.feed(input);
        QCOMPARE(log.warnings(), messages);
        // The frames of one arrival go on as one block.
        QCOMPARE(rig.blocks.count(), byteByByte ? frames : qMin(frames, 1));
    }
}

void TestFramedReader::invalidSettingsDiscardInput()
{
    Rig rig;
    // Two channels of two bytes need a multiple of 4, and 5 is not one.
    rig.configure({ { SG_CustomFrame_NumOfChannels, 2 }, { SG_CustomFrame_NumberFormat, "uint16" },
            { SG_CustomFrame_FixedSize, true }, { SG_CustomFrame_FrameSize, 5 } });
    QCOMPARE(rig.message()->text(),
            QStringLiteral("Frame size must be multiple of 4 (#channels * sample size)!"));
    QCOMPARE(rig.message()->styleSheet(), QStringLiteral("color: red;"));

    // What arrives meanwhile is dropped, not kept for later.
    rig.memory.feed(QByteArray::fromHex("AABB0100020003000400"));
    QCOMPARE(rig.memory.bytesAvailable(), 0);
    QCOMPARE(rig.blocks.count(), 0);

    // Only the size is stored here. Two channels, uint16 and the fixed size mode stay from the
    // first call, and 4 bytes now make exactly one package.
    rig.configure({ { SG_CustomFrame_FrameSize, 4 } });
    QCOMPARE(rig.message()->text(), QStringLiteral("All is well!"));
    QCOMPARE(rig.message()->styleSheet(), QString());
    // An empty arrival gives the reader a chance to decode anything it had kept from the invalid
    // time. No block may come of it.
    rig.memory.feed(QByteArray());
    QCOMPARE(rig.blocks.count(), 0);

    // No size byte in fixed size mode: 05 00 and 06 00 are the two little endian samples.
    rig.memory.feed(QByteArray::fromHex("AABB05000600"));
    QCOMPARE(rig.blocks.count(), 1);
    QCOMPARE(rig.newest(0, 1), QVector<double>{ 5 });
    QCOMPARE(rig.newest(1, 1), QVector<double>{ 6 });
}

void TestFramedReader::invalidSyncWordShown()
{
    Rig rig;
    auto *edit = rig.reader.settingsWidget()->findChild<CommandEdit *>("leSyncWord");
    // With the text selected, the first key typed replaces the old start sequence instead of
    // adding to it.
    edit->selectAll();
    // Three digits leave half a byte open, which makes the whole word invalid rather than
    // shortening it to AA.
    QTest::keyClicks(edit, QStringLiteral("aab"));
    QCOMPARE(rig.message()->text(), QStringLiteral("Sync word is invalid!"));
    QCOMPARE(rig.message()->styleSheet(), QStringLiteral("color: red;"));
    rig.memory.feed(QByteArray::fromHex("AABC0101"));
    QCOMPARE(rig.memory.bytesAvailable(), 0);

    // The fourth digit completes AA BC. The frame fed before it, with sample 1, must not turn up
    // later, so exactly one block with sample 2 is expected.
    QTest::keyClick(edit, 'c');
    QCOMPARE(rig.message()->text(), QStringLiteral("All is well!"));
    rig.memory.feed(QByteArray::fromHex("AABC0102"));
    QCOMPARE(rig.blocks.count(), 1);
    QCOMPARE(rig.newest(0, 1), QVector<double>{ 2 });
}

void TestFramedReader::closingThePortStartsANewSearch_data()
{
    QTest::addColumn<bool>("disabledMeanwhile");
    QTest::newRow("enabled") << false;
    QTest::newRow("disabled while closed") << true;
}

void TestFramedReader::closingThePortStartsANewSearch()
{
    QFETCH(bool, disabledMeanwhile);
    Rig rig;
    // Start bytes, size 3 and the first of three payload bytes: the reader is left in the middle
    // of a frame.
    rig.memory.feed(QByteArray::fromHex("AABB0301"));
    // In this row the port closes and reopens while the reader is disabled, and the cut frame must
    // be forgotten all the same.
    if (disabledMeanwhile)
        rig.reader.enable(false);
    rig.memory.close();
    rig.memory.open(QIODevice::ReadOnly);
    if (disabledMeanwhile)
        rig.reader.enable(true);

    // Without a new search, 02 03 would complete the frame cut by the close.
    rig.memory.feed(QByteArray::fromHex("0203AABB0109"));
    QCOMPARE(rig.blocks.count(), 1);
    QCOMPARE(rig.newest(0, 1), QVector<double>{ 9 });
}

void TestFramedReader::settingsChangeRestartsSearch()
{
    Rig rig;
    QSignalSpy channelCounts(&rig.reader, &AbstractReader::numOfChannelsChanged);
    // Leaves a frame of size 3 with one byte in, so the settings change falls in the middle of it.
    rig.memory.feed(QByteArray::fromHex("AABB0301"));
    rig.configure({ { SG_CustomFrame_NumOfChannels, 2 } });
    QCOMPARE(channelCounts.count(), 1);
    QCOMPARE(channelCounts.at(0).at(0).toUInt(), 2u);
    QCOMPARE(rig.reader.numOfChannels(), 2u);

    // 02 03 would fill up the old frame if the search had not restarted. They are skipped instead,
    // and the new frame of size 2 holds one sample for each of the two channels, 4 and 5.
    rig.memory.feed(QByteArray::fromHex("0203AABB020405"));
    QCOMPARE(rig.blocks.count(), 1);
    QCOMPARE(rig.newest(0, 1), QVector<double>{ 4 });
    QCOMPARE(rig.newest(1, 1), QVector<double>{ 5 });
}

void TestFramedReader::pausedDropsWholeFrames()
{
    Rig rig;
    rig.configure({ { SG_CustomFrame_Checksum, true } });
    MessageLog log;
    rig.reader.pause(true);
    // Both checksums are wrong on purpose: the payloads sum to 3 and 1, but 0F is sent. No warning
    // may come, so a paused reader consumes the frames without reporting their checksums.
    rig.memory.feed(QByteArray::fromHex("AABB0201020FAABB01010F"));
    QCOMPARE(rig.blocks.count(), 0);
    QCOMPARE(log.warnings(), QStringList());
    QCOMPARE(rig.memory.bytesAvailable(), 0);

    rig.reader.pause(false);
    // A correct frame right after the pause must decode at once, which shows that no part of the
    // dropped frames is still being waited for.
    rig.memory.feed(QByteArray::fromHex("AABB010808"));
    QCOMPARE(rig.blocks.count(), 1);
    QCOMPARE(rig.newest(0, 1), QVector<double>{ 8 });
}

// Builds one frame for two big endian int16 channels, with size byte and checksum. int16Frame(1,
// 2) gives AA BB 04 00 01 00 02 03.
static QByteArray int16Frame(qint16 a, qint16 b)
{
    QByteArray payload;
    for (qint16 v : { a, b }) {
        // The cast to quint16 comes before the shift, so a negative value is split by its bits: -2
        // is FFFE and gives FF, then FE.
        payload.append(char(quint16(v) >> 8));
        payload.append(char(quint16(v) & 0xFF));
    }
    unsigned sum = 0;
    // char may be signed, and then FF would count as -1. The cast adds it as 255.
    for (char c : payload)
        sum += quint8(c);
    return QByteArray::fromHex("AABB04") + payload + char(sum & 0xFF);
}

void TestFramedReader::endToEndOverPty()
{
    PtyPair pty;
    QSerialPort port;
    OPEN_PTY_PORT(pty, port);

    Rig rig(&port);
    rig.configure({ { SG_CustomFrame_NumOfChannels, 2 }, { SG_CustomFrame_NumberFormat, "int16" },
            { SG_CustomFrame_Endianness, "big" }, { SG_CustomFrame_Checksum, true } });
    QTemporaryDir dir;
    const QString recordFile = dir.filePath("record.csv");
    QVERIFY(rig.recorder.startRecording(recordFile, ",", rig.channels.channelNames()));
    // Raised only once the recorder has its file open, and lowered again below before
    // stopRecording().
    rig.reader.recording = true;

    // Must stay within the rig's 256 samples a channel, or newest() could not return all of them.
    // The values also have to fit qint16: the largest here is 199 * 100 = 19900.
    const int frames = 200;
    QByteArray stream;
    for (int i = 0; i < frames; i++) {
        // Noise goes before frames 0, 7, 14 and so on. It contains neither AA nor BB, so the
        // reader has to skip it between frames without losing one.
        if (i % 7 == 0)
            stream.append("\x01\x02 noise ");
        stream += int16Frame(qint16(i * 100), qint16(-i));
    }
    QVector<double> first, second;
    QStringList lines{ "Channel 1,Channel 2" };
    for (int i = 0; i < frames; i++) {
        first << i * 100;
        second << -i;
        lines << QStringLiteral("%1,%2").arg(i * 100).arg(-i);
    }
    QVERIFY(pty.write(stream));
    // The port may deliver the stream in pieces of any size, so the test polls until the last 200
    // samples match instead of counting blocks.
    QTRY_COMPARE_WITH_TIMEOUT(rig.newest(1, frames), second, 10000);
    QCOMPARE(rig.newest(0, frames), first);
    rig.reader.recording = false;
    rig.recorder.stopRecording();
    QFile file(recordFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromLatin1(file.readAll()), lines.join('\n') + '\n');

    // Half a frame, then the port closes: the rest after reopening is not joined to it.
    const QByteArray cut = int16Frame(1, 2);
    QSignalSpy arrived(&port, &QIODevice::readyRead); // notified after the reader
    // Sends AA BB 04 00 and keeps back 01 00 02 03. Joined together, they would pass the checksum
    // as the frame (1, 2), so only a new search keeps that frame out.
    QVERIFY(pty.write(cut.left(4)));
    QTRY_VERIFY_WITH_TIMEOUT(arrived.count() > 0, 5000);
    QCOMPARE(port.bytesAvailable(), 0);
    port.close();
    QVERIFY(port.open(QIODevice::ReadWrite));
    QVERIFY(pty.write(cut.mid(4) + int16Frame(3, 4)));
    QTRY_COMPARE_WITH_TIMEOUT(rig.newest(0, 1), QVector<double>{ 3 }, 5000);
    // Nothing more arrives: the rest of the cut frame made no frame of its own.
    QTest::qWait(50); // nothing may follow: a fixed wait
    // Two samples a channel are compared to show that exactly one frame was added: 19900 and -199
    // are the last of the long stream, directly followed by 3 and 4.
    QCOMPARE(rig.newest(0, 2), (QVector<double>{ (frames - 1) * 100, 3 }));
    QCOMPARE(rig.newest(1, 2), (QVector<double>{ 1.0 - frames, 4 }));
}

QTEST_MAIN(TestFramedReader)
#include "tst_framedreader.moc"
