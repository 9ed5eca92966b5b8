/*
 * Tests an LED widget by its signals, its properties and its pixels, and a blinking LED by the
 * onChanged signals it sends. The pixel tests render the widget on a transparent image, then
 * compare the rectangle of painted pixels or the colour at single points. The blinking tests
 * shorten the period first, start the blinking and let the event loop run while a signal spy
 * counts. The LED starts lit, so an even number of toggles leaves it lit and an odd number leaves
 * it dark.
 */
#include "blinkyledwidget.h"
#include "ledwidget.h"

#include <QImage>
#include <QSignalSpy>
#include <QtTest>

class tst_LedWidget : public QObject
{
    Q_OBJECT

private slots:
    void defaults();
    void setOnEmitsOnlyOnChange();
    void setColorEmitsOnlyOnChange();
    void toggleAndTurn();
    void properties();
    void drawnCentred_data();
    void drawnCentred();
    void offIsDarkerWithoutGlow();
    void litBodyHasTheColour();

    void countedBlink_data();
    void countedBlink();
    void continuousBlinking();
    void blinkIgnoredWhileBlinking();
    void stopDoesNotEndCountedBlink();
    void period();
};

namespace {
// Draws the widget alone, without any background, on a transparent image.
QImage render(LedWidget &led)
{
    QImage image(led.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background flag. Pixels the LED does not paint thus
    // keep alpha 0, on which paintedRect relies.
    led.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

// Smallest rectangle holding every pixel more opaque than minAlpha.
QRect paintedRect(const QImage &image, int minAlpha)
{
    // Starts as a null rectangle. Uniting with it gives the other operand, so the first matching
    // pixel sets the rectangle, and an image without one returns a null rectangle.
    QRect rect;
    for (int y = 0; y < image.height(); y++) {
        for (int x = 0; x < image.width(); x++) {
            if (qAlpha(image.pixel(x, y)) > minAlpha)
                rect |= QRect(x, y, 1, 1);
        }
    }
    return rect;
}
} // namespace

void tst_LedWidget::defaults()
{
    LedWidget led;
    QVERIFY(led.isOn());
    QCOMPARE(led.color(), QColor(107, 223, 51, 255));
    QCOMPARE(led.size(), QSize(20, 20));
    QCOMPARE(led.sizeHint(), QSize(20, 20));
    QCOMPARE(led.minimumSizeHint(), QSize(10, 10));
}

void tst_LedWidget::setOnEmitsOnlyOnChange()
{
    LedWidget led;
    QSignalSpy spy(&led, &LedWidget::onChanged);
    // The LED is lit from the start, so this changes nothing and must stay silent.
    led.setOn(true);
    QCOMPARE(spy.count(), 0);
    led.setOn(false);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toBool(), false);
    QVERIFY(!led.isOn());
    led.setOn(false);
    QCOMPARE(spy.count(), 1);
}

void tst_LedWidget::setColorEmitsOnlyOnChange()
{
    LedWidget led;
    QSignalSpy spy(&led, &LedWidget::colorChanged);
    // The alpha left out here is 255, so this equals the default colour and is no change.
    led.setColor(QColor(107, 223, 51));
    QCOMPARE(spy.count(), 0);
    led.setColor(Qt::red);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).value<QColor>(), QColor(Qt::red));
    QCOMPARE(led.color(), QColor(Qt::red));
}

void tst_LedWidget::toggleAndTurn()
{
    LedWidget led;
    QSignalSpy spy(&led, &LedWidget::onChanged);
    led.toggle();
    QVERIFY(!led.isOn());
    led.toggle();
    QVERIFY(led.isOn());
    QCOMPARE(spy.count(), 2);

    led.turnOff();
    QVERIFY(!led.isOn());
    // The second turnOff is no change. The count of 4 comes from two toggles, one turnOff and one
    // turnOn.
    led.turnOff();
    led.turnOn();
    QVERIFY(led.isOn());
    QCOMPARE(spy.count(), 4);
}

void tst_LedWidget::properties()
{
    LedWidget led;
    QSignalSpy spy(&led, &LedWidget::onChanged);
    // setProperty returns true only for a property declared in the class; a misspelt or undeclared
    // name would become a dynamic property and return false.
    QVERIFY(led.setProperty("on", false));
    QCOMPARE(led.property("on").toBool(), false);
    QCOMPARE(spy.count(), 1);
    QVERIFY(led.setProperty("color", QColor(Qt::blue)));
    QCOMPARE(led.property("color").value<QColor>(), QColor(Qt::blue));
}

void tst_LedWidget::drawnCentred_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("disc");
    QTest::addColumn<QRect>("glow");

    // The grey disc has radius r - border, the glow radius r.
    QTest::newRow("20x20") << QSize(20, 20) << QRect(2, 2, 16, 16) << QRect(0, 0, 20, 20);
    // The shorter side gives r = 10. The 10 spare rows are split in two, so the glow starts at y =
    // 5 and the disc 2 further in, at 7, with a width of 20 - 2 * 2 = 16.
    QTest::newRow("20x30") << QSize(20, 30) << QRect(2, 7, 16, 16) << QRect(0, 5, 20, 20);
    // The odd pixel is not used: the rectangles are those of 20x20, with the last row and column
    // left empty.
    QTest::newRow("21x21") << QSize(21, 21) << QRect(2, 2, 16, 16) << QRect(0, 0, 20, 20);
    // r = 5 still keeps a border of 2.
    QTest::newRow("10x10") << QSize(10, 10) << QRect(2, 2, 6, 6) << QRect(0, 0, 10, 10);
}

void tst_LedWidget::drawnCentred()
{
    QFETCH(QSize, size);
    QFETCH(QRect, disc);
    QFETCH(QRect, glow);

    LedWidget led;
    led.resize(size);
    const QImage lit = render(led);
    // Alpha above 200 picks out the disc but not the fainter glow around it; alpha above 0 takes
    // in the glow as well.
    QCOMPARE(paintedRect(lit, 200), disc);
    QCOMPARE(paintedRect(lit, 0), glow);

    led.turnOff();
    const QImage dark = render(led);
    QCOMPARE(paintedRect(dark, 200), disc);
    // Without the glow nothing is drawn outside the grey disc.
    QCOMPARE(paintedRect(dark, 0), disc);
}

void tst_LedWidget::offIsDarkerWithoutGlow()
{
    LedWidget led;
    const QImage lit = render(led);
    led.turnOff();
    const QImage dark = render(led);

    // A point of the body outside the highlight, and one on the grey disc (tinted by the glow).
    const QPoint body(10, 16);
    // Only lightness is compared, so the test does not depend on the exact shades of the
    // gradients.
    QVERIFY(QColor(dark.pixel(body)).lightness() < QColor(lit.pixel(body)).lightness());
    const QPoint grey(10, 17);
    QVERIFY(dark.pixel(grey) != lit.pixel(grey));
    // The highlight is stronger on a lit LED.
    const QPoint shine(7, 7);
    QVERIFY(QColor(dark.pixel(shine)).lightness() < QColor(lit.pixel(shine)).lightness());
}

void tst_LedWidget::litBodyHasTheColour()
{
    LedWidget led;
    led.setColor(Qt::red);
    const QColor body = QColor(render(led).pixel(10, 16));
    // Shading and highlight mix other colours into the body, so red must only clearly outweigh
    // green and blue, not equal pure red.
    QVERIFY2(
            body.red() > 2 * body.green() && body.red() > 2 * body.blue(), qPrintable(body.name()));

    led.turnOff();
    const QColor darkBody = QColor(render(led).pixel(10, 16));
    QVERIFY2(darkBody.red() > 2 * darkBody.green() && darkBody.red() < body.red(),
            qPrintable(darkBody.name()));
}

void tst_LedWidget::countedBlink_data()
{
    QTest::addColumn<uint>("times");
    QTest::addColumn<int>("toggles");

    // A blink is two toggles, so 3 blinks give 6 and end lit. A count of 0 still toggles once and
    // leaves the LED dark.
    QTest::newRow("0") << 0u << 1;
    QTest::newRow("1") << 1u << 2;
    QTest::newRow("3") << 3u << 6;
}

void tst_LedWidget::countedBlink()
{
    QFETCH(uint, times);
    QFETCH(int, toggles);

    BlinkyLedWidget led;
    // Set before the blinking starts, since a timer that already runs keeps its old interval.
    led.setProperty("period", 10u);
    QSignalSpy spy(&led, &LedWidget::onChanged);
    led.blink(times);
    // blink() itself toggles nothing; the first toggle comes later, from the event loop that
    // QTRY_COMPARE runs.
    QCOMPARE(spy.count(), 0);
    QTRY_COMPARE(spy.count(), toggles);
    // No further toggle once the count is done: a fixed wait.
    QTest::qWait(100);
    QCOMPARE(spy.count(), toggles);
    QCOMPARE(led.isOn(), toggles % 2 == 0);
}

void tst_LedWidget::continuousBlinking()
{
    BlinkyLedWidget led;
    led.setProperty("period", 10u);
    QSignalSpy spy(&led, &LedWidget::onChanged);
    led.startBlinking();
    QTRY_VERIFY(spy.count() >= 5);
    led.stopBlinking();
    // Taken after the stop, as the spy may have passed 5 by then. The LED stays in the state the
    // last toggle gave it, which the parity below checks.
    const int count = spy.count();
    QTest::qWait(100); // no toggle may follow: a fixed wait
    QCOMPARE(spy.count(), count);
    QCOMPARE(led.isOn(), count % 2 == 0);
}

void tst_LedWidget::blinkIgnoredWhileBlinking()
{
    BlinkyLedWidget led;
    led.setProperty("period", 10u);
    QSignalSpy spy(&led, &LedWidget::onChanged);
    led.startBlinking();
    // Had this call taken over, the blinking would have ended after 2 toggles, and the wait for 6
    // would time out.
    led.blink(1);
    // The counted blink did not end the continuous one.
    QTRY_VERIFY(spy.count() >= 6);
    led.stopBlinking();

    // A counted blink turns into a continuous one.
    led.blink(1);
    led.startBlinking();
    // Counts afresh from here. The single blink alone could give no more than 2 toggles, so 4 show
    // that the blinking became continuous.
    spy.clear();
    QTRY_VERIFY(spy.count() >= 4);
    led.stopBlinking();
}

void tst_LedWidget::stopDoesNotEndCountedBlink()
{
    BlinkyLedWidget led;
    led.setProperty("period", 10u);
    QSignalSpy spy(&led, &LedWidget::onChanged);
    led.blink(2);
    // No continuous blinking runs here, so the stop has no effect and the two blinks still give
    // their 4 toggles.
    led.stopBlinking();
    QTRY_COMPARE(spy.count(), 4);
    QVERIFY(led.isOn());
}

void tst_LedWidget::period()
{
    BlinkyLedWidget led;
    QCOMPARE(led.property("period").toUInt(), 200u);
    QSignalSpy spy(&led, &BlinkyLedWidget::periodChanged);
    led.setProperty("period", 200u);
    QCOMPARE(spy.count(), 0);
    led.setProperty("period", 10u);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toUInt(), 10u);

    // A running timer keeps its interval.
    QSignalSpy toggles(&led, &LedWidget::onChanged);
    led.startBlinking();
    // Changed while the timer runs. If the long period took effect at once, three toggles would
    // not come before QTRY_VERIFY gives up.
    led.setProperty("period", 100000u);
    QTRY_VERIFY(toggles.count() >= 3);
    led.stopBlinking();
}

QTEST_MAIN(tst_LedWidget)
#include "tst_ledwidget.moc"
