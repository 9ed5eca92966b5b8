#pragma once

#include <QMap>
#include <QString>
#include <QtEndian>

#include <cstring>
#include <optional>

/// Sample type of the binary inputs. The values are also the ids of NumberFormatBox's buttons.
enum NumberFormat {
    NumberFormat_uint8,
    NumberFormat_uint16,
    NumberFormat_uint32,
    NumberFormat_int8,
    NumberFormat_int16,
    NumberFormat_int32,
    NumberFormat_float,
    NumberFormat_INVALID ///< an unknown settings string: keep the current choice
};

/// Byte order of multi-byte samples.
enum Endianness { LittleEndian, BigEndian };

/// Settings strings of the valid number formats.
extern const QMap<NumberFormat, QString> mapping;

/// The settings string of `numberFormat`, empty for a value without one.
QString numberFormatToStr(NumberFormat numberFormat);
/// The format whose settings string is exactly `numberFormatStr`, else NumberFormat_INVALID.
NumberFormat strToNumberFormat(QString numberFormatStr);
/// Bytes one sample of `numberFormat` occupies (0 for NumberFormat_INVALID).
int sampleSize(NumberFormat numberFormat);

/// The settings string of `endianness`: "little" or "big".
QString endiannessToStr(Endianness endianness);
/// The byte order whose settings string is exactly `endiannessStr`; none for any other text,
/// which keeps the current choice.
std::optional<Endianness> strToEndianness(const QString &endiannessStr);

// Qt's own float overload is not a specialisation of the template, so an explicit
// qbswap<float>() would otherwise pick the integer-only primary template. The bytes are copied
// one by one: going through a number could quieten a signalling NaN.
template <>
inline float qbswap<float>(float source)
{
    unsigned char in[sizeof(float)];
    unsigned char out[sizeof(float)];
    std::memcpy(in, &source, sizeof(float));
    for (size_t i = 0; i < sizeof(float); i++)
        out[i] = in[sizeof(float) - 1 - i];
    float result;
    std::memcpy(&result, out, sizeof(float));
    return result;
}

/// Decodes one sample of type T from its sizeof(T) bytes at `bytes`, in the given byte order,
/// independent of the host's own order.
template <typename T>
inline double decodeSample(const void *bytes, Endianness endianness)
{
    const T value =
            endianness == LittleEndian ? qFromLittleEndian<T>(bytes) : qFromBigEndian<T>(bytes);
    return double(value);
}

/// Decodes `packages` packages of `channels` samples of type T, stored one package after the
/// other with channel 0 first, into a sample block laid out channel by channel.
template <typename T>
void decodeBlock(const uchar *bytes, unsigned packages, unsigned channels, Endianness endianness,
        double *block)
{
    for (unsigned i = 0; i < packages; ++i) {
        for (unsigned c = 0; c < channels; ++c) {
            block[size_t(c) * packages + i] = decodeSample<T>(bytes, endianness);
            bytes += sizeof(T);
        }
    }
}

using BlockDecoder = void (*)(const uchar *bytes, unsigned packages, unsigned channels,
        Endianness endianness, double *block);

/// The block decoder of `numberFormat`; null for NumberFormat_INVALID.
BlockDecoder blockDecoder(NumberFormat numberFormat);
