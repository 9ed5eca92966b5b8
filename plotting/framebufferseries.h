#pragma once

#include <qwt_series_data.h>

class FrameBuffer;

/// Lets a curve read one channel's ring in place, oldest sample at x = 0.
class FrameBufferSeries : public QwtSeriesData<QPointF>
{
public:
    explicit FrameBufferSeries(FrameBuffer *buffer);

    size_t size() const override;
    QPointF sample(size_t i) const override;
    QRectF boundingRect() const override;

    const FrameBuffer *frameBuffer() const;

private:
    FrameBuffer *m_buffer;
};
