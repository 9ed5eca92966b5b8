#pragma once

#include "scrollzoomer.h"

/// The plot's zoomer: re-bases on the current view before the first zoom step, so that zooming
/// starts from what auto scaling shows now, and announces every return to the base.
class Zoomer : public ScrollZoomer
{
    Q_OBJECT

public:
    explicit Zoomer(QWidget *canvas);

    void zoom(int offset) override;
    void zoom(const QRectF &rect) override;

signals:
    void unzoomed();
};
