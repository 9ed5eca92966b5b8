#pragma once

#include "scalepicker.h"

#include <QObject>

class QwtPlot;
class QwtPlotZoomer;

/// Zooms a plot along one axis to a range dragged on its bottom or left scale.
class ScaleZoomer : public QObject
{
    Q_OBJECT

public:
    ScaleZoomer(QwtPlot *plotWidget, QwtPlotZoomer *plotZoomer);

    void setPickerPen(QPen pen);

private slots:
    void bottomPicked(double firstPos, double lastPos);
    void leftPicked(double firstPos, double lastPos);

private:
    bool isEmptyPick(int axis, double firstPos, double lastPos) const;

    QwtPlot *plot;
    QwtPlotZoomer *zoomer;
    ScalePicker bottomPicker;
    ScalePicker leftPicker;
};
