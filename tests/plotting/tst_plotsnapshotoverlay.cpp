/*
 * Lays a PlotSnapshotOverlay over a plain white widget and reads the colours that result. The
 * tests check that its frame fades and ends with a single done signal, that it follows the size of
 * the widget below, and that it lets mouse clicks through. Colours are taken from a grab of the
 * parent widget, so they show the overlay blended with what lies under it.
 */
#include "plotsnapshotoverlay.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

class TestPlotSnapshotOverlay : public QObject
{
    Q_OBJECT

private slots:
    void flashFadesAndEnds();
    void frameFollowsResize();
    void clicksReachTheWidgetBelow();

private:
    static QColor colourAt(QWidget *widget, QPoint point)
    {
        // The picture is in device pixels, so the point is scaled: at a ratio of 2, (2, 100) is
        // read at (4, 200).
        const QImage image = widget->grab().toImage();
        return QColor(image.pixel(point * image.devicePixelRatio()));
    }
};

// Stands in for the plot canvas: counts the mouse presses it receives.
class Canvas : public QWidget
{
public:
    int m_presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { m_presses++; }
};

void TestPlotSnapshotOverlay::flashFadesAndEnds()
{
    QWidget canvas;
    canvas.setStyleSheet(QStringLiteral("background-color: white;"));
    canvas.resize(300, 200);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));

    QElapsedTimer clock;
    clock.start();
    auto *overlay = new PlotSnapshotOverlay(&canvas, Qt::black);
    QSignalSpy done(overlay, &PlotSnapshotOverlay::done);

    // Nearly opaque at the first repaints: the outer 10 pixels, not the inside. A busy machine
    // may let the wait run well into the fade, which then tells nothing.
    QTest::qWait(40);
    if (clock.elapsed() > 150)
        QSKIP("the wait overshot the start of the fade");
    // Black over white leaves red at 255 times the transparency, so a value below 80 means more
    // than two thirds opaque.
    const QColor edge = colourAt(&canvas, QPoint(2, 100));
    QVERIFY2(edge.red() < 80, qPrintable(edge.name()));
    QCOMPARE(colourAt(&canvas, QPoint(12, 100)), QColor(Qt::white));

    QTest::qWait(300);
    const QColor faded = colourAt(&canvas, QPoint(2, 100));
    QVERIFY2(faded.red() > edge.red() + 60, qPrintable(faded.name()));

    // A coarse timer may fire up to 5 % early.
    QVERIFY(done.wait(1000));
    QVERIFY(clock.elapsed() >= 470);
    QCOMPARE(done.count(), 1);
    QCOMPARE(colourAt(&canvas, QPoint(2, 100)), QColor(Qt::white));
    QTest::qWait(100); // no second end: a fixed wait
    QCOMPARE(done.count(), 1);
    delete overlay;
}

void TestPlotSnapshotOverlay::frameFollowsResize()
{
    QWidget canvas;
    canvas.setStyleSheet(QStringLiteral("background-color: white;"));
    canvas.resize(300, 200);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    PlotSnapshotOverlay overlay(&canvas, Qt::black);

    // Only the parent is resized; the overlay has to notice by itself.
    canvas.resize(500, 400);
    QTRY_COMPARE(overlay.size(), QSize(500, 400));
    QTRY_VERIFY(colourAt(&canvas, QPoint(495, 395)).red() < 100);
    // This point lay in the frame's corner at the old size and must now be clear.
    QCOMPARE(colourAt(&canvas, QPoint(295, 195)), QColor(Qt::white));
}

void TestPlotSnapshotOverlay::clicksReachTheWidgetBelow()
{
    Canvas canvas;
    canvas.resize(300, 200);
    canvas.show();
    QVERIFY(QTest::qWaitForWindowExposed(&canvas));
    PlotSnapshotOverlay overlay(&canvas, Qt::white);

    // childAt() passes over children that are transparent to the mouse, so null means the overlay
    // does not take the point.
    QWidget *target = canvas.childAt(QPoint(5, 5));
    QVERIFY(target == nullptr || target == &canvas);
    QTest::mouseClick(&canvas, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(canvas.m_presses, 1);
}

QTEST_MAIN(TestPlotSnapshotOverlay)
#include "tst_plotsnapshotoverlay.moc"
