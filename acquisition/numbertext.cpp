#include "numbertext.h"

#include <QtGlobal>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

/// The significant digits of a finite, non-zero magnitude and its decimal exponent:
/// digits[0].digits[1..] times ten to the exponent.
struct ShortestDigits
{
    char digits[20];
    int numDigits = 0;
    int exponent = 0;
};

ShortestDigits shortestDigits(double magnitude)
{
    // The shortest round trip, in the form d[.ddd]e(+|-)xx.
    char sci[maxNumberLength];
    const char *end =
            std::to_chars(sci, sci + sizeof sci, magnitude, std::chars_format::scientific).ptr;
    const char *e = static_cast<const char *>(std::memchr(sci, 'e', size_t(end - sci)));

    ShortestDigits result;
    for (const char *p = sci; p < e; p++) {
        if (*p != '.')
            result.digits[result.numDigits++] = *p;
    }
    std::from_chars(e + 2, end, result.exponent);
    if (e[1] == '-')
        result.exponent = -result.exponent;
    return result;
}

char *writeSpecial(double value, char *out)
{
    if (std::isnan(value))
        return std::copy_n("nan", 3, out);
    return value < 0 ? std::copy_n("-inf", 4, out) : std::copy_n("inf", 3, out);
}

/// 1e+06, 1.5e-05: at least two exponent digits, with their sign.
char *writeExponentForm(const ShortestDigits &d, char *out)
{
    *out++ = d.digits[0];
    if (d.numDigits > 1) {
        *out++ = '.';
        out = std::copy(d.digits + 1, d.digits + d.numDigits, out);
    }
    *out++ = 'e';
    *out++ = d.exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(d.exponent);
    if (magnitude < 10)
        *out++ = '0';
    return std::to_chars(out, out + 4, magnitude).ptr;
}

/// 0.00015: below one, the digits after leading zeros.
char *writeFraction(const ShortestDigits &d, char *out)
{
    *out++ = '0';
    *out++ = '.';
    out = std::fill_n(out, -d.exponent - 1, '0');
    return std::copy(d.digits, d.digits + d.numDigits, out);
}

/// 16777215, 100000, 2.5: the integer part in full, then the rest of the digits.
char *writeFixed(const ShortestDigits &d, char *out)
{
    for (int i = 0; i <= d.exponent; i++)
        *out++ = i < d.numDigits ? d.digits[i] : '0';
    if (d.numDigits > d.exponent + 1) {
        *out++ = '.';
        out = std::copy(d.digits + d.exponent + 1, d.digits + d.numDigits, out);
    }
    return out;
}

/// Integers below 2^53 are most of what devices send: their shortest digits are their own
/// digits without the trailing zeros, with no floating-point conversion needed.
bool isSmallInteger(double magnitude)
{
    return magnitude < 9007199254740992.0 && magnitude == std::floor(magnitude);
}

ShortestDigits integerDigits(double magnitude)
{
    ShortestDigits result;
    const char *end =
            std::to_chars(result.digits, result.digits + sizeof result.digits, quint64(magnitude))
                    .ptr;
    result.exponent = int(end - result.digits) - 1;
    while (end[-1] == '0')
        --end;
    result.numDigits = int(end - result.digits);
    return result;
}

} // namespace

std::size_t formatNumber(double value, char *out)
{
    if (!std::isfinite(value))
        return std::size_t(writeSpecial(value, out) - out);

    // The sign bit, so that zero keeps its sign too and -0 reads back as it was; zero itself is
    // a small integer.
    char *o = out;
    if (std::signbit(value))
        *o++ = '-';
    const double magnitude = std::fabs(value);
    if (isSmallInteger(magnitude)) {
        // Written in place; only an integer part ending in six or more zeros is written again,
        // in the exponent form.
        char *end = std::to_chars(o, o + 20, quint64(magnitude)).ptr;
        if (end - o < 7 || std::find_if(end - 6, end, [](char c) { return c != '0'; }) != end)
            return std::size_t(end - out);
    }
    const ShortestDigits d =
            isSmallInteger(magnitude) ? integerDigits(magnitude) : shortestDigits(magnitude);
    // The choice of QString::number's shortest 'g' form: the exponent form when the value is
    // very small, or when its integer part would end in six or more written zeros.
    if (d.exponent < -4 || d.exponent - d.numDigits + 1 >= 6)
        o = writeExponentForm(d, o);
    else if (d.exponent < 0)
        o = writeFraction(d, o);
    else
        o = writeFixed(d, o);
    return std::size_t(o - out);
}
