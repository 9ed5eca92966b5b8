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
const int MAX_DECIMALS = 15;

// The fewest decimals that write every value up to the given part of a tick step.
int decimalsFor(const QVector<double> &values, double tolerance)
{
    for (int decimals = 0; decimals < MAX_DECIMALS; decimals++) {
        const double scale = std::pow(10.0, decimals);
        bool exact = true;
        for (double value : values)
            exact = exact
                    && std::abs(value * scale - std::round(value * scale)) <= tolerance * scale;
        if (exact)
            return decimals;
    }
    return MAX_DECIMALS;
}

} // namespace

QwtText AxisScaleDraw::label(double value) const
{
    const Format format = labelFormat();
    // Tick arithmetic leaves crumbs such as -1e-17 where zero is meant: they read "0", not "-0".
    if (std::abs(value) < format.zeroBelow)
        value = 0;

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
    for (double tick : division.ticks(QwtScaleDiv::MajorTick))
        if (division.contains(tick) && std::isfinite(tick))
            ticks.append(tick);

    double step = std::abs(division.range());
    for (int i = 1; i < ticks.size(); i++) {
        const double gap = std::abs(ticks[i] - ticks[i - 1]);
        if (gap > 0 && gap < step)
            step = gap;
    }
    if (!(step > 0) || !std::isfinite(step))
        step = ticks.isEmpty() ? 1 : qMax(std::abs(ticks[0]), 1.0);
    const double tolerance = step * 1e-6;
    const double zeroBelow = step * 1e-9;

    // Zero reads alike in either notation and decides nothing.
    QVector<double> mantissas;
    double smallest = std::numeric_limits<double>::infinity();
    for (double tick : ticks) {
        const double magnitude = std::abs(tick);
        if (magnitude < zeroBelow)
            continue;
        if (magnitude >= FIXED_ABOVE && magnitude < FIXED_BELOW)
            return { 'f', decimalsFor(ticks, tolerance), zeroBelow };
        mantissas.append(tick / std::pow(10.0, std::floor(std::log10(magnitude))));
        smallest = qMin(smallest, magnitude);
    }
    if (mantissas.isEmpty())
        return { 'f', decimalsFor(ticks, tolerance), zeroBelow };

    // The mantissas are as exact as the smallest label needs.
    const double power = std::pow(10.0, std::floor(std::log10(smallest)));
    return { 'e', decimalsFor(mantissas, tolerance / power), zeroBelow };
}
