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

// A line clipped at a point at infinity gets no end (infinity over infinity): an infinite
// sample becomes a point far beyond the edge, so that the lines to it and back from it both
// reach the edge.
double beyondEdge(double pixel)
{
    const double far = 1e9;
    return std::isinf(pixel) ? std::copysign(far, pixel) : pixel;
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
            double y = beyondEdge(yMap.transform(sample.y()));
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

    bool isEmpty() const { return !(min <= max); }
};

// The lowest and the highest value of samples first to last, from the ring's own extents of its
// parts. A run of NaN values only gives an empty range.
Extremes extremes(const FrameBuffer &buffer, quint64 first, quint64 last)
{
    Extremes range;
    buffer.extremes(first, last, range.min, range.max);
    return range;
}

// Pixel columns of x values, with everything beyond the clipping margin in one column on each
// side: nothing of what joins those points is visible, and the lines into the canvas stay.
class Columns
{
public:
    Columns(const QwtScaleMap &xMap, const QRectF &canvasRect, double penWidth, bool doAlign)
        : m_xMap(xMap),
          m_doAlign(doAlign)
    {
        const int margin = static_cast<int>(std::ceil(penWidth)) + 1;
        m_lowest = static_cast<int>(std::floor(canvasRect.left())) - margin;
        m_highest = static_cast<int>(std::ceil(canvasRect.right())) + margin;
    }

    int count() const { return m_highest - m_lowest + 1; }
    // Whether a column is one of the canvas, not one that gathers the points beyond an edge.
    bool isInside(int column) const { return column > m_lowest && column < m_highest; }

    int of(double x) const
    {
        double px = m_xMap.transform(x);
        if (m_doAlign)
            px = aligned(px);
        const double column = qBound(double(m_lowest), std::floor(px), double(m_highest));
        return std::isnan(column) ? m_lowest : static_cast<int>(column);
    }

private:
    const QwtScaleMap &m_xMap;
    bool m_doAlign;
    int m_lowest;
    int m_highest;
};

// The last sample of the column that sample `start` is in, `index`: estimated from the inverse
// map, then settled on the forward map, which decides the column of each sample. Where the
// estimate lies well between two samples and the map runs straight, nothing is left to settle.
int columnEnd(
        const Columns &columns, const QwtScaleMap &xMap, bool doAlign, int index, int start, int to)
{
    const double boundary = xMap.invTransform(index + 1 + (doAlign ? -0.5 : 0));
    const double estimate = std::floor(boundary);
    int end = static_cast<int>(qBound(double(start), estimate, double(to)));
    constexpr double Margin = 1e-6; // of a sample; far more than the maps' rounding
    const bool settled = columns.isInside(index) && !xMap.transformation()
            && (xMap.s2() - xMap.s1()) * (xMap.p2() - xMap.p1()) > 0 && boundary - estimate > Margin
            && boundary - estimate < 1 - Margin;
    if (settled)
        return end;
    while (end > start && columns.of(end) != index)
        end--;
    while (end < to && columns.of(end + 1) == index)
        end++;
    return end;
}

// One pixel column of the line, in pixel rows: what it covers and where it enters and leaves.
struct Span
{
    int column;
    double top, bottom;
    double first, last;

    void widen(double y)
    {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

// Vertical runs of pixels, one per pixel column, turned into rectangles to fill. Filling costs
// little per rectangle and per row, and a row of a wide rectangle costs about as much as one of a
// narrow one: where neighbouring runs overlap much, as those of noise do, their common rows go
// into one band across the columns, and only what sticks out above and below stays per column.
class Runs
{
public:
    void add(int column, int top, int bottom)
    {
        if (!m_group.isEmpty() && m_group.last().column + 1 == column) {
            const int bandTop = std::max(m_bandTop, top);
            const int bandBottom = std::min(m_bandBottom, bottom);
            const qint64 columns = m_group.size();
            const qint64 height = bandBottom - bandTop + 1;
            // A column that shrinks the band must still leave it worth a rectangle of its own
            // and cover at least as many pixels in it as before.
            const bool same = top == m_bandTop && bottom == m_bandBottom;
            if (same
                    || (height >= MinimumBand
                            && (columns + 1) * height
                                    >= columns * (m_bandBottom - m_bandTop + 1))) {
                m_bandTop = bandTop;
                m_bandBottom = bandBottom;
                m_group.append({ column, top, bottom });
                return;
            }
        }
        flush();
        m_group.append({ column, top, bottom });
        m_bandTop = top;
        m_bandBottom = bottom;
    }

    const QVector<QRect> &rects()
    {
        flush();
        return m_rects;
    }

private:
    static constexpr int MinimumBand = 4;

    struct Run
    {
        int column, top, bottom;
    };

    void flush()
    {
        if (m_group.isEmpty())
            return;
        m_rects.append(QRect(QPoint(m_group.first().column, m_bandTop),
                QPoint(m_group.last().column, m_bandBottom)));
        for (const Run &run : qAsConst(m_group)) {
            if (run.top < m_bandTop)
                m_rects.append(QRect(run.column, run.top, 1, m_bandTop - run.top));
            if (run.bottom > m_bandBottom)
                m_rects.append(QRect(run.column, m_bandBottom + 1, 1, run.bottom - m_bandBottom));
        }
        m_group.clear();
    }

    QVector<QRect> m_rects;
    QVector<Run> m_group;
    int m_bandTop = 0;
    int m_bandBottom = -1;
};

// Draws a ring whose neighbouring samples lie at most a pixel apart, aligned to pixels, with a
// thin solid pen. All that the line through every sample covers in one pixel column is the run
// from its lowest to its highest sample, plus the join to the next column's first sample: one
// vertical run per column. Filling the runs puts every pixel down once, where the line would
// stroke a noisy column up and down several times.
void drawSpans(QPainter *painter, const FrameBuffer &buffer, const QwtScaleMap &xMap,
        const QwtScaleMap &yMap, const QRectF &canvasRect, int from, int to)
{
    const double penWidth = 1;
    const Columns columns(xMap, canvasRect, penWidth, true);
    // The clipping of the library's drawing: the canvas and the pen's width around it.
    const int left = static_cast<int>(std::floor(canvasRect.left() - penWidth));
    const int right = static_cast<int>(std::ceil(canvasRect.right() + penWidth));
    const double top = std::floor(canvasRect.top() - penWidth);
    const double bottom = std::ceil(canvasRect.bottom() + penWidth);
    const auto row = [&](double y) { return aligned(yMap.transform(y)); };

    Runs runs;
    const auto fill = [&](const Span &span) {
        const double spanTop = std::max(span.top, top);
        const double spanBottom = std::min(span.bottom, bottom);
        if (span.column >= left && span.column <= right && spanTop <= spanBottom)
            runs.add(span.column, static_cast<int>(spanTop), static_cast<int>(spanBottom));
    };

    Span previous = { 0, 0, -1, qQNaN(), qQNaN() };
    bool hasPrevious = false;
    for (int start = from; start <= to;) {
        const int index = columns.of(start);
        const int end = columnEnd(columns, xMap, true, index, start, to);
        const Extremes range = extremes(buffer, start, end);
        Span span = { index, qInf(), -qInf(), row(buffer.sample(start)), row(buffer.sample(end)) };
        // An infinite sample lies beyond an edge: only what leads to it from the other side
        // is visible, so a column of infinite samples of one sign shows nothing of its own.
        if (!range.isEmpty()) {
            const double a = row(range.min);
            const double b = row(range.max);
            if (!(std::isinf(a) && a == b)) {
                span.top = std::min(a, b);
                span.bottom = std::max(a, b);
            }
        }
        // The join from the previous column's last sample to this column's first one. Lines
        // fill the pixels from their start up to, not including, the column of their end: all
        // of the join but its end falls into the previous column. A point beyond an edge (an
        // infinite sample) draws the join up or down to that edge, one at a NaN sample breaks
        // the line.
        if (hasPrevious && previous.column + 1 == index) {
            const double distance = span.first - previous.last;
            if (distance != 0 && !std::isnan(distance)) {
                previous.widen(previous.last);
                previous.widen(span.first - (distance > 0 ? 1 : -1));
            }
        }
        if (hasPrevious)
            fill(previous);
        previous = span;
        hasPrevious = true;
        start = end + 1;
    }
    if (hasPrevious)
        fill(previous);

    painter->save();
    painter->setBrush(painter->pen().brush());
    painter->setPen(Qt::NoPen);
    const QVector<QRect> &rects = runs.rects();
    painter->drawRects(rects.constData(), rects.size());
    painter->restore();
}

} // namespace

PlotCurve::PlotCurve(const QString &title) : QwtPlotCurve(title) { }

void PlotCurve::drawLines(QPainter *painter, const QwtScaleMap &xMap, const QwtScaleMap &yMap,
        const QRectF &canvasRect, int from, int to) const
{
    const double penWidth = qMax(1.0, painter->pen().widthF());
    const auto *frames = dynamic_cast<const FrameBufferSeries *>(data());
    // A ring's x is the sample index: under a linear map its samples run left to right at
    // equal distances, and those beyond the canvas and the clipping margin draw nothing.
    const bool indexed = frames && frames->frameBuffer() && !xMap.transformation()
            && xMap.p2() > xMap.p1() && xMap.s2() > xMap.s1();
    if (indexed) {
        const double margin = std::ceil(penWidth) + 1;
        const double first = std::floor(xMap.invTransform(canvasRect.left() - margin));
        const double last = std::ceil(xMap.invTransform(canvasRect.right() + margin));
        from = static_cast<int>(qBound(double(from), first, double(to + 1)));
        to = static_cast<int>(qBound(double(from - 1), last, double(to)));
        if (to < from)
            return;
    }

    const int count = to - from + 1;
    // Fitting and filling need every point; few points need no reduction.
    if (count <= canvasRect.width() || testCurveAttribute(Fitted) || brush().style() != Qt::NoBrush
            || painter->pen().style() == Qt::NoPen) {
        QwtPlotCurve::drawLines(painter, xMap, yMap, canvasRect, from, to);
        return;
    }

    const bool doAlign = QwtPainter::roundingAlignment(painter);
    if (indexed && doAlign && painter->pen().style() == Qt::SolidLine
            && painter->pen().widthF() <= 1 && !painter->testRenderHint(QPainter::Antialiasing)) {
        drawSpans(painter, *frames->frameBuffer(), xMap, yMap, canvasRect, from, to);
        return;
    }

    const Columns columns(xMap, canvasRect, penWidth, doAlign);
    QPolygonF polygon;
    polygon.reserve(4 * columns.count());
    Column column;
    if (indexed) {
        // Each column is a run of indexes, found from its ends, and only the samples' values
        // are read one by one.
        const FrameBuffer *buffer = frames->frameBuffer();
        int start = from;
        while (start <= to) {
            const int index = columns.of(start);
            const int end = columnEnd(columns, xMap, doAlign, index, start, to);

            if (doAlign && columns.isInside(index)) {
                // Every point of the column lies on one pixel column, so the order of the
                // extremes does not matter: only their values are needed.
                const Extremes range = extremes(*buffer, start, end);
                // Repeated points add nothing to the line but work for the painter.
                const auto append = [&](double y) {
                    const QPointF point(index, aligned(beyondEdge(yMap.transform(y))));
                    if (polygon.isEmpty() || polygon.last() != point)
                        polygon.append(point);
                };
                append(buffer->sample(start));
                if (start < end) {
                    if (!range.isEmpty()) {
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
