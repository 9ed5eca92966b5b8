#include "framebuffer.h"

#include <algorithm>
#include <cmath>
#include <limits>

FrameBuffer::FrameBuffer(quint64 capacity)
    : m_capacity(capacity),
      m_storage(new double[capacity]()),
      m_blockMin(new double[numOfBlocks()]),
      m_blockMax(new double[numOfBlocks()]),
      m_boundingRect(0, 0, capacity, 0)
{
    markWritten(0, capacity);
}

void FrameBuffer::resize(quint64 capacity)
{
    if (capacity == m_capacity)
        return;
    // The extent of the old contents stays until the next addSamples.
    updateExtent();

    std::unique_ptr<double[]> storage(new double[capacity]());
    // Growing puts the old samples at the end, behind zeros; shrinking keeps the newest.
    const qint64 shift = qint64(capacity) - qint64(m_capacity);
    for (quint64 i = quint64(std::max<qint64>(shift, 0)); i < capacity; i++)
        storage[i] = sample(quint64(qint64(i) - shift));

    m_storage = std::move(storage);
    m_capacity = capacity;
    m_head = 0;
    m_blockMin.reset(new double[numOfBlocks()]);
    m_blockMax.reset(new double[numOfBlocks()]);
    m_unscannedCount = 0;
    markWritten(0, capacity);
    m_boundingRect.setRight(capacity);
}

void FrameBuffer::addSamples(const double *samples, quint64 count)
{
    // Only counts below 2^32 reach here.
    const quint32 n = quint32(count);
    if (m_capacity == 0)
        return;

    if (n < m_capacity) {
        const quint64 toEnd = std::min<quint64>(n, m_capacity - m_head);
        std::copy(samples, samples + toEnd, m_storage.get() + m_head);
        std::copy(samples + toEnd, samples + n, m_storage.get());
        if (n > 0)
            markWritten(m_head, n);
        m_head += n;
        if (m_head >= m_capacity)
            m_head -= m_capacity;
    } else {
        std::copy(samples + (n - m_capacity), samples + n, m_storage.get());
        m_head = 0;
        markWritten(0, m_capacity);
    }
    m_extentStale = true;
}

void FrameBuffer::clear()
{
    updateExtent();
    std::fill(m_storage.get(), m_storage.get() + m_capacity, 0.0);
    markWritten(0, m_capacity);
}

QRectF FrameBuffer::boundingRect() const
{
    updateExtent();
    return m_boundingRect;
}

// Writes go round the ring in order, so the positions not scanned yet are one run from the
// first of them.
void FrameBuffer::markWritten(quint64 position, quint64 count)
{
    if (m_unscannedCount == 0)
        m_unscannedFrom = position;
    m_unscannedCount = std::min(m_unscannedCount + count, m_capacity);
    if (m_unscannedCount == m_capacity)
        m_unscannedFrom = 0;
}

void FrameBuffer::updateBlocks() const
{
    if (m_unscannedCount == 0)
        return;
    const quint64 blocks = numOfBlocks();
    const quint64 first = m_unscannedFrom / BlockSize;
    const quint64 last = (m_unscannedFrom + m_unscannedCount - 1) / BlockSize;
    const quint64 touched = std::min(last - first + 1, blocks);
    for (quint64 k = 0; k < touched; k++) {
        const quint64 block = (first + k) % blocks;
        const double *value = m_storage.get() + block * BlockSize;
        const double *end = m_storage.get() + std::min((block + 1) * BlockSize, m_capacity);
        double minimum = std::numeric_limits<double>::infinity();
        double maximum = -minimum;
        for (; value < end; ++value) {
            // Non-finite samples take no part: a NaN or an infinity would make the extent
            // useless for autoscaling.
            const double v = *value;
            const bool finite = std::isfinite(v);
            minimum = finite && v < minimum ? v : minimum;
            maximum = finite && v > maximum ? v : maximum;
        }
        m_blockMin[block] = minimum;
        m_blockMax[block] = maximum;
    }
    m_unscannedCount = 0;
}

void FrameBuffer::updateExtent() const
{
    if (!m_extentStale)
        return;
    updateBlocks();
    double minimum = std::numeric_limits<double>::infinity();
    double maximum = -minimum;
    const quint64 blocks = numOfBlocks();
    for (quint64 block = 0; block < blocks; block++) {
        minimum = std::min(minimum, m_blockMin[block]);
        maximum = std::max(maximum, m_blockMax[block]);
    }
    // Without any finite sample the extent is 0 to 0.
    if (minimum > maximum)
        minimum = maximum = 0;
    m_boundingRect.setTop(minimum);
    m_boundingRect.setBottom(maximum);
    m_extentStale = false;
}
