#include "framebuffer.h"

#include <algorithm>
#include <cmath>

FrameBuffer::FrameBuffer(quint64 capacity)
    : m_capacity(capacity),
      m_storage(new double[capacity]()),
      m_boundingRect(0, 0, capacity, 0)
{
    m_minima.positions = new quint32[capacity];
    m_maxima.positions = new quint32[capacity];
    rebuildExtrema();
}

FrameBuffer::~FrameBuffer()
{
    delete[] m_storage;
    delete[] m_minima.positions;
    delete[] m_maxima.positions;
}

void FrameBuffer::resize(quint64 capacity)
{
    if (capacity == m_capacity)
        return;

    double *storage = new double[capacity]();
    // Growing puts the old samples at the end, behind zeros; shrinking keeps the newest.
    const qint64 shift = qint64(capacity) - qint64(m_capacity);
    for (quint64 i = quint64(std::max<qint64>(shift, 0)); i < capacity; i++)
        storage[i] = sample(quint64(qint64(i) - shift));

    delete[] m_storage;
    delete[] m_minima.positions;
    delete[] m_maxima.positions;
    m_storage = storage;
    m_minima.positions = new quint32[capacity];
    m_maxima.positions = new quint32[capacity];
    m_capacity = capacity;
    m_head = 0;
    m_boundingRect.setRight(capacity);
    rebuildExtrema();
}

void FrameBuffer::addSamples(const double *samples, quint64 count)
{
    // Only counts below 2^32 reach here.
    const quint32 n = quint32(count);
    if (m_capacity == 0)
        return;

    if (n < m_capacity) {
        for (quint32 i = 0; i < n; i++) {
            append(m_head, samples[i]);
            m_head = m_head + 1 == m_capacity ? 0 : m_head + 1;
        }
    } else {
        std::copy(samples + (n - m_capacity), samples + n, m_storage);
        m_head = 0;
        rebuildExtrema();
    }
    updateBoundingRect();
}

void FrameBuffer::clear()
{
    std::fill(m_storage, m_storage + m_capacity, 0.0);
    rebuildExtrema();
}

void FrameBuffer::rebuildExtrema()
{
    m_minima.front = m_minima.length = 0;
    m_maxima.front = m_maxima.length = 0;
    quint64 position = m_head;
    for (quint64 i = 0; i < m_capacity; i++) {
        append(position, m_storage[position]);
        position = position + 1 == m_capacity ? 0 : position + 1;
    }
}

// Writes `value` at `position`, the position of the oldest sample, which leaves the ring.
void FrameBuffer::append(quint64 position, double value)
{
    const quint64 capacity = m_capacity;
    auto slot = [capacity](const ExtremaQueue &queue, quint64 offset) -> quint32 & {
        quint64 i = queue.front + offset;
        return queue.positions[i >= capacity ? i - capacity : i];
    };
    // The oldest sample can only be at the front of a queue.
    for (ExtremaQueue *queue : { &m_minima, &m_maxima }) {
        if (queue->length > 0 && slot(*queue, 0) == position) {
            queue->front = queue->front + 1 == capacity ? 0 : queue->front + 1;
            queue->length--;
        }
    }

    m_storage[position] = value;
    if (!std::isfinite(value))
        return;

    while (m_minima.length > 0 && m_storage[slot(m_minima, m_minima.length - 1)] >= value)
        m_minima.length--;
    slot(m_minima, m_minima.length++) = quint32(position);
    while (m_maxima.length > 0 && m_storage[slot(m_maxima, m_maxima.length - 1)] <= value)
        m_maxima.length--;
    slot(m_maxima, m_maxima.length++) = quint32(position);
}

void FrameBuffer::updateBoundingRect()
{
    // Non-finite samples take no part: a NaN or an infinity would make the extent useless for
    // autoscaling. Without any finite sample the extent is 0 to 0.
    double minimum = 0;
    double maximum = 0;
    if (m_minima.length > 0) {
        minimum = m_storage[m_minima.positions[m_minima.front]];
        maximum = m_storage[m_maxima.positions[m_maxima.front]];
    }
    m_boundingRect.setTop(minimum);
    m_boundingRect.setBottom(maximum);
}
