/*
 * Only a pointer to the ring is kept, so size, values and bounds follow its current content, with
 * the index itself as x.
 */
#include "framebufferseries.h"

#include "framebuffer.h"

FrameBufferSeries::FrameBufferSeries(FrameBuffer *buffer) : m_buffer(buffer) { }

size_t FrameBufferSeries::size() const
{
    return m_buffer->size();
}

QPointF FrameBufferSeries::sample(size_t i) const
{
    return QPointF(i, m_buffer->sample(i));
}

QRectF FrameBufferSeries::boundingRect() const
{
    return m_buffer->boundingRect();
}

const FrameBuffer *FrameBufferSeries::frameBuffer() const
{
    return m_buffer;
}
