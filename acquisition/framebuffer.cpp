#include "framebuffer.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <limits>

FrameBuffer::FrameBuffer(quint64 capacity)
    : m_capacity(capacity),
      m_storage(new double[capacity]()),
      m_boundingRect(0, 0, capacity, 0)
{
    allocateExtents();
    markWritten(0, capacity);
}

void FrameBuffer::allocateExtents()
{
    m_blockMin.reset(new double[numOfBlocks()]);
    m_blockMax.reset(new double[numOfBlocks()]);
    m_partMin.reset(new double[numOfParts()]);
    m_partMax.reset(new double[numOfParts()]);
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
    allocateExtents();
    m_unscannedCount = 0;
    markWritten(0, capacity);
    m_dirtyCount = capacity;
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
        m_dirtyCount = std::min<quint64>(m_dirtyCount + n, m_capacity);
        m_head += n;
        if (m_head >= m_capacity)
            m_head -= m_capacity;
    } else {
        std::copy(samples + (n - m_capacity), samples + n, m_storage.get());
        m_head = 0;
        markWritten(0, m_capacity);
        m_dirtyCount = m_capacity;
    }
    m_extentStale = true;
}

void FrameBuffer::clear()
{
    updateExtent();
    std::fill(m_storage.get(), m_storage.get() + m_capacity, 0.0);
    markWritten(0, m_capacity);
    m_dirtyCount = 0;
}

void FrameBuffer::reset()
{
    // The positions written since the ring last held only zeros end at the head, and so do those
    // whose extents are not scanned yet (or these are all of them): the union of both runs is
    // the longer one.
    const quint64 from =
            m_head >= m_dirtyCount ? m_head - m_dirtyCount : m_head + m_capacity - m_dirtyCount;
    const quint64 toEnd = std::min(m_dirtyCount, m_capacity - from);
    std::fill(m_storage.get() + from, m_storage.get() + from + toEnd, 0.0);
    std::fill(m_storage.get(), m_storage.get() + (m_dirtyCount - toEnd), 0.0);
    if (m_dirtyCount > m_unscannedCount) {
        m_unscannedFrom = m_dirtyCount == m_capacity ? 0 : from;
        m_unscannedCount = m_dirtyCount;
    }
    m_dirtyCount = 0;
    // Every block outside of the unscanned run holds zeros only.
    m_boundingRect.setTop(0);
    m_boundingRect.setBottom(0);
    m_extentStale = false;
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
    // The run of unscanned positions may go on from the start of the storage.
    const quint64 toEnd = std::min(m_unscannedCount, m_capacity - m_unscannedFrom);
    scanBlocks(m_unscannedFrom / BlockSize, (m_unscannedFrom + toEnd - 1) / BlockSize);
    if (m_unscannedCount > toEnd)
        scanBlocks(0, (m_unscannedCount - toEnd - 1) / BlockSize);
    m_unscannedCount = 0;
}

void FrameBuffer::scanBlocks(quint64 first, quint64 last) const
{
    const double inf = std::numeric_limits<double>::infinity();
    for (quint64 block = first; block <= last; block++) {
        const quint64 end = std::min((block + 1) * BlockSize, m_capacity);
        double blockMin = inf;
        double blockMax = -inf;
        for (quint64 part = block * BlockSize; part < end; part += PartSize) {
            const double *value = m_storage.get() + part;
            const double *partEnd = m_storage.get() + std::min(part + PartSize, end);
            double partMin = inf;
            double partMax = -inf;
            for (; value < partEnd; ++value) {
                const double v = *value;
                // Comparisons pass NaN over. Infinities are drawn as lines beyond the edge,
                // but would make the extent useless for autoscaling.
                partMin = v < partMin ? v : partMin;
                partMax = v > partMax ? v : partMax;
                const bool finite = std::isfinite(v);
                blockMin = finite && v < blockMin ? v : blockMin;
                blockMax = finite && v > blockMax ? v : blockMax;
            }
            m_partMin[part / PartSize] = partMin;
            m_partMax[part / PartSize] = partMax;
        }
        m_blockMin[block] = blockMin;
        m_blockMax[block] = blockMax;
    }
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

void FrameBuffer::extremes(quint64 first, quint64 last, double &minimum, double &maximum) const
{
    updateBlocks();
    minimum = std::numeric_limits<double>::infinity();
    maximum = -minimum;
    quint64 from = m_head + first;
    if (from >= m_capacity)
        from -= m_capacity;
    const quint64 count = last - first + 1;
    const quint64 piece = std::min(count, m_capacity - from);
    storageExtremes(from, from + piece, minimum, maximum);
    if (count > piece)
        storageExtremes(0, count - piece, minimum, maximum);
}

namespace {

// Widens minimum and maximum by n lows and n highs (the same array for samples). minpd and
// maxpd give their second operand when either one is NaN, as the comparisons below do, so a
// NaN never replaces a bound; independent lanes keep the loop from waiting on itself.
void widen(const double *lows, const double *highs, quint64 n, double &minimum, double &maximum)
{
    quint64 i = 0;
    double low = minimum;
    double high = maximum;
#ifdef __SSE2__
    __m128d low0 = _mm_set1_pd(low), low1 = low0;
    __m128d high0 = _mm_set1_pd(high), high1 = high0;
    for (; i + 4 <= n; i += 4) {
        low0 = _mm_min_pd(_mm_loadu_pd(lows + i), low0);
        low1 = _mm_min_pd(_mm_loadu_pd(lows + i + 2), low1);
        high0 = _mm_max_pd(_mm_loadu_pd(highs + i), high0);
        high1 = _mm_max_pd(_mm_loadu_pd(highs + i + 2), high1);
    }
    double l[2], h[2];
    _mm_storeu_pd(l, _mm_min_pd(low0, low1));
    _mm_storeu_pd(h, _mm_max_pd(high0, high1));
    low = std::min(l[0], l[1]);
    high = std::max(h[0], h[1]);
#endif
    for (; i < n; i++) {
        low = lows[i] < low ? lows[i] : low;
        high = highs[i] > high ? highs[i] : high;
    }
    minimum = low;
    maximum = high;
}

} // namespace

// Widens the extremes by storage positions `from` to `to` (not included): the whole parts from
// their extents, what lies before the first and after the last of them sample by sample.
void FrameBuffer::storageExtremes(quint64 from, quint64 to, double &minimum, double &maximum) const
{
    const double *storage = m_storage.get();
    // The last part of the storage may be short; it is whole when the run ends with the storage.
    const quint64 firstPart = (from + PartSize - 1) / PartSize;
    const quint64 endPart = to == m_capacity ? numOfParts() : to / PartSize;
    // A short run is read faster as it is than in three pieces.
    if (to - from < 16 * PartSize || endPart < firstPart + 2) {
        widen(storage + from, storage + from, to - from, minimum, maximum);
        return;
    }
    const quint64 partsFrom = firstPart * PartSize;
    const quint64 partsTo = std::min(endPart * PartSize, to);
    widen(storage + from, storage + from, partsFrom - from, minimum, maximum);
    widen(m_partMin.get() + firstPart, m_partMax.get() + firstPart, endPart - firstPart, minimum,
            maximum);
    widen(storage + partsTo, storage + partsTo, to - partsTo, minimum, maximum);
}
