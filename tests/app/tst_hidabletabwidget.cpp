#include "hidabletabwidget.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

enum class Event { Click, DoubleClick, CornerButton };
Q_DECLARE_METATYPE(Event)

// The delay after which a trigger is armed again, with the platform's 300 ms interval of init().
constexpr int RearmMs = 300;

class tst_HidableTabWidget : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void triggers_data();
    void triggers();
    void slowDoubleClickAfterExpand();
    void shortPlatformIntervalKeepsDelay();
    void heights();

private:
    void fire(Event event);
    void doubleClick(int pauseMs);
    QPoint secondTab() const;

    HidableTabWidget *m_tabs = nullptr;
    int m_savedInterval = 0;
};

void tst_HidableTabWidget::init()
{
    m_savedInterval = QApplication::doubleClickInterval();
    // A fixed interval longer than 200 ms, so the table shows which delay applies.
    QApplication::setDoubleClickInterval(300);
    m_tabs = new HidableTabWidget();
    m_tabs->addTab(new QLabel(QStringLiteral("port")), QStringLiteral("Port"));
    m_tabs->addTab(new QLabel(QStringLiteral("log")), QStringLiteral("Log"));
    m_tabs->resize(400, 300);
    m_tabs->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_tabs));
}

void tst_HidableTabWidget::cleanup()
{
    delete m_tabs;
    m_tabs = nullptr;
    QApplication::setDoubleClickInterval(m_savedInterval);
}

QPoint tst_HidableTabWidget::secondTab() const
{
    return m_tabs->tabBar()->tabRect(1).center();
}

// A real double click as the window system delivers it: press, release, then the second press
// as a double-click event, and its release.
void tst_HidableTabWidget::doubleClick(int pauseMs)
{
    QTabBar *bar = m_tabs->tabBar();
    QTest::mousePress(bar, Qt::LeftButton, {}, secondTab());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, secondTab());
    if (pauseMs > 0)
        QTest::qWait(pauseMs);
    QTest::mouseDClick(bar, Qt::LeftButton, {}, secondTab());
    QTest::mouseRelease(bar, Qt::LeftButton, {}, secondTab());
}

void tst_HidableTabWidget::fire(Event event)
{
    switch (event) {
    case Event::Click:
        QTest::mouseClick(m_tabs->tabBar(), Qt::LeftButton, {}, secondTab());
        break;
    case Event::DoubleClick:
        doubleClick(0);
        break;
    case Event::CornerButton: {
        auto *button = qobject_cast<QToolButton *>(m_tabs->cornerWidget(Qt::TopRightCorner));
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton);
        break;
    }
    }
}

void tst_HidableTabWidget::triggers_data()
{
    // initial: 0 new widget, 1 collapsed, 2 expanded again after a collapse.
    // elapsed: time between entering that state and the event.
    QTest::addColumn<int>("initial");
    QTest::addColumn<Event>("event");
    QTest::addColumn<int>("elapsedMs");
    QTest::addColumn<bool>("collapsed");

    QTest::newRow("new, click") << 0 << Event::Click << 0 << false;
    QTest::newRow("new, double click") << 0 << Event::DoubleClick << 0 << true;
    QTest::newRow("new, corner") << 0 << Event::CornerButton << 0 << true;

    QTest::newRow("collapsed, click at once") << 1 << Event::Click << 0 << true;
    QTest::newRow("collapsed, click after 250 ms") << 1 << Event::Click << 250 << true;
    QTest::newRow("collapsed, click after re-arm") << 1 << Event::Click << 600 << false;
    QTest::newRow("collapsed, double click at once") << 1 << Event::DoubleClick << 0 << true;
    QTest::newRow("collapsed, double click after re-arm")
            << 1 << Event::DoubleClick << 600 << false;
    QTest::newRow("collapsed, corner at once") << 1 << Event::CornerButton << 0 << false;

    QTest::newRow("expanded, click after re-arm") << 2 << Event::Click << 600 << false;
    QTest::newRow("expanded, double click at once") << 2 << Event::DoubleClick << 0 << false;
    QTest::newRow("expanded, double click after 250 ms") << 2 << Event::DoubleClick << 250 << false;
    QTest::newRow("expanded, double click after re-arm") << 2 << Event::DoubleClick << 600 << true;
    QTest::newRow("expanded, corner at once") << 2 << Event::CornerButton << 0 << true;
}

void tst_HidableTabWidget::triggers()
{
    QFETCH(int, initial);
    QFETCH(Event, event);
    QFETCH(int, elapsedMs);
    QFETCH(bool, collapsed);

    QElapsedTimer sinceChange;
    if (initial >= 1) {
        m_tabs->hideAction.setChecked(true);
        sinceChange.start();
    }
    if (initial == 2) {
        QTest::qWait(600);
        m_tabs->hideAction.setChecked(false);
        sinceChange.start();
    }
    if (elapsedMs > 0)
        QTest::qWait(elapsedMs);

    fire(event);
    // A row that fires before the trigger is armed again tells nothing once a busy machine let
    // the wait run past the delay.
    if (initial >= 1 && elapsedMs < RearmMs && sinceChange.elapsed() >= RearmMs)
        QSKIP("the wait overshot the re-arm delay");

    QCOMPARE(m_tabs->hideAction.isChecked(), collapsed);
    auto *button = qobject_cast<QToolButton *>(m_tabs->cornerWidget(Qt::TopRightCorner));
    QCOMPARE(button->isChecked(), collapsed);
    // The tab bar's own handling goes on: a click on a tab selects it.
    if (event != Event::CornerButton)
        QCOMPARE(m_tabs->currentIndex(), 1);

    // Whatever the state now, its trigger gets armed again.
    QTest::qWait(600);
    if (collapsed)
        QTest::mouseClick(m_tabs->tabBar(), Qt::LeftButton, {}, secondTab());
    else
        doubleClick(0);
    QCOMPARE(m_tabs->hideAction.isChecked(), !collapsed);
}

// Presses 250 ms apart are still one double click for a platform with a 300 ms interval: its
// first press expands, and its second must not collapse again.
void tst_HidableTabWidget::slowDoubleClickAfterExpand()
{
    m_tabs->hideAction.setChecked(true);
    QTest::qWait(600);

    QElapsedTimer clicking;
    clicking.start();
    doubleClick(250);
    if (clicking.elapsed() >= RearmMs)
        QSKIP("the pause between the presses overshot the re-arm delay");
    QVERIFY(!m_tabs->hideAction.isChecked());
    // Nothing may follow late: a fixed wait.
    QTest::qWait(100);
    QVERIFY(!m_tabs->hideAction.isChecked());
}

void tst_HidableTabWidget::shortPlatformIntervalKeepsDelay()
{
    QApplication::setDoubleClickInterval(100);
    m_tabs->hideAction.setChecked(true);
    QElapsedTimer sinceCollapse;
    sinceCollapse.start();
    QTest::qWait(150);
    QTest::mouseClick(m_tabs->tabBar(), Qt::LeftButton, {}, secondTab());
    // The delay stays 200 ms however short the platform's interval.
    if (sinceCollapse.elapsed() >= 200)
        QSKIP("the wait overshot the re-arm delay");
    QVERIFY(m_tabs->hideAction.isChecked());
    QTest::qWait(150);
    QTest::mouseClick(m_tabs->tabBar(), Qt::LeftButton, {}, secondTab());
    QVERIFY(!m_tabs->hideAction.isChecked());
}

void tst_HidableTabWidget::heights()
{
    QCOMPARE(m_tabs->hideAction.text(), QString(QChar(0x25BE)));
    QCOMPARE(m_tabs->hideAction.toolTip(), QStringLiteral("Hide Panels"));
    QVERIFY(m_tabs->hideAction.isCheckable());

    const int barHeight = m_tabs->tabBar()->height();
    m_tabs->hideAction.setChecked(true);
    QCOMPARE(m_tabs->maximumHeight(), barHeight);
    QTRY_COMPARE(m_tabs->height(), barHeight);
    m_tabs->hideAction.setChecked(false);
    QCOMPARE(m_tabs->maximumHeight(), 100000);
}

QTEST_MAIN(tst_HidableTabWidget)
#include "tst_hidabletabwidget.moc"
