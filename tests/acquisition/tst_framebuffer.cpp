/*
 * Checks the ring of samples in FrameBuffer: what it holds after adding, resizing, clearing and
 * resetting, and the value range it reports. Expected results come from small hand-worked cases
 * and, in the random tests, from plain scans over the samples read back through sample().
 * boundingRect() spans 0 to the capacity in x and the finite minimum (top) to maximum (bottom) in
 * y. That vertical extent is brought up to date by addSamples() and reset(), whereas resize() and
 * clear() leave it as it was until the next add. extremes() answers for a run of samples and,
 * unlike the extent, counts infinities.
 */
#include "framebuffer.h"

#include <QRandomGenerator>
#include <QtTest>

#include <cmath>
#include <limits>
#include <vector>

namespace {

const double notANumber = std::numeric_limits<double>::quiet_NaN();
const double infinity = std::numeric_limits<double>::infinity();

// Reads in logical order, oldest sample first and newest last, wherever the ring's physical start
// lies. The result is as long as the capacity, since slots not yet written read as zeros.
std::vector<double> contents(const FrameBuffer &buffer)
{
    std::vector<double> values;
    for (quint64 i = 0; i < buffer.size(); i++)
        values.push_back(buffer.sample(i));
    return values;
}

// The extent as a scan over every sample held gives it: finite values only, 0..0 without any.
QRectF scannedRect(const FrameBuffer &buffer)
{
    // The first finite value replaces the starting zeros; otherwise samples of 3 and 7 would give
    // 0..7 instead of 3..7.
    bool found = false;
    double minimum = 0, maximum = 0;
    for (double value : contents(buffer)) {
        if (!std::isfinite(value))
            continue;
        minimum = found ? std::min(minimum, value) : value;
        maximum = found ? std::max(maximum, value) : value;
        found = true;
    }
    // setTop() and setBottom() each move one edge and leave the opposite one alone, so the height
    // ends up as maximum - minimum.
    QRectF rect(0, 0, buffer.size(), 0);
    rect.setTop(minimum);
    rect.setBottom(maximum);
    return rect;
}

// A failing QCOMPARE returns only from this helper, not from the test that called it. A caller
// that must stop at a failure has to ask QTest::currentTestFailed().
void compareRects(const QRectF &actual, const QRectF &expected)
{
    QCOMPARE(actual.left(), expected.left());
    QCOMPARE(actual.right(), expected.right());
    QCOMPARE(actual.top(), expected.top());
    QCOMPARE(actual.bottom(), expected.bottom());
}

} // namespace

using Samples = std::vector<double>;
// Lets the vector be stored in a QTest data column and taken out again by QFETCH.
Q_DECLARE_METATYPE(Samples)

class TestFrameBuffer : public QObject
{
    Q_OBJECT

private slots:
    void newBufferIsZeros();
    void addSamples_data();
    void addSamples();
    void resize_data();
    void resize();
    void resizeKeepsExtentUntilNextAdd();
    void clearKeepsExtentUntilNextAdd();
    void resetGivesANewRing_data();
    void resetGivesANewRing();
    void nonFiniteSamples_data();
    void nonFiniteSamples();
    void extentMatchesFullScan();
    void extremesMatchFullScan();
    void zeroCapacityTouchesNothing();
};

void TestFrameBuffer::newBufferIsZeros()
{
    FrameBuffer buffer(5);
    QCOMPARE(buffer.size(), quint64(5));
    QCOMPARE(contents(buffer), Samples(5, 0.0));
    QCOMPARE(buffer.boundingRect(), QRectF(0, 0, 5, 0));
}

void TestFrameBuffer::addSamples_data()
{
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<QVector<Samples>>("blocks");
    QTest::addColumn<Samples>("expected");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");

    // Unwritten slots count as samples of 0, so the top is 0 here and not 1.
    QTest::newRow("partly filled") << quint64(5) << QVector<Samples>{ { 1, 2, 3 } }
                                   << Samples{ 0, 0, 1, 2, 3 } << 0.0 << 3.0;
    // Only the last five of the seven samples survive; 1 and 2 must not affect the extent.
    QTest::newRow("block longer than capacity")
            << quint64(5) << QVector<Samples>{ { 1, 2, 3, 4, 5, 6, 7 } } << Samples{ 3, 4, 5, 6, 7 }
            << 3.0 << 7.0;
    // The 4 takes the last free slot and the 5 replaces the 1, so a single block is written in two
    // pieces.
    QTest::newRow("block wraps around the end")
            << quint64(4) << QVector<Samples>{ { 1, 2, 3 }, { 4, 5 } } << Samples{ 2, 3, 4, 5 }
            << 2.0 << 5.0;
    // 1 + 3 samples fill the ring exactly, so the following block has to start at the beginning
    // again.
    QTest::newRow("block fills up to the end")
            << quint64(4) << QVector<Samples>{ { 1 }, { 2, 3, 4 }, { 5 } } << Samples{ 2, 3, 4, 5 }
            << 2.0 << 5.0;
    // The block starts one slot in, yet replaces everything, the 9 included.
    QTest::newRow("block of exactly the capacity")
            << quint64(3) << QVector<Samples>{ { 9 }, { 1, 2, 3 } } << Samples{ 1, 2, 3 } << 1.0
            << 3.0;
    QTest::newRow("negative samples beside zeros") << quint64(4) << QVector<Samples>{ { -3, -1 } }
                                                   << Samples{ 0, 0, -3, -1 } << -3.0 << 0.0;
    QTest::newRow("positive samples beside zeros")
            << quint64(4) << QVector<Samples>{ { 2, 7 } } << Samples{ 0, 0, 2, 7 } << 0.0 << 7.0;
    // Adding 2 pushes out 100 and adding 3 pushes out -100. The extent has to shrink on both
    // sides, which widening it with new samples alone would not do.
    QTest::newRow("old extreme leaves the ring")
            << quint64(3) << QVector<Samples>{ { 100, -100, 1 }, { 2 }, { 3 } }
            << Samples{ 1, 2, 3 } << 1.0 << 3.0;
    // data() of an empty vector may be null, so a block of size 0 must not be read.
    QTest::newRow("empty block") << quint64(3) << QVector<Samples>{ { 1, 2 }, {} }
                                 << Samples{ 0, 1, 2 } << 0.0 << 2.0;
}

void TestFrameBuffer::addSamples()
{
    QFETCH(quint64, capacity);
    QFETCH(QVector<Samples>, blocks);
    QFETCH(Samples, expected);
    QFETCH(double, top);
    QFETCH(double, bottom);

    FrameBuffer buffer(capacity);
    for (const Samples &block : blocks)
        buffer.addSamples(block.data(), block.size());
    QCOMPARE(contents(buffer), expected);
    QCOMPARE(buffer.boundingRect().left(), 0.0);
    QCOMPARE(buffer.boundingRect().right(), double(capacity));
    QCOMPARE(buffer.boundingRect().top(), top);
    QCOMPARE(buffer.boundingRect().bottom(), bottom);
}

void TestFrameBuffer::resize_data()
{
    QTest::addColumn<quint64>("capacity");
    QTest::addColumn<Samples>("expected");

    // Shrinking drops the oldest samples; growing puts zeros in front of them, so the newest
    // sample stays last.
    QTest::newRow("shrink") << quint64(3) << Samples{ 3, 4, 5 };
    QTest::newRow("grow") << quint64(7) << Samples{ 0, 0, 1, 2, 3, 4, 5 };
    QTest::newRow("same") << quint64(5) << Samples{ 1, 2, 3, 4, 5 };
    QTest::newRow("to one") << quint64(1) << Samples{ 5 };
}

void TestFrameBuffer::resize()
{
    QFETCH(quint64, capacity);
    QFETCH(Samples, expected);

    // Start from a wrapped ring (head in the middle) so that the logical order matters.
    FrameBuffer buffer(5);
    // Seven samples go into five slots: both 9s are overwritten, and the next write position is 7
    // mod 5 = 2.
    const Samples first{ 9, 9, 1, 2 }, second{ 3, 4, 5 };
    buffer.addSamples(first.data(), first.size());
    buffer.addSamples(second.data(), second.size());
    QCOMPARE(contents(buffer), (Samples{ 1, 2, 3, 4, 5 }));

    buffer.resize(capacity);
    QCOMPARE(buffer.size(), capacity);
    QCOMPARE(contents(buffer), expected);
    // Only the width is compared at this point, because the vertical extent still belongs to the
    // samples before the resize.
    QCOMPARE(buffer.boundingRect().right(), double(capacity));

    // One more sample shows that writing goes on in the right place after the resize: the oldest
    // value must leave, so 3, 4, 5 becomes 4, 5, 6.
    const double next = 6;
    buffer.addSamples(&next, 1);
    Samples shifted(expected.begin() + 1, expected.end());
    shifted.push_back(6);
    QCOMPARE(contents(buffer), shifted);
    compareRects(buffer.boundingRect(), scannedRect(buffer));
}

void TestFrameBuffer::resizeKeepsExtentUntilNextAdd()
{
    FrameBuffer buffer(5);
    const Samples samples{ -4, 1, 2, 3, 8 };
    buffer.addSamples(samples.data(), samples.size());
    buffer.resize(2);
    // The ring now holds just 3 and 8, but the extent is still -4..8, a height of 12, over the new
    // width of 2.
    QCOMPARE(buffer.boundingRect(), QRectF(0, -4, 2, 12));

    const double next = 5;
    buffer.addSamples(&next, 1);
    QCOMPARE(contents(buffer), (Samples{ 8, 5 }));
    // The add brings the extent down to what is held, 5..8, so the top is 5 and the height 3.
    QCOMPARE(buffer.boundingRect(), QRectF(0, 5, 2, 3));
}

void TestFrameBuffer::clearKeepsExtentUntilNextAdd()
{
    FrameBuffer buffer(4);
    const Samples samples{ 1, 2, 3 };
    buffer.addSamples(samples.data(), samples.size());
    buffer.clear();
    QCOMPARE(contents(buffer), Samples(4, 0.0));
    // All samples are zero by now, but the height of 3 from the earlier 0..3 remains.
    QCOMPARE(buffer.boundingRect(), QRectF(0, 0, 4, 3));

    const double next = -2;
    buffer.addSamples(&next, 1);
    QCOMPARE(contents(buffer), (Samples{ 0, 0, 0, -2 }));
    QCOMPARE(buffer.boundingRect(), QRectF(0, -2, 4, 2));
}

using Steps = std::vector<int>;
Q_DECLARE_METATYPE(Steps)

void TestFrameBuffer::resetGivesANewRing_data()
{
    // Before the reset: blocks of this many samples (1, 2, 3, ...), -1 a clear, -2 a resize to
    // the capacity and back.
    QTest::addColumn<int>("capacity");
    QTest::addColumn<Steps>("steps");
    QTest::newRow("new ring") << 5 << Steps{};
    QTest::newRow("part of it") << 5 << Steps{ 2 };
    // 2 + 3 samples end exactly at the end of the ring, while 3 + 4 in the next row go two slots
    // past it.
    QTest::newRow("up to the end") << 5 << Steps{ 2, 3 };
    QTest::newRow("round the end") << 5 << Steps{ 3, 4 };
    QTest::newRow("more than it holds") << 5 << Steps{ 12 };
    QTest::newRow("several times round") << 5 << Steps{ 3, 3, 3, 3 };
    QTest::newRow("after a clear") << 5 << Steps{ 3, -1, 1 };
    QTest::newRow("after a resize") << 5 << Steps{ 4, -2 };
    QTest::newRow("long ring, one sample") << 5000 << Steps{ 1 };
    // 4000 + 1500 is 500 more than the capacity, so the second block wraps in a long ring too.
    QTest::newRow("long ring, round the end") << 5000 << Steps{ 4000, 1500 };
}

void TestFrameBuffer::resetGivesANewRing()
{
    QFETCH(int, capacity);
    QFETCH(Steps, steps);
    FrameBuffer buffer(capacity);
    // Counts on across blocks, so the samples are all different and none is 0: steps 3, 4 give
    // 1..3 and then 4..7. Anything left over from before the reset would show up among the zeros.
    double next = 1;
    for (int step : steps) {
        if (step == -1) {
            buffer.clear();
        } else if (step == -2) {
            // Growing by three puts three zeros in front, and shrinking back drops them again, so
            // the values survive while the ring is resized twice.
            buffer.resize(capacity + 3);
            buffer.resize(capacity);
        } else {
            Samples block;
            for (int i = 0; i < step; i++)
                block.push_back(next++);
            buffer.addSamples(block.data(), block.size());
        }
    }

    buffer.reset();
    QCOMPARE(contents(buffer), Samples(capacity, 0.0));
    // Unlike clear(), reset() drops the old extent at once, without waiting for an add.
    compareRects(buffer.boundingRect(), QRectF(0, 0, capacity, 0));

    // From now on it is a new ring given the same samples.
    FrameBuffer fresh(capacity);
    const Samples later{ -4, 9 };
    buffer.addSamples(later.data(), later.size());
    fresh.addSamples(later.data(), later.size());
    QCOMPARE(contents(buffer), contents(fresh));
    compareRects(buffer.boundingRect(), fresh.boundingRect());
    double minimum = 0, maximum = 0;
    // Both ends of the range are included, so capacity - 1 covers the whole ring. An old maximum
    // kept from before the reset, such as 5500 in the last row, would show up here.
    buffer.extremes(0, capacity - 1, minimum, maximum);
    QCOMPARE(minimum, -4.0);
    QCOMPARE(maximum, 9.0);
}

void TestFrameBuffer::nonFiniteSamples_data()
{
    QTest::addColumn<Samples>("samples");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");

    QTest::newRow("nan first") << Samples{ notANumber, 1, 2 } << 1.0 << 2.0;
    QTest::newRow("nan in between") << Samples{ -1, notANumber, 2 } << -1.0 << 2.0;
    // The infinities are left out of the extent, so the 3 is both its top and its bottom.
    QTest::newRow("infinities") << Samples{ -infinity, 3, infinity } << 3.0 << 3.0;
    // Without any finite value the extent falls back to 0..0.
    QTest::newRow("nothing finite") << Samples{ notANumber, infinity, -infinity } << 0.0 << 0.0;
}

void TestFrameBuffer::nonFiniteSamples()
{
    QFETCH(Samples, samples);
    QFETCH(double, top);
    QFETCH(double, bottom);

    FrameBuffer buffer(samples.size());
    buffer.addSamples(samples.data(), samples.size());
    QCOMPARE(buffer.boundingRect().top(), top);
    QCOMPARE(buffer.boundingRect().bottom(), bottom);
    QCOMPARE(buffer.boundingRect().width(), double(samples.size()));

    // Once the non-finite values have left the ring, the extent is an ordinary one again.
    const Samples fresh(samples.size(), 7.0);
    // Adds one sample only, so the oldest leaves and other non-finite values may stay: NaN, 1, 2
    // becomes 1, 2, 7, but -infinity, 3, infinity becomes 3, infinity, 7.
    buffer.addSamples(fresh.data(), 1);
    compareRects(buffer.boundingRect(), scannedRect(buffer));
    buffer.addSamples(fresh.data(), fresh.size());
    QCOMPARE(buffer.boundingRect(), QRectF(0, 7, samples.size(), 0));
}

// Random blocks, capacities, resizes and clears: after every addSamples the extent is the one
// a scan of the whole ring gives.
void TestFrameBuffer::extentMatchesFullScan()
{
    // The fixed seed makes each run draw the same sequence, so a failure can be repeated.
    QRandomGenerator random(20261221);
    for (int round = 0; round < 60; round++) {
        // Small rings and rings of several thousand samples, whose extent is kept per part.
        const int largest = round % 3 == 0 ? 5000 : 50;
        // The 1 + keeps the capacity above zero; the empty ring has a test of its own.
        FrameBuffer buffer(1 + random.bounded(largest));
        // The extent as of the last addSamples; resize and clear leave it.
        QRectF expected = buffer.boundingRect();
        for (int step = 0; step < 200; step++) {
            const int action = random.bounded(100);
            if (action < 3) {
                buffer.resize(1 + random.bounded(largest));
                // Only the right edge follows a resize; top and bottom stay at their values from
                // the last add or reset.
                expected.setRight(buffer.size());
            } else if (action < 5) {
                buffer.clear();
            } else if (action < 7) {
                buffer.reset();
                expected = QRectF(0, 0, buffer.size(), 0);
                QCOMPARE(contents(buffer), Samples(buffer.size(), 0.0));
            } else {
                // Mostly short blocks, as the readers deliver them, now and then more than the
                // ring holds.
                const int longest = random.bounded(10) == 0 ? int(buffer.size()) * 2 : 20;
                // The length can be 0. Even an empty block must refresh the extent after a resize
                // or clear, since the expected one is scanned anew below.
                Samples block(random.bounded(longest + 1));
                for (double &value : block) {
                    const int kind = random.bounded(40);
                    // Few distinct values, so that ties between equal extremes are common.
                    value = kind == 0   ? notANumber
                            : kind == 1 ? infinity
                            : kind == 2 ? -infinity
                                        : random.bounded(21) - 10;
                }
                buffer.addSamples(block.data(), block.size());
                expected = scannedRect(buffer);
            }
            // Asked for now and then, as a plot does, and at the end of each round.
            if (random.bounded(3) == 0 || step == 199)
                compareRects(buffer.boundingRect(), expected);
            // compareRects() returns here even when it failed, so without this check the loops
            // would run on after the first mismatch.
            if (QTest::currentTestFailed())
                return;
        }
    }
}

// The extremes of any run of samples, as a scan over it gives them: infinities included, NaN
// passed over, nothing (min > max) for a run of NaN.
void TestFrameBuffer::extremesMatchFullScan()
{
    QRandomGenerator random(3);
    for (int round = 0; round < 40; round++) {
        // Odd rounds use rings of up to 100 samples, even rounds up to 3000.
        FrameBuffer buffer(1 + random.bounded(round % 2 ? 100 : 3000));
        for (int step = 0; step < 100; step++) {
            // Lengths run from 0 to the capacity + 39, so some blocks are longer than the ring.
            Samples block(random.bounded(int(buffer.size()) + 40));
            for (double &value : block) {
                const int kind = random.bounded(60);
                value = kind == 0   ? notANumber
                        : kind == 1 ? infinity
                        : kind == 2 ? -infinity
                                    : random.bounded(2001) - 1000;
            }
            buffer.addSamples(block.data(), block.size());
            // The queries below can follow a clear or reset directly, with no add in between.
            // extremes() must therefore reflect the zeros at once, where boundingRect() may keep
            // an old extent after a clear.
            if (random.bounded(4) == 0)
                buffer.clear();
            else if (random.bounded(8) == 0)
                buffer.reset();
            const Samples held = contents(buffer);
            for (int query = 0; query < 5; query++) {
                quint64 first = random.bounded(quint32(buffer.size()));
                quint64 last = random.bounded(quint32(buffer.size()));
                // The range is inclusive and needs first <= last; equal ends ask for a single
                // sample.
                if (first > last)
                    std::swap(first, last);
                // Starting from the reversed infinities makes a run of nothing but NaN end as
                // infinity..-infinity, the min > max that stands for no value.
                double low = infinity, high = -infinity;
                for (quint64 i = first; i <= last; i++) {
                    // A comparison with NaN is false, so a NaN leaves both bounds as they are,
                    // while infinities take part like other values.
                    low = held[i] < low ? held[i] : low;
                    high = held[i] > high ? held[i] : high;
                }
                double minimum = 0, maximum = 0;
                buffer.extremes(first, last, minimum, maximum);
                // Exact comparison works because the bounds are copied samples or the starting
                // infinities, and equal infinities compare as equal.
                if (minimum != low || maximum != high)
                    QFAIL(qPrintable(QStringLiteral("%1..%2 of %3: %4..%5, not %6..%7")
                                             .arg(first)
                                             .arg(last)
                                             .arg(buffer.size())
                                             .arg(minimum)
                                             .arg(maximum)
                                             .arg(low)
                                             .arg(high)));
            }
        }
    }
}

void TestFrameBuffer::zeroCapacityTouchesNothing()
{
    // With no slots there is nothing to write to, and an index taken modulo the capacity would
    // divide by zero. Adding and clearing must therefore leave such a ring alone.
    FrameBuffer buffer(0);
    const Samples samples{ 1, 2, 3 };
    buffer.addSamples(samples.data(), samples.size());
    buffer.clear();
    QCOMPARE(buffer.size(), quint64(0));
    QCOMPARE(buffer.boundingRect(), QRectF(0, 0, 0, 0));

    // The samples offered at capacity 0 are gone: growing gives three zeros, and the ring then
    // works as usual, with 1, 2, 3 giving a top of 1 and a height of 2.
    buffer.resize(3);
    QCOMPARE(contents(buffer), Samples(3, 0.0));
    buffer.addSamples(samples.data(), samples.size());
    QCOMPARE(contents(buffer), samples);
    QCOMPARE(buffer.boundingRect(), QRectF(0, 1, 3, 2));
}

QTEST_MAIN(TestFrameBuffer)
#include "tst_framebuffer.moc"
