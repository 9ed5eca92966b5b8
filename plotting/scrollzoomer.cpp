/*
 * Adds scroll bars inside the canvas to a plot zoomer. A change of zoom arrives in rescale(),
 * which freezes the scale geometry at the first zoom, lets the base class apply the zoom and then
 * calls updateScrollBars() to show or hide the bars, reserve canvas margins for them and lay them
 * out. Moving a bar takes the opposite way: scrollBarMoved() moves the zoom rectangle, which leads
 * to another rescale. An event filter on the canvas lays the bars out after a resize and forgets
 * child widgets that are gone.
 */
#include "scrollzoomer.h"

#include "scrollbar.h"

#include <qwt_plot.h>
#include <qwt_plot_layout.h>
#include <qwt_scale_div.h>
#include <qwt_scale_widget.h>

#include <QChildEvent>
#include <QEvent>
#include <QResizeEvent>

ScrollData::~ScrollData()
{
    delete scrollBar;
}

ScrollZoomer::ScrollZoomer(QWidget *canvas) : QwtPlotZoomer(canvas)
{
    // Without a canvas no scroll data is created, which is why the accessors test the pointers and
    // fall back to bars as needed on the opposite side.
    if (!canvas)
        return;
    hScrollData = new ScrollData;
    vScrollData = new ScrollData;
}

ScrollZoomer::~ScrollZoomer()
{
    // The corner widget and the bars are children of the canvas and not of the zoomer, so they
    // have to be deleted here.
    delete m_cornerWidget;
    delete vScrollData;
    delete hScrollData;
}

void ScrollZoomer::rescale()
{
    QwtScaleWidget *xScale = plot()->axisWidget(xAxis());
    QwtScaleWidget *yScale = plot()->axisWidget(yAxis());

    // Index 0 is the zoom base, so anything above it means the user has zoomed in.
    if (zoomRectIndex() > 0) {
        // Done once on entering the zoom: a second pass would save the alignment flags after they
        // had been switched off, and the original ones would be lost.
        if (!inZoom) {
            // Hold the scales and the canvas still while the user zooms and scrolls.
            int start, end;
            // The present border distances become the minimum, so changing tick labels cannot
            // shrink them while zoomed.
            xScale->getBorderDistHint(start, end);
            xScale->setMinBorderDist(start, end);
            yScale->getBorderDistHint(start, end);
            yScale->setMinBorderDist(start, end);

            QwtPlotLayout *layout = plot()->plotLayout();
            for (int axis = 0; axis < QwtPlot::axisCnt; axis++)
                alignCanvasToScales[axis] = layout->alignCanvasToScale(axis);
            layout->setAlignCanvasToScales(false);
            inZoom = true;
        }
    } else if (inZoom) {
        // Back at the base, the scales may shrink again and each axis gets its saved alignment.
        xScale->setMinBorderDist(0, 0);
        yScale->setMinBorderDist(0, 0);

        QwtPlotLayout *layout = plot()->plotLayout();
        for (int axis = 0; axis < QwtPlot::axisCnt; axis++)
            layout->setAlignCanvasToScale(axis, alignCanvasToScales[axis]);
        inZoom = false;
    }

    // The base class applies the zoom to the axes first, because the bars take their direction
    // from the axis scales.
    QwtPlotZoomer::rescale();
    updateScrollBars();
}

ScrollBar *ScrollZoomer::scrollBar(Qt::Orientation orientation)
{
    // A reference to the stored pointer, so that the bar created below is kept in the scroll data.
    ScrollBar *&bar = orientation == Qt::Vertical ? vScrollData->scrollBar : hScrollData->scrollBar;
    if (!bar) {
        bar = new ScrollBar(orientation, canvas());
        // Hidden explicitly, so showing the canvas does not bring the bar up, and
        // updateScrollBars() sees a bar that still needs its margin.
        bar->hide();
        connect(bar, &ScrollBar::valueChanged, this, &ScrollZoomer::scrollBarMoved);
    }
    return bar;
}

// Unlike scrollBar(), this does not create a bar; the result is null until one has been needed.
ScrollBar *ScrollZoomer::horizontalScrollBar() const
{
    return hScrollData ? hScrollData->scrollBar : nullptr;
}

ScrollBar *ScrollZoomer::verticalScrollBar() const
{
    return vScrollData ? vScrollData->scrollBar : nullptr;
}

void ScrollZoomer::setHScrollBarMode(Qt::ScrollBarPolicy mode)
{
    if (hScrollData && hScrollData->mode != mode) {
        hScrollData->mode = mode;
        updateScrollBars();
    }
}

void ScrollZoomer::setVScrollBarMode(Qt::ScrollBarPolicy mode)
{
    if (vScrollData && vScrollData->mode != mode) {
        vScrollData->mode = mode;
        updateScrollBars();
    }
}

Qt::ScrollBarPolicy ScrollZoomer::hScrollBarMode() const
{
    return hScrollData ? hScrollData->mode : Qt::ScrollBarAsNeeded;
}

Qt::ScrollBarPolicy ScrollZoomer::vScrollBarMode() const
{
    return vScrollData ? vScrollData->mode : Qt::ScrollBarAsNeeded;
}

void ScrollZoomer::setHScrollBarPosition(ScrollBarPosition position)
{
    if (hScrollData && hScrollData->position != position) {
        hScrollData->position = position;
        updateScrollBars();
    }
}

void ScrollZoomer::setVScrollBarPosition(ScrollBarPosition position)
{
    if (vScrollData && vScrollData->position != position) {
        vScrollData->position = position;
        updateScrollBars();
    }
}

ScrollZoomer::ScrollBarPosition ScrollZoomer::hScrollBarPosition() const
{
    return hScrollData ? hScrollData->position : OppositeSide;
}

ScrollZoomer::ScrollBarPosition ScrollZoomer::vScrollBarPosition() const
{
    return vScrollData ? vScrollData->position : OppositeSide;
}

QWidget *ScrollZoomer::cornerWidget() const
{
    return m_cornerWidget;
}

// The zoomer takes the widget over: the previous one is deleted and the new one becomes a child of
// the canvas. Null removes the corner widget, and updateScrollBars() then makes a plain one if
// both bars are shown. Without a canvas the call does nothing and the widget stays with the
// caller.
void ScrollZoomer::setCornerWidget(QWidget *widget)
{
    if (widget == m_cornerWidget || !canvas())
        return;
    delete m_cornerWidget;
    m_cornerWidget = widget;
    if (m_cornerWidget && m_cornerWidget->parent() != canvas())
        m_cornerWidget->setParent(canvas());
    updateScrollBars();
}

bool ScrollZoomer::eventFilter(QObject *object, QEvent *event)
{
    if (object == canvas()) {
        switch (event->type()) {
        case QEvent::Resize: {
            const QMargins margins = canvas()->contentsMargins();
            QRect rect(QPoint(0, 0), static_cast<QResizeEvent *>(event)->size());
            // The bars stay within the canvas margins: a canvas of 400 by 300 with margins of 2
            // leaves 396 by 296 from (2, 2).
            rect = rect.marginsRemoved(margins);
            layoutScrollBars(rect);
            break;
        }
        // The child may be in the middle of its destruction, so it is only compared by address.
        // Clearing the pointer keeps the destructors from deleting it a second time.
        case QEvent::ChildRemoved: {
            const QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child == m_cornerWidget)
                m_cornerWidget = nullptr;
            else if (hScrollData && child == hScrollData->scrollBar)
                hScrollData->scrollBar = nullptr;
            else if (vScrollData && child == vScrollData->scrollBar)
                vScrollData->scrollBar = nullptr;
            break;
        }
        default:
            break;
        }
    }
    return QwtPlotZoomer::eventFilter(object, event);
}

bool ScrollZoomer::needScrollBar(Qt::Orientation orientation) const
{
    const QRectF base = zoomBase();
    const QRectF rect = zoomRect();
    Qt::ScrollBarPolicy mode;
    double baseMin, baseMax, rectMin, rectMax;
    if (orientation == Qt::Horizontal) {
        mode = hScrollData->mode;
        baseMin = base.left();
        baseMax = base.right();
        rectMin = rect.left();
        rectMax = rect.right();
    } else {
        mode = vScrollData->mode;
        // Top is the smaller y value in a zoom rectangle, whatever the direction on screen.
        baseMin = base.top();
        baseMax = base.bottom();
        rectMin = rect.top();
        rectMax = rect.bottom();
    }

    if (mode == Qt::ScrollBarAlwaysOff)
        return false;
    if (mode == Qt::ScrollBarAlwaysOn)
        return true;
    // With a base of 0 to 10, a view of 2 to 4 needs a bar and a view of 0 to 10 does not.
    return baseMin < rectMin || baseMax > rectMax;
}

void ScrollZoomer::updateScrollBars()
{
    if (!canvas())
        return;

    const int xAxis = QwtPlotZoomer::xAxis();
    const int yAxis = QwtPlotZoomer::yAxis();
    // The axis names the canvas side on which the bar sits and whose margin makes room for it: for
    // a zoom on the bottom axis, the opposite side is the top.
    const int hAxis = hScrollData->position == OppositeSide ? oppositeAxis(xAxis) : xAxis;
    const int vAxis = vScrollData->position == OppositeSide ? oppositeAxis(yAxis) : yAxis;
    QwtPlotLayout *layout = plot()->plotLayout();

    // Visibility is judged relative to the canvas: a plot that is hidden as a whole (multi-plot
    // mode) must not add the bar's margin again on every rescale.
    const bool showHBar = needScrollBar(Qt::Horizontal);
    if (showHBar) {
        ScrollBar *bar = scrollBar(Qt::Horizontal);
        bar->setPalette(plot()->palette());
        bar->setInverted(!plot()->axisScaleDiv(xAxis).isIncreasing());
        // The base has to be set before the slider, whose position is calculated from it. These
        // calls emit nothing, so they do not come back through scrollBarMoved().
        bar->setBase(zoomBase().left(), zoomBase().right());
        bar->moveSlider(zoomRect().left(), zoomRect().right());
        if (!bar->isVisibleTo(canvas())) {
            bar->show();
            // The margin grows only when the bar appears and shrinks by the bar's extent when it
            // goes: with an extent of 16, a margin of 4 becomes 20 and later 4 again.
            layout->setCanvasMargin(layout->canvasMargin(hAxis) + bar->extent(), hAxis);
        }
    } else if (horizontalScrollBar() && horizontalScrollBar()->isVisibleTo(canvas())) {
        ScrollBar *bar = horizontalScrollBar();
        bar->hide();
        layout->setCanvasMargin(layout->canvasMargin(hAxis) - bar->extent(), hAxis);
    }

    const bool showVBar = needScrollBar(Qt::Vertical);
    if (showVBar) {
        ScrollBar *bar = scrollBar(Qt::Vertical);
        bar->setPalette(plot()->palette());
        // The test is the reverse of the horizontal one: a vertical bar counts downwards, while an
        // increasing y axis grows upwards.
        bar->setInverted(plot()->axisScaleDiv(yAxis).isIncreasing());
        bar->setBase(zoomBase().top(), zoomBase().bottom());
        bar->moveSlider(zoomRect().top(), zoomRect().bottom());
        if (!bar->isVisibleTo(canvas())) {
            bar->show();
            layout->setCanvasMargin(layout->canvasMargin(vAxis) + bar->extent(), vAxis);
        }
    } else if (verticalScrollBar() && verticalScrollBar()->isVisibleTo(canvas())) {
        ScrollBar *bar = verticalScrollBar();
        bar->hide();
        layout->setCanvasMargin(layout->canvasMargin(vAxis) - bar->extent(), vAxis);
    }

    if (showHBar && showVBar) {
        // The corner widget fills the square that neither bar covers.
        if (!m_cornerWidget) {
            m_cornerWidget = new QWidget(canvas());
            m_cornerWidget->setAutoFillBackground(true);
            m_cornerWidget->setPalette(plot()->palette());
        }
        m_cornerWidget->show();
    } else if (m_cornerWidget) {
        m_cornerWidget->hide();
    }

    // This follows the showing and hiding because only shown bars are placed. The layout update
    // then applies the changed margins.
    layoutScrollBars(canvas()->contentsRect());
    plot()->updateLayout();
}

void ScrollZoomer::layoutScrollBars(const QRect &rect)
{
    const int hAxis = hScrollData->position == OppositeSide ? oppositeAxis(xAxis()) : xAxis();
    const int vAxis = vScrollData->position == OppositeSide ? oppositeAxis(yAxis()) : yAxis();

    ScrollBar *hBar = horizontalScrollBar();
    ScrollBar *vBar = verticalScrollBar();
    const int hDim = hBar ? hBar->extent() : 0;
    const int vDim = vBar ? vBar->extent() : 0;
    const bool hShown = hBar && hBar->isVisibleTo(canvas());
    const bool vShown = vBar && vBar->isVisibleTo(canvas());

    if (hShown) {
        int x = rect.x();
        // QRect::bottom() is the last row inside, hence the 1: for rows 0 to 299 and a bar of 16,
        // y is 284.
        const int y = hAxis == QwtPlot::xTop ? rect.top() : rect.bottom() - hDim + 1;
        int width = rect.width();
        if (vShown) {
            // The horizontal bar gives up the corner, and it starts further right if the vertical
            // bar is on the left.
            width -= vDim;
            if (vAxis == QwtPlot::yLeft)
                x += vDim;
        }
        hBar->setGeometry(x, y, width, hDim);
    }
    if (vShown) {
        const int x = vAxis == QwtPlot::yRight ? rect.right() - vDim + 1 : rect.left();
        int y = rect.y();
        int height = rect.height();
        if (hShown) {
            height -= hDim;
            if (hAxis == QwtPlot::xTop)
                y += hDim;
        }
        vBar->setGeometry(x, y, vDim, height);
    }
    // The corner takes its column from the vertical bar and its row from the horizontal one.
    if (hShown && vShown && m_cornerWidget)
        m_cornerWidget->setGeometry(vBar->x(), hBar->y(), vDim, hDim);
}

// Scrolling keeps the size of the zoom rectangle, so the lower end is enough; the other coordinate
// stays as it is.
void ScrollZoomer::scrollBarMoved(Qt::Orientation orientation, double min, double)
{
    if (orientation == Qt::Horizontal)
        moveTo(QPointF(min, zoomRect().top()));
    else
        moveTo(QPointF(zoomRect().left(), min));
    // Tells listeners of zoomed() about scrolling as well.
    emit zoomed(zoomRect());
}

int ScrollZoomer::oppositeAxis(int axis) const
{
    switch (axis) {
    case QwtPlot::xBottom:
        return QwtPlot::xTop;
    case QwtPlot::xTop:
        return QwtPlot::xBottom;
    case QwtPlot::yLeft:
        return QwtPlot::yRight;
    case QwtPlot::yRight:
        return QwtPlot::yLeft;
    // An unknown axis is returned unchanged.
    default:
        return axis;
    }
}
