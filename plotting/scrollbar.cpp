/*
 * Maps a range of doubles onto a million integer ticks and reports the visible part as two
 * doubles. The integer value is the centre of the slider and the page step is its length;
 * moveSlider() sets both from doubles, and sliderRange() turns them back. Changes made through
 * moveSlider() are silent, while other changes of the value are sent on as signals with the
 * orientation and both ends.
 */
#include "scrollbar.h"

#include <QStyle>
#include <QStyleOptionSlider>

ScrollBar::ScrollBar(QWidget *parent) : QScrollBar(parent)
{
    init();
}

ScrollBar::ScrollBar(Qt::Orientation orientation, QWidget *parent) : QScrollBar(orientation, parent)
{
    init();
}

ScrollBar::ScrollBar(double baseMin, double baseMax, Qt::Orientation orientation, QWidget *parent)
    : QScrollBar(orientation, parent)
{
    // This must come before setBase(), which reads the slider's current position and length.
    init();
    setBase(baseMin, baseMax);
    moveSlider(baseMin, baseMax);
}

void ScrollBar::init()
{
    moveSlider(minBase, maxBase);

    connect(this, &QScrollBar::sliderMoved, this, &ScrollBar::catchSliderMoved);
    connect(this, &QScrollBar::valueChanged, this, &ScrollBar::catchValueChanged);
}

void ScrollBar::setInverted(bool value)
{
    if (inverted == value)
        return;
    inverted = value;
    // The ends are read with the new direction from the old position, so the slider stays put and
    // stands for the mirrored range: 0.2 to 0.4 of a base 0 to 1 becomes 0.6 to 0.8.
    moveSlider(minSliderValue(), maxSliderValue());
}

bool ScrollBar::isInverted() const
{
    return inverted;
}

void ScrollBar::setBase(double min, double max)
{
    if (min == minBase && max == maxBase)
        return;
    // The slider ends are taken with the new base from the unchanged slider position, so the
    // slider keeps its place and length in ticks.
    minBase = min;
    maxBase = max;
    moveSlider(minSliderValue(), maxSliderValue());
}

// With a base of 0 to 10, a slider from 2 to 4 has a share of 0.2: it is 200000 ticks long, its
// centre is at tick 300000 and the range is 100000 to 900000.
void ScrollBar::moveSlider(double min, double max)
{
    // A base of zero width (a flat curve) leaves nothing to scroll: the slider fills the groove.
    const double share = (max - min) / (maxBase - minBase);
    const int sliderTicks = qIsFinite(share) ? qRound(ticks * qBound(0.0, share, 1.0)) : ticks;
    const int steps = sliderTicks / 200;

    // Changing the range can already change the value, so signals are blocked from here on; the
    // earlier state is put back afterwards in case a caller had blocked them too.
    const bool blocked = blockSignals(true);
    // The value is a centre, so the range stops half a slider short of either end.
    setRange(sliderTicks / 2, ticks - sliderTicks / 2);
    setSingleStep(steps > 0 ? steps : 1);
    setPageStep(sliderTicks);

    int tick = mapToTick(min + (max - min) / 2);
    if (inverted)
        tick = ticks - tick;
    setSliderPosition(tick);
    blockSignals(blocked);
}

double ScrollBar::minBaseValue() const
{
    return minBase;
}

double ScrollBar::maxBaseValue() const
{
    return maxBase;
}

// Reverses moveSlider(): value 300000 with a page step of 200000 gives ticks 200000 and 400000, or
// 2 and 4 on a base of 0 to 10.
void ScrollBar::sliderRange(int value, double &min, double &max) const
{
    const int centre = inverted ? ticks - value : value;
    const int half = pageStep() / 2;
    min = mapFromTick(centre - half);
    max = mapFromTick(centre + half);
}

double ScrollBar::minSliderValue() const
{
    double min, max;
    sliderRange(value(), min, max);
    return min;
}

double ScrollBar::maxSliderValue() const
{
    double min, max;
    sliderRange(value(), min, max);
    return max;
}

int ScrollBar::mapToTick(double v) const
{
    const double range = maxBase - minBase;
    const double tick = ticks * ((v - minBase) / range);
    // A base of zero width maps every value to the start rather than to an infinite tick.
    if (!qIsFinite(tick))
        return 0;
    // The clamp keeps far-off values within what an int can hold before the cast.
    return static_cast<int>(qBound(double(-ticks), tick, double(2 * ticks)));
}

double ScrollBar::mapFromTick(int tick) const
{
    return tick * (maxBase - minBase) / ticks + minBase;
}

void ScrollBar::catchValueChanged(int value)
{
    double min, max;
    sliderRange(value, min, max);
    emit valueChanged(orientation(), min, max);
}

void ScrollBar::catchSliderMoved(int value)
{
    double min, max;
    sliderRange(value, min, max);
    emit sliderMoved(orientation(), min, max);
}

// Asks the style rather than the widget's geometry, so the thickness is known before the bar has
// been laid out.
int ScrollBar::extent() const
{
    QStyleOptionSlider option;
    option.initFrom(this);
    option.subControls = QStyle::SC_None;
    option.activeSubControls = QStyle::SC_None;
    option.orientation = orientation();
    option.minimum = minimum();
    option.maximum = maximum();
    option.sliderPosition = sliderPosition();
    option.sliderValue = value();
    option.singleStep = singleStep();
    option.pageStep = pageStep();
    option.upsideDown = invertedAppearance();
    if (orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    return style()->pixelMetric(QStyle::PM_ScrollBarExtent, &option, this);
}
