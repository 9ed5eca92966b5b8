#pragma once

#include <QIODevice>
#include <QMap>
#include <QString>
#include <QtEndian>

#include <cstring>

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

/// Reads one sample of type T from `device` and decodes it. When `checksum` is given, every
/// byte read is added to it as a value 0 to 255, in the order received. A short read leaves
/// the missing bytes zero rather than whatever the stack held.
template <typename T>
inline double readSample(QIODevice *device, Endianness endianness, unsigned *checksum = nullptr)
{
    unsigned char bytes[sizeof(T)] = {};
    device->read(reinterpret_cast<char *>(bytes), sizeof(T));
    if (checksum) {
        for (unsigned char byte : bytes)
            *checksum += byte;
    }
    return decodeSample<T>(bytes, endianness);
}
