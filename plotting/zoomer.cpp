#include "zoomer.h"

#include <QPalette>
#include <QWidget>

Zoomer::Zoomer(QWidget *canvas) : ScrollZoomer(canvas)
{
    auto *corner = new QWidget;
    corner->setStyleSheet(QStringLiteral("background-color:%1;")
                                  .arg(corner->palette().color(QPalette::Window).name()));
    setCornerWidget(corner);
}

void Zoomer::zoom(int offset)
{
    ScrollZoomer::zoom(offset);
    if (zoomRectIndex() == 0)
        emit unzoomed();
}

void Zoomer::zoom(const QRectF &rect)
{
    // The axes have been auto scaling since the last zoom: start from what they show now.
    if (zoomRectIndex() == 0)
        setZoomBase(false);
    ScrollZoomer::zoom(rect);
}
