#pragma once

#include <QScrollBar>

/// A scroll bar over a range of doubles: the range (the base) is mapped onto a fixed number of
/// integer ticks, and the visible part is reported as two doubles.
class ScrollBar : public QScrollBar
{
    Q_OBJECT

public:
    explicit ScrollBar(QWidget *parent = nullptr);
    explicit ScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);
    ScrollBar(
            double baseMin, double baseMax, Qt::Orientation orientation, QWidget *parent = nullptr);

    void setInverted(bool inverted);
    bool isInverted() const;

    double minBaseValue() const;
    double maxBaseValue() const;

    double minSliderValue() const;
    double maxSliderValue() const;

    /// Thickness of the bar in pixels, as the style draws it.
    int extent() const;

public slots:
    virtual void setBase(double min, double max);
    virtual void moveSlider(double min, double max);

signals:
    void sliderMoved(Qt::Orientation orientation, double min, double max);
    void valueChanged(Qt::Orientation orientation, double min, double max);

private slots:
    void catchValueChanged(int value);
    void catchSliderMoved(int value);

private:
    void init();
    void sliderRange(int value, double &min, double &max) const;
    int mapToTick(double value) const;
    double mapFromTick(int tick) const;

    // The base is constructed first: the orientation is known here.
    bool inverted = orientation() == Qt::Vertical;
    double minBase = 0.0;
    double maxBase = 1.0;
    int ticks = 1000000;
};
