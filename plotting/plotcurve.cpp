#include "plotcurve.h"

#include "framebuffer.h"
#include "framebufferseries.h"

#include <qwt_clipper.h>
#include <qwt_painter.h>
#include <qwt_scale_map.h>

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Pixel alignment as the library's painter does it (halves upwards), without converting a
// value that is not finite to an integer.
double aligned(double pixel)
{
    return std::floor(pixel + 0.5);
}

// The samples of one pixel column at which its line turns: the first, the lowest, the highest
// and the last. The line through them covers what the line through all of them covers.
struct Column
{
    int firstAt, minAt, maxAt, lastAt;
    QPointF first, min, max, last;

    void start(int at, const QPointF &sample)
    {
        firstAt = lastAt = at;
        first = last = sample;
        minAt = maxAt = -1;
        min.setY(std::numeric_limits<double>::infinity());
        max.setY(-std::numeric_limits<double>::infinity());
        take(at, sample);
    }

    // NaN values compare false and are passed over.
    void take(int at, const QPointF &sample)
    {
        if (sample.y() < min.y()) {
            min = sample;
            minAt = at;
        }
        if (sample.y() > max.y()) {
            max = sample;
            maxAt = at;
        }
    }

    void add(int at, const QPointF &sample)
    {
        take(at, sample);
        last = sample;
        lastAt = at;
    }

    void appendTo(QPolygonF &polygon, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
            bool doAlign) const
    {
        const auto map = [&](const QPointF &sample) {
            double x = xMap.transform(sample.x());
            double y = yMap.transform(sample.y());
            if (doAlign) {
                x = aligned(x);
                y = aligned(y);
            }
            return QPointF(x, y);
        };

        polygon.append(map(first));
        int at[2] = { minAt, maxAt };
        QPointF points[2] = { min, max };
        if (maxAt < minAt) {
            std::swap(at[0], at[1]);
            std::swap(points[0], points[1]);
        }
        int previous = firstAt;
        for (int i = 0; i < 2; i++) {
            if (at[i] >= 0 && at[i] != previous && at[i] != lastAt) {
                polygon.append(map(points[i]));
                previous = at[i];
            }
        }
        if (lastAt != firstAt)
            polygon.append(map(last));
    }
};

struct Extremes
{
    double min;
    double max;
};

// The lowest and the highest value of samples first to last. NaN values are passed over; a run
// of NaN values only gives min > max. Four independent lanes keep the comparisons from waiting
// on each other.
Extremes extremes(const FrameBuffer &buffer, int first, int last)
{
    const double inf = std::numeric_limits<double>::infinity();
    double low0 = inf, low1 = inf, low2 = inf, low3 = inf;
    double high0 = -inf, high1 = -inf, high2 = -inf, high3 = -inf;
    int i = first;
    for (; i + 3 <= last; i += 4) {
        const double y0 = buffer.sample(i);
        const double y1 = buffer.sample(i + 1);
        const double y2 = buffer.sample(i + 2);
        const double y3 = buffer.sample(i + 3);
        low0 = y0 < low0 ? y0 : low0;
        low1 = y1 < low1 ? y1 : low1;
        low2 = y2 < low2 ? y2 : low2;
        low3 = y3 < low3 ? y3 : low3;
        high0 = y0 > high0 ? y0 : high0;
        high1 = y1 > high1 ? y1 : high1;
        high2 = y2 > high2 ? y2 : high2;
        high3 = y3 > high3 ? y3 : high3;
    }
    for (; i <= last; i++) {
        const double y = buffer.sample(i);
        low0 = y < low0 ? y : low0;
        high0 = y > high0 ? y : high0;
    }
    return { std::min(std::min(low0, low1), std::min(low2, low3)),
        std::max(std::max(high0, high1), std::max(high2, high3)) };
}

// Pixel columns of x values, with everything beyond the clipping margin in one column on each
// side: nothing of what joins those points is visible, and the lines into the canvas stay.
class Columns
{
public:
    Columns(const QwtScaleMap &xMap, const QRectF &canvasRect, double penWidth, bool doAlign)
        : xMap(xMap),
          doAlign(doAlign)
    {
        const int margin = static_cast<int>(std::ceil(penWidth)) + 1;
        lowest = static_cast<int>(std::floor(canvasRect.left())) - margin;
        highest = static_cast<int>(std::ceil(canvasRect.right())) + margin;
    }

    int count() const { return highest - lowest + 1; }
    // Whether a column is one of the canvas, not one that gathers the points beyond an edge.
    bool isInside(int column) const { return column > lowest && column < highest; }

    int of(double x) const
    {
        double px = xMap.transform(x);
        if (doAlign)
            px = aligned(px);
        const double column = qBound(double(lowest), std::floor(px), double(highest));
        return std::isnan(column) ? lowest : static_cast<int>(column);
    }

private:
    const QwtScaleMap &xMap;
    bool doAlign;
    int lowest;
    int highest;
};

} // namespace

PlotCurve::PlotCurve(const QString &title) : QwtPlotCurve(title) { }

void PlotCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
        const QRectF &canvasRect, int from, int to) const
{
    const int count = to - from + 1;
    // Fitting and filling need every point; few points need no reduction.
    if (count <= canvasRect.width() || testCurveAttribute(Fitted) || brush().style() != Qt::NoBrush
            || painter->pen().style() == Qt::NoPen) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }

    const bool doAlign = QwtPainter::roundingAlignment(painter);
    const double penWidth = qMax(1.0, painter->pen().widthF());
    const Columns columns(xMap, canvasRect, penWidth, doAlign);

    QPolygonF polygon;
    polygon.reserve(4 * columns.count());
    Column column;
    const auto *frames = dynamic_cast<const FrameBufferSeries *>(data());
    if (frames && !xMap.transformation() && xMap.p2() > xMap.p1() && xMap.s2() > xMap.s1()) {
        // A ring's x is the sample index: each column is a run of indexes, found from its
        // ends, and only the samples' values are read one by one.
        const FrameBuffer *buffer = frames->frameBuffer();
        int start = from;
        while (start <= to) {
            const int index = columns.of(start);
            int end = static_cast<int>(qBound(double(start),
                    std::floor(xMap.invTransform(index + 1 + (doAlign ? -0.5 : 0))), double(to)));
            while (end > start && columns.of(end) != index)
                end--;
            while (end < to && columns.of(end + 1) == index)
                end++;

            if (doAlign && columns.isInside(index)) {
                // Every point of the column lies on one pixel column, so the order of the
                // extremes does not matter: only their values are needed.
                const Extremes range = extremes(*buffer, start, end);
                // Repeated points add nothing to the line but work for the painter.
                const auto append = [&](double y) {
                    const QPointF point(index, aligned(yMap.transform(y)));
                    if (polygon.isEmpty() || polygon.last() != point)
                        polygon.append(point);
                };
                append(buffer->sample(start));
                if (start < end) {
                    if (range.min <= range.max) {
                        append(range.min);
                        append(range.max);
                    }
                    append(buffer->sample(end));
                }
                start = end + 1;
                continue;
            }
            column.start(start, QPointF(start, buffer->sample(start)));
            for (int i = start + 1; i < end; i++) {
                const double y = buffer->sample(i);
                if (y < column.min.y()) {
                    column.min = QPointF(i, y);
                    column.minAt = i;
                }
                if (y > column.max.y()) {
                    column.max = QPointF(i, y);
                    column.maxAt = i;
                }
            }
            if (end > start)
                column.add(end, QPointF(end, buffer->sample(end)));
            column.appendTo(polygon, xMap, yMap, doAlign);
            start = end + 1;
        }
    } else {
        const QwtSeriesData<QPointF> *series = data();
        int index = 0;
        for (int i = from; i <= to; i++) {
            const QPointF sample = series->sample(i);
            const int next = columns.of(sample.x());
            if (i == from) {
                column.start(i, sample);
            } else if (next != index) {
                column.appendTo(polygon, xMap, yMap, doAlign);
                column.start(i, sample);
            } else {
                column.add(i, sample);
            }
            index = next;
        }
        column.appendTo(polygon, xMap, yMap, doAlign);
    }

    if (testPaintAttribute(ClipPolygons)) {
        const QRectF clipRect = canvasRect.adjusted(-penWidth, -penWidth, penWidth, penWidth);
        polygon = QwtClipper::clipPolygonF(clipRect, polygon, false);
    }
    QwtPainter::drawPolyline(painter, polygon);
}
