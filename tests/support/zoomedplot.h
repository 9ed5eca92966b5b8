#pragma once

#include "zoomer.h"

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QtTest>

#include <cmath>

/// A plot with the zoomer as the plot widget builds it; showSine() gives it 1000 samples of a
/// sine and shows it offscreen at a fixed size.
class ZoomedPlot
{
public:
    ZoomedPlot() : zoomer(plot.canvas()) { }
    ~ZoomedPlot() { curve.detach(); }

    void showSine(double amplitude)
    {
        QVector<QPointF> points;
        for (int i = 0; i < 1000; i++)
            points.append(QPointF(i, amplitude * std::sin(i / 50.0)));
        curve.setSamples(points);
        curve.attach(&plot);
        plot.resize(800, 500);
        plot.show();
        if (!QTest::qWaitForWindowExposed(&plot))
            qWarning("The window was not exposed: pictures will be empty");
        plot.replot();
        zoomer.setZoomBase(true);
    }

    QwtPlot plot;
    QwtPlotCurve curve;
    Zoomer zoomer;
};
