/*
 * Checks the conversions between sample formats or byte orders and their texts, the decoding of
 * raw bytes into doubles, and the two selection boxes built on these enums. Decoding goes through
 * the function that blockDecoder() returns for a format: decodeAs() uses it for a single sample,
 * and the block test for several packages and channels. Both kinds of text match exactly, and
 * unknown text gives an invalid format or an empty optional. The box tests rely on one signal for
 * each real change and none for a repeated selection.
 */
#include "endiannessbox.h"
#include "numberformat.h"
#include "numberformatbox.h"

#include <QRadioButton>
#include <QSignalSpy>
#include <QtTest>

#include <cmath>
#include <cstring>

// Needed for both enums to travel through QVariant, in the test data columns as well as in
// recorded signals.
Q_DECLARE_METATYPE(NumberFormat)
Q_DECLARE_METATYPE(Endianness)

class TestNumberFormat : public QObject
{
    Q_OBJECT

private slots:
    void stringsRoundTrip();
    void unknownStrings_data();
    void unknownStrings();
    void endiannessStrings_data();
    void endiannessStrings();
    void decode_data();
    void decode();
    void blockIsLaidOutByChannel();
    void floatSwapKeepsBits();
    void numberFormatBoxSignals();
    void endiannessBoxSignals();
};

void TestNumberFormat::stringsRoundTrip()
{
    // Both arrays are indexed by the enum value, so their order has to follow the enum. A new
    // format needs an entry in each, and the expected mapping size below has to grow with them.
    const char *names[] = { "uint8", "uint16", "uint32", "int8", "int16", "int32", "float" };
    const int sizes[] = { 1, 2, 4, 1, 2, 4, 4 };
    for (int i = 0; i <= NumberFormat_float; i++) {
        const NumberFormat format = NumberFormat(i);
        QCOMPARE(numberFormatToStr(format), QString::fromLatin1(names[i]));
        QCOMPARE(strToNumberFormat(numberFormatToStr(format)), format);
        QCOMPARE(sampleSize(format), sizes[i]);
    }
    QCOMPARE(mapping.size(), 7);
    // The invalid format has no name: its text is empty, and empty text in turn reads as invalid.
    QCOMPARE(numberFormatToStr(NumberFormat_INVALID), QString());
}

void TestNumberFormat::unknownStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("upper case") << "UINT8";
    QTest::newRow("leading space") << " uint8";
    QTest::newRow("double") << "double";
    QTest::newRow("empty") << "";
}

void TestNumberFormat::unknownStrings()
{
    QFETCH(QString, text);
    QCOMPARE(strToNumberFormat(text), NumberFormat_INVALID);
}

void TestNumberFormat::endiannessStrings_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("known");
    QTest::addColumn<Endianness>("endianness");
    QTest::newRow("little") << "little" << true << LittleEndian;
    QTest::newRow("big") << "big" << true << BigEndian;
    // For unknown texts the third column is only a filler: the test compares the byte order when
    // known is true.
    QTest::newRow("upper case") << "Little" << false << LittleEndian;
    QTest::newRow("trailing space") << "big " << false << LittleEndian;
    QTest::newRow("empty") << "" << false << LittleEndian;
}

void TestNumberFormat::endiannessStrings()
{
    QFETCH(QString, text);
    QFETCH(bool, known);
    QFETCH(Endianness, endianness);
    // The optional keeps "not recognised" apart from LittleEndian, which a plain enum result could
    // not do.
    const std::optional<Endianness> read = strToEndianness(text);
    QCOMPARE(read.has_value(), known);
    if (known) {
        QCOMPARE(*read, endianness);
        QCOMPARE(endiannessToStr(endianness), text);
    }
}

static double decodeAs(NumberFormat format, const QByteArray &bytes, Endianness endianness)
{
    // NaN matches none of the expected values, so a decoder that writes nothing fails the
    // comparison.
    double value = NAN;
    // The two ones are the number of packages and the number of channels, so exactly one double is
    // written.
    blockDecoder(format)(
            reinterpret_cast<const uchar *>(bytes.constData()), 1, 1, endianness, &value);
    return value;
}

void TestNumberFormat::decode_data()
{
    QTest::addColumn<NumberFormat>("format");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<Endianness>("endianness");
    QTest::addColumn<double>("value");

    // These byte patterns read the same in both directions, so either byte order must give the
    // same value. What differs is the sign: FF is -1 as int8 and 255 as uint8.
    for (Endianness e : { LittleEndian, BigEndian }) {
        const char *order = e == LittleEndian ? " little" : " big";
        QTest::newRow(QByteArray("int8 FF").append(order))
                << NumberFormat_int8 << QByteArray("\xFF") << e << -1.0;
        QTest::newRow(QByteArray("uint8 FF").append(order))
                << NumberFormat_uint8 << QByteArray("\xFF") << e << 255.0;
        QTest::newRow(QByteArray("uint32 max").append(order))
                << NumberFormat_uint32 << QByteArray("\xFF\xFF\xFF\xFF") << e << 4294967295.0;
        QTest::newRow(QByteArray("int32 -1").append(order))
                << NumberFormat_int32 << QByteArray("\xFF\xFF\xFF\xFF") << e << -1.0;
    }
    // The length is given because the literal contains a zero byte, at which QByteArray would
    // otherwise stop.
    QTest::newRow("int16 min big")
            << NumberFormat_int16 << QByteArray("\x80\x00", 2) << BigEndian << -32768.0;
    QTest::newRow("int16 min little")
            << NumberFormat_int16 << QByteArray("\x00\x80", 2) << LittleEndian << -32768.0;
    QTest::newRow("uint16 big") << NumberFormat_uint16 << QByteArray("\x80\x00", 2) << BigEndian
                                << 32768.0;
    QTest::newRow("uint16 little")
            << NumberFormat_uint16 << QByteArray("\x00\x80", 2) << LittleEndian << 32768.0;
    // 0x0102 is 258. Read in the wrong order it would be 0x0201, or 513.
    QTest::newRow("uint16 order matters")
            << NumberFormat_uint16 << QByteArray("\x01\x02", 2) << BigEndian << 258.0;
    QTest::newRow("int32 big") << NumberFormat_int32 << QByteArray("\x12\x34\x56\x78") << BigEndian
                               << double(0x12345678);
    QTest::newRow("int32 little") << NumberFormat_int32 << QByteArray("\x78\x56\x34\x12")
                                  << LittleEndian << double(0x12345678);
    // 3F800000 is the IEEE 754 single precision pattern of 1.0. The bytes have to be put in order
    // before they are taken as a float.
    QTest::newRow("float big") << NumberFormat_float << QByteArray("\x3F\x80\x00\x00", 4)
                               << BigEndian << 1.0;
    QTest::newRow("float little") << NumberFormat_float << QByteArray("\x00\x00\x80\x3F", 4)
                                  << LittleEndian << 1.0;
    QTest::newRow("float -inf") << NumberFormat_float << QByteArray("\xFF\x80\x00\x00", 4)
                                << BigEndian << -double(INFINITY);
}

void TestNumberFormat::decode()
{
    QFETCH(NumberFormat, format);
    QFETCH(QByteArray, bytes);
    QFETCH(Endianness, endianness);
    QFETCH(double, value);
    QCOMPARE(decodeAs(format, bytes, endianness), value);
}

void TestNumberFormat::blockIsLaidOutByChannel()
{
    // Three packages of two int16 channels, big endian, as they come down the line.
    const QByteArray bytes = QByteArray::fromHex("0001FFFF"
                                                 "00020080"
                                                 "0003FF01");
    // Room for packages times channels, 3 * 2 values, which the caller provides.
    double block[6] = {};
    blockDecoder(NumberFormat_int16)(
            reinterpret_cast<const uchar *>(bytes.constData()), 3, 2, BigEndian, block);
    // The input alternates between channels, but the output holds one channel after the other:
    // sample p of channel c lands at c * 3 + p. So 1, 2, 3 come first, then FFFF, 0080 and FF01 as
    // -1, 128 and -255.
    const double expected[6] = { 1, 2, 3, -1, 128, -255 };
    for (int i = 0; i < 6; i++)
        QCOMPARE(block[i], expected[i]);
    // The result for an invalid format is empty, so it has to be tested before being called.
    QVERIFY(!blockDecoder(NumberFormat_INVALID));
}

void TestNumberFormat::floatSwapKeepsBits()
{
    // Patterns that a floating point operation could alter on the way. Quieting the signalling
    // NaN, for example, would turn 7FA00001 into 7FE00001, and flushing subnormals would turn
    // 00000001 into 0.
    const quint32 patterns[] = { 0x3F800000u, 0x7FA00001u /* signalling NaN */, 0xFF800000u,
        0x00000001u };
    for (quint32 bits : patterns) {
        float value;
        // memcpy moves the bits unchanged, where a cast would convert the number.
        std::memcpy(&value, &bits, sizeof value);
        const float swapped = qbswap<float>(value);
        quint32 swappedBits;
        std::memcpy(&swappedBits, &swapped, sizeof swappedBits);
        // The swapped float must hold the same bits as the swapped integer: 3F800000 becomes
        // 0000803F. Swapping again has to restore the original.
        QCOMPARE(swappedBits, qbswap<quint32>(bits));
        const float back = qbswap<float>(swapped);
        quint32 backBits;
        std::memcpy(&backBits, &back, sizeof backBits);
        QCOMPARE(backBits, bits);
    }
}

void TestNumberFormat::numberFormatBoxSignals()
{
    NumberFormatBox box;
    QCOMPARE(box.currentSelection(), NumberFormat_uint8);
    QSignalSpy spy(&box, &NumberFormatBox::selectionChanged);

    // A click switches one button off and another on, yet only one signal may result, carrying the
    // new format.
    box.findChild<QRadioButton *>("rbInt16")->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).value<NumberFormat>(), NumberFormat_int16);
    QCOMPARE(box.currentSelection(), NumberFormat_int16);

    // Selecting the current format again is silent. takeFirst() emptied the spy above, so the
    // count starts from 0.
    box.setSelection(NumberFormat_int16);
    QCOMPARE(spy.count(), 0);

    // A change made by code is announced just like a click, and the matching button has to follow.
    box.setSelection(NumberFormat_float);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).value<NumberFormat>(), NumberFormat_float);
    QVERIFY(box.findChild<QRadioButton *>("rbFloat")->isChecked());
}

void TestNumberFormat::endiannessBoxSignals()
{
    EndiannessBox box;
    QCOMPARE(box.currentSelection(), LittleEndian);
    QSignalSpy spy(&box, &EndiannessBox::selectionChanged);

    box.findChild<QRadioButton *>("rbBigE")->click();
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).value<Endianness>(), BigEndian);

    // Again one signal, although both buttons of the pair change state.
    box.setSelection(LittleEndian);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.takeFirst().at(0).value<Endianness>(), LittleEndian);

    box.setSelection(LittleEndian);
    QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestNumberFormat)
#include "tst_numberformat.moc"
