#include "framebufferseries.h"

#include "framebuffer.h"

FrameBufferSeries::FrameBufferSeries(FrameBuffer *buffer) : buffer(buffer) { }

size_t FrameBufferSeries::size() const
{
    return buffer->size();
}

QPointF FrameBufferSeries::sample(size_t i) const
{
    return QPointF(i, buffer->sample(i));
}

QRectF FrameBufferSeries::boundingRect() const
{
    return buffer->boundingRect();
}

const FrameBuffer *FrameBufferSeries::frameBuffer() const
{
    return buffer;
}
