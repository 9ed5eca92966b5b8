#pragma once

#include <QRectF>
#include <QtGlobal>

/// Ring buffer of the newest samples of one channel. It is always full: a capacity of n holds
/// exactly n samples, new samples replace the oldest, and reading goes from the oldest to the
/// newest. It also keeps the extent of its contents for the plot: x from 0 to the capacity, y
/// over the finite samples held, as of the last addSamples.
class FrameBuffer
{
public:
    explicit FrameBuffer(quint64 capacity);
    ~FrameBuffer();
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    /// Changes the capacity, keeping the newest samples; growing puts zeros in front of them.
    void resize(quint64 capacity);
    /// Appends `count` samples, oldest first, and brings the extent up to date.
    void addSamples(const double *samples, quint64 count);
    /// Sets every sample to 0; the extent stays as it is until the next addSamples.
    void clear();

    quint64 size() const { return m_capacity; }
    /// Sample `index` counted from the oldest; `index` must be below size().
    double sample(quint64 index) const
    {
        quint64 position = m_head + index;
        if (position >= m_capacity)
            position -= m_capacity;
        return m_storage[position];
    }
    QRectF boundingRect() const { return m_boundingRect; }
    /// The storage in its own order, for readers that scan long runs: sample `index` is at
    /// position (head() + index) modulo size(), so a run is at most two contiguous pieces.
    const double *storage() const { return m_storage; }
    quint64 head() const { return m_head; }

private:
    /// Storage positions, oldest first, whose finite values are still candidates for the
    /// minimum (values rising from front to back) or the maximum (values falling). Kept up to
    /// date sample by sample, so that the extent costs no scan of the whole ring. Each queue is
    /// a ring of `capacity` entries of its own: a position is in it at most once, and appending
    /// allocates nothing. Positions fit 32 bits, as no buffer of 2^32 doubles fits in memory.
    struct ExtremaQueue
    {
        quint32 *positions = nullptr;
        quint64 front = 0;
        quint64 length = 0;
    };

    void rebuildExtrema();
    void append(quint64 position, double value);
    void updateBoundingRect();

    quint64 m_capacity;
    double *m_storage = nullptr;
    quint64 m_head = 0;
    QRectF m_boundingRect;
    ExtremaQueue m_minima;
    ExtremaQueue m_maxima;
};
