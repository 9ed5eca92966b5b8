#pragma once

#include <qwt_scale_draw.h>

/// Axis labels written alike: all in fixed notation with group separators and as many decimals
/// as the tick step needs, or, when every label would need it, all in exponent notation with
/// the mantissa digits down to the step's last digit, and zero there as 0.
class AxisScaleDraw : public QwtScaleDraw
{
public:
    QwtText label(double value) const override;

private:
    struct Format
    {
        char notation;
        int precision;
        double zeroBelow; // smaller magnitudes are written as zero
    };

    Format labelFormat() const;
};
