/*
 * Translates sample formats and byte orders to and from their settings strings, and picks the byte
 * size and the decoder for a format. One table serves both directions of the format names, so what
 * is written can be read back. The size and the decoder come from two switches that must agree: a
 * decoder advances by sizeof(T) per sample, which is what sampleSize() has to report.
 */
#include "numberformat.h"

const QMap<NumberFormat, QString> mapping({ { NumberFormat_uint8, QStringLiteral("uint8") },
        { NumberFormat_uint16, QStringLiteral("uint16") },
        { NumberFormat_uint32, QStringLiteral("uint32") },
        { NumberFormat_int8, QStringLiteral("int8") },
        { NumberFormat_int16, QStringLiteral("int16") },
        { NumberFormat_int32, QStringLiteral("int32") },
        { NumberFormat_float, QStringLiteral("float") } });

QString numberFormatToStr(NumberFormat numberFormat)
{
    return mapping.value(numberFormat);
}

NumberFormat strToNumberFormat(QString numberFormatStr)
{
    // A case-sensitive search through the table's values: "int16" is found, "Int16" gives
    // NumberFormat_INVALID.
    return mapping.key(numberFormatStr, NumberFormat_INVALID);
}

namespace {
const char LittleEndianStr[] = "little";
const char BigEndianStr[] = "big";
} // namespace

QString endiannessToStr(Endianness endianness)
{
    return QString::fromLatin1(endianness == LittleEndian ? LittleEndianStr : BigEndianStr);
}

std::optional<Endianness> strToEndianness(const QString &endiannessStr)
{
    if (endiannessStr == QLatin1String(LittleEndianStr))
        return LittleEndian;
    if (endiannessStr == QLatin1String(BigEndianStr))
        return BigEndian;
    return std::nullopt;
}

int sampleSize(NumberFormat numberFormat)
{
    switch (numberFormat) {
    case NumberFormat_uint8:
    case NumberFormat_int8:
        return 1;
    case NumberFormat_uint16:
    case NumberFormat_int16:
        return 2;
    case NumberFormat_uint32:
    case NumberFormat_int32:
    case NumberFormat_float:
        return 4;
    case NumberFormat_INVALID:
        break;
    }
    // Reached by NumberFormat_INVALID, so check the result before dividing by it.
    return 0;
}

BlockDecoder blockDecoder(NumberFormat numberFormat)
{
    switch (numberFormat) {
    case NumberFormat_uint8:
        return &decodeBlock<quint8>;
    case NumberFormat_uint16:
        return &decodeBlock<quint16>;
    case NumberFormat_uint32:
        return &decodeBlock<quint32>;
    case NumberFormat_int8:
        return &decodeBlock<qint8>;
    case NumberFormat_int16:
        return &decodeBlock<qint16>;
    case NumberFormat_int32:
        return &decodeBlock<qint32>;
    case NumberFormat_float:
        return &decodeBlock<float>;
    case NumberFormat_INVALID:
        break;
    }
    // Callers must test for null before calling through the pointer.
    return nullptr;
}
