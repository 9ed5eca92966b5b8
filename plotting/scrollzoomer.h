#pragma once

#include <qwt_plot_zoomer.h>

class ScrollBar;
class ScrollData;

/// A rubber-band zoomer that shows a scroll bar inside the canvas along every axis on which the
/// view is narrower than the zoom base, and pans the view when the user moves a bar.
class ScrollZoomer : public QwtPlotZoomer
{
    Q_OBJECT

public:
    enum ScrollBarPosition { ScaleSide, OppositeSide };

    explicit ScrollZoomer(QWidget *canvas);
    ~ScrollZoomer() override;

    ScrollBar *horizontalScrollBar() const;
    ScrollBar *verticalScrollBar() const;

    void setHScrollBarMode(Qt::ScrollBarPolicy mode);
    void setVScrollBarMode(Qt::ScrollBarPolicy mode);
    Qt::ScrollBarPolicy hScrollBarMode() const;
    Qt::ScrollBarPolicy vScrollBarMode() const;

    void setHScrollBarPosition(ScrollBarPosition position);
    void setVScrollBarPosition(ScrollBarPosition position);
    ScrollBarPosition hScrollBarPosition() const;
    ScrollBarPosition vScrollBarPosition() const;

    QWidget *cornerWidget() const;
    virtual void setCornerWidget(QWidget *widget);

    bool eventFilter(QObject *object, QEvent *event) override;

    void rescale() override;

protected:
    virtual ScrollBar *scrollBar(Qt::Orientation orientation);
    virtual void updateScrollBars();
    virtual void layoutScrollBars(const QRect &rect);

private slots:
    void scrollBarMoved(Qt::Orientation orientation, double min, double max);

private:
    bool needScrollBar(Qt::Orientation orientation) const;
    int oppositeAxis(int axis) const;

    QWidget *m_cornerWidget = nullptr;
    ScrollData *hScrollData = nullptr;
    ScrollData *vScrollData = nullptr;
    bool inZoom = false;
    bool alignCanvasToScales[4] = {};
};

/// Where one of the zoomer's scroll bars sits and when it shows.
class ScrollData
{
public:
    ~ScrollData();

    ScrollBar *scrollBar = nullptr;
    ScrollZoomer::ScrollBarPosition position = ScrollZoomer::OppositeSide;
    Qt::ScrollBarPolicy mode = Qt::ScrollBarAsNeeded;
};
