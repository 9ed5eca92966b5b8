#include "commandpanel.h"
#include "commandwidget.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSerialPort>
#include <QtTest>

class tst_CommandPanelView : public QObject
{
    Q_OBJECT

private slots:
    void newRowIsScrolledIntoView();
};

namespace {
bool shownInside(QWidget *row, QScrollArea *area)
{
    const QRect inViewport(row->mapTo(area->viewport(), QPoint(0, 0)), row->size());
    return area->viewport()->rect().contains(inViewport);
}
} // namespace

// The rows that do not fit scroll; a row made with "New Command" takes the keyboard focus and
// must be in sight, not below the visible part of the list.
void tst_CommandPanelView::newRowIsScrolledIntoView()
{
    QSerialPort port;
    CommandPanel panel(&port);
    panel.resize(500, 150);
    panel.show();
    QVERIFY(QTest::qWaitForWindowExposed(&panel));

    auto *area = panel.findChild<QScrollArea *>("scrollArea");
    auto *newButton = panel.findChild<QPushButton *>("pbNew");
    QVERIFY(area && newButton);

    for (int i = 0; i < 8; i++) {
        newButton->click();
        const QList<CommandWidget *> rows = area->widget()->findChildren<CommandWidget *>();
        QCOMPARE(rows.size(), i + 1);
        CommandWidget *newest = rows.last();
        QTRY_VERIFY(newest->findChild<QLineEdit *>("leCommand")->hasFocus());
        // Laid out: below the row before it.
        if (i > 0)
            QTRY_VERIFY(newest->geometry().top() > rows.at(i - 1)->geometry().bottom());
        QTRY_VERIFY2(shownInside(newest, area), qPrintable(QString("row %1").arg(i + 1)));
    }
    QTRY_VERIFY(area->verticalScrollBar()->maximum() > 0);
}

QTEST_MAIN(tst_CommandPanelView)
#include "tst_commandpanelview.moc"
