#include "axisscaledraw.h"

#include <qwt_scale_div.h>
#include <qwt_text.h>

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

// Fixed notation stops being readable where printf's %g would switch as well.
const double FIXED_ABOVE = 1e-4;
const double FIXED_BELOW = 1e6;
// Qwt keeps an end of the interval as a tick where it lies within 1e-12 of its magnitude from
// the round value, and the ticks between carry that offset: gaps between ticks are off by as much.
const double TICK_NOISE = 1e-10;
const int MAX_STEP_DIGITS = 17;

// Subnormal ticks are whole multiples of the smallest double: their gaps are off by a few of them.
const double SUBNORMAL_NOISE = 16 * std::numeric_limits<double>::denorm_min();

// The value times ten to the given power. A negative power divides by ten to its opposite:
// dividing by an exact power of ten gives the double nearest to the round value. Ten to more
// than 308 is no double, though the product may be one (the digits of a subnormal number): such
// a power is applied in parts.
double timesTenTo(double value, int power)
{
    const int part = 300;
    for (; power > part; power -= part)
        value *= std::pow(10.0, part);
    for (; power < -part; power += part)
        value /= std::pow(10.0, part);
    return power < 0 ? value / std::pow(10.0, -power) : value * std::pow(10.0, power);
}

// How many times ten to the given power the value is, rounded to a whole number.
double unitsOf(double value, int digit)
{
    return std::round(timesTenTo(value, -digit));
}

// The value rounded to a multiple of ten to the given power.
double onGrid(double value, int digit)
{
    return timesTenTo(unitsOf(value, digit), digit);
}

// The decimals of the mantissa that writes a whole number in exponent notation.
int mantissaDecimals(double units)
{
    if (!std::isfinite(units))
        return 0;
    int digits = 0;
    for (double power = 1; power <= units; power *= 10)
        digits++;
    int trailingZeros = 0;
    while (units >= 10 && std::fmod(units, 10) == 0) {
        units /= 10;
        trailingZeros++;
    }
    return qMax(0, digits - 1 - trailingZeros);
}

// The power of ten of the last digit that the tick step needs.
int lastDigitOf(double step, double tolerance)
{
    const int first = static_cast<int>(std::floor(std::log10(step)));
    // Begin one digit higher: a step measured as 0.000999992 is 0.001.
    int digit = first + 1;
    for (; digit > first - MAX_STEP_DIGITS; digit--) {
        const double rounded = onGrid(step, digit);
        if (rounded > 0 && std::abs(step - rounded) <= tolerance)
            break;
    }
    return digit;
}

} // namespace

QwtText AxisScaleDraw::label(double value) const
{
    const Format format = labelFormat();
    // Tick arithmetic leaves crumbs such as -1e-17 where zero is meant: they read "0", not "-0".
    if (std::abs(value) < format.zeroBelow)
        value = 0;
    // An exponent on zero tells nothing.
    if (value == 0 && format.notation == 'e')
        return QwtText(QStringLiteral("0"));

    QLocale locale;
    locale.setNumberOptions(
            locale.numberOptions() & ~QLocale::NumberOptions(QLocale::OmitGroupSeparator));
    return QwtText(locale.toString(value, format.notation, format.precision));
}

AxisScaleDraw::Format AxisScaleDraw::labelFormat() const
{
    // The labelled ticks decide together, so that one axis never mixes notations.
    const QwtScaleDiv &division = scaleDiv();
    QVector<double> ticks;
    double largest = 0;
    for (double tick : division.ticks(QwtScaleDiv::MajorTick))
        if (division.contains(tick) && std::isfinite(tick)) {
            ticks.append(tick);
            largest = qMax(largest, std::abs(tick));
        }

    double step = std::numeric_limits<double>::infinity();
    for (int i = 1; i < ticks.size(); i++) {
        const double gap = std::abs(ticks[i] - ticks[i - 1]);
        if (gap > 0 && gap < step)
            step = gap;
    }
    const double range = std::abs(division.range());
    // A lone tick: the step that Qwt chose is a multiple of the range's power of ten.
    if (!std::isfinite(step) && range > 0 && std::isfinite(range))
        step = std::pow(10.0, std::floor(std::log10(range)));
    if (!std::isfinite(step))
        step = ticks.isEmpty() ? 1 : qMax(std::abs(ticks[0]), 1.0);

    // The labels are the multiples of the step, written with the digits the step needs, so that
    // the offsets in the ticks never show and the labels keep their form while the range moves.
    const int lastDigit = lastDigitOf(step, step * 1e-6 + largest * TICK_NOISE + SUBNORMAL_NOISE);
    const double zeroBelow = std::pow(10.0, lastDigit) / 2;

    // Zero reads alike in either notation and decides nothing.
    int mantissaPrecision = -1;
    for (double tick : ticks) {
        const double magnitude = onGrid(std::abs(tick), lastDigit);
        if (magnitude < zeroBelow)
            continue;
        if (magnitude >= FIXED_ABOVE && magnitude < FIXED_BELOW)
            return { 'f', qMax(0, -lastDigit), zeroBelow };
        mantissaPrecision =
                qMax(mantissaPrecision, mantissaDecimals(unitsOf(std::abs(tick), lastDigit)));
    }
    if (mantissaPrecision < 0)
        return { 'f', qMax(0, -lastDigit), zeroBelow };
    return { 'e', mantissaPrecision, zeroBelow };
}
