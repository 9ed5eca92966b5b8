#pragma once

#include <QRectF>
#include <QtGlobal>

#include <memory>

/// Ring buffer of the newest samples of one channel. It is always full: a capacity of n holds
/// exactly n samples, new samples replace the oldest, and reading goes from the oldest to the
/// newest. It also keeps the extent of its contents for the plot: x from 0 to the capacity, y
/// over the finite samples held, as of the last addSamples.
class FrameBuffer
{
public:
    explicit FrameBuffer(quint64 capacity);
    FrameBuffer(const FrameBuffer &) = delete;
    FrameBuffer &operator=(const FrameBuffer &) = delete;

    /// Changes the capacity, keeping the newest samples; growing puts zeros in front of them.
    void resize(quint64 capacity);
    /// Appends `count` samples, oldest first; the extent follows them.
    void addSamples(const double *samples, quint64 count);
    /// Sets every sample to 0; the extent stays as it is until the next addSamples.
    void clear();
    /// Makes the ring as a new one of its capacity: every sample 0 and the extent 0..0 at once.
    /// Costs as much as the samples added since it last held only zeros, so that a ring can be
    /// handed out again instead of a new one.
    void reset();

    quint64 size() const { return m_capacity; }
    /// Sample `index` counted from the oldest; `index` must be below size().
    double sample(quint64 index) const
    {
        quint64 position = m_head + index;
        if (position >= m_capacity)
            position -= m_capacity;
        return m_storage[position];
    }
    QRectF boundingRect() const;
    /// The lowest and the highest of samples `first` to `last` (counted from the oldest,
    /// `first` <= `last` < size()), infinities included, NaN values passed over; `minimum` >
    /// `maximum` when there is nothing else. Costs about one step per 16 samples: the plot asks
    /// for it for every pixel column of every frame.
    void extremes(quint64 first, quint64 last, double &minimum, double &maximum) const;
    /// The storage in its own order, for readers that scan long runs: sample `index` is at
    /// position (head() + index) modulo size(), so a run is at most two contiguous pieces.
    const double *storage() const { return m_storage.get(); }
    quint64 head() const { return m_head; }

private:
    // The extent is asked for once per painted frame, while samples may come a million times a
    // second: adding only notes which storage blocks changed, and the extent is brought up to
    // date from the blocks' own extents when it is asked for.
    static constexpr quint64 BlockSize = 1024;
    // Each block is also kept as parts of this many samples, for extremes().
    static constexpr quint64 PartSize = 16;

    quint64 numOfBlocks() const { return (m_capacity + BlockSize - 1) / BlockSize; }
    quint64 numOfParts() const { return (m_capacity + PartSize - 1) / PartSize; }
    void allocateExtents();
    void storageExtremes(quint64 from, quint64 to, double &minimum, double &maximum) const;
    void markWritten(quint64 position, quint64 count);
    void updateBlocks() const;
    void scanBlocks(quint64 first, quint64 last) const;
    void updateExtent() const;

    quint64 m_capacity;
    std::unique_ptr<double[]> m_storage;
    quint64 m_head = 0;
    // Outside of the `m_dirtyCount` positions before the head every sample is 0.
    quint64 m_dirtyCount = 0;

    // Extent of the finite values in each block (+inf..-inf when there is none), valid except
    // for the blocks of the `m_unscannedCount` positions written from `m_unscannedFrom` on.
    mutable std::unique_ptr<double[]> m_blockMin;
    mutable std::unique_ptr<double[]> m_blockMax;
    // Extent of each part's values, infinities included (+inf..-inf when all are NaN).
    mutable std::unique_ptr<double[]> m_partMin;
    mutable std::unique_ptr<double[]> m_partMax;
    mutable quint64 m_unscannedFrom = 0;
    mutable quint64 m_unscannedCount = 0;
    // The rectangle as of the last addSamples, once `m_extentStale` is false.
    mutable QRectF m_boundingRect;
    mutable bool m_extentStale = false;
};
