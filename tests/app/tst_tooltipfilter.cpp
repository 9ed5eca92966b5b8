/*
 * Tests an event filter that shows tool tips for tool buttons, adding the shortcut of the button's
 * action in bold. Events are built by hand and passed straight to eventFilter, so the filter is
 * never installed and its return value can be checked directly. True means that the filter showed
 * a tip itself, false that the event is left to others.
 */
#include "tooltipfilter.h"

#include <QAction>
#include <QHelpEvent>
#include <QToolButton>
#include <QToolTip>
#include <QtTest>

class tst_ToolTipFilter : public QObject
{
    Q_OBJECT

private slots:
    void toolButtons_data()
    {
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<QString>("actionText");
        QTest::addColumn<QString>("actionToolTip");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QString>("buttonToolTip");
        QTest::addColumn<bool>("handled");
        QTest::addColumn<QString>("shown");

        QTest::newRow("tool tip and shortcut") << true << "Pause"
                                               << "Pause Plotting"
                                               << "P"
                                               << "" << true << "Pause Plotting <b>[P]</b>";
        // The action has no tool tip of its own here, so QAction derives one from its text, Clear.
        QTest::newRow("modifier shortcut") << true << "Clear"
                                           << ""
                                           << "Ctrl+K"
                                           << "" << true << "Clear <b>[Ctrl+K]</b>";
        QTest::newRow("no shortcut") << true << "Hide"
                                     << "Hide Panels"
                                     << ""
                                     << "" << true << "Hide Panels";
        QTest::newRow("button without action") << false << ""
                                               << ""
                                               << ""
                                               << "Own tip" << true << "Own tip";
        // With neither an action nor a tip the filter must decline the event.
        QTest::newRow("nothing to show") << false << ""
                                         << ""
                                         << ""
                                         << "" << false << "";
    }
    void toolButtons()
    {
        QFETCH(bool, withAction);
        QFETCH(QString, actionText);
        QFETCH(QString, actionToolTip);
        QFETCH(QString, shortcut);
        QFETCH(QString, buttonToolTip);
        QFETCH(bool, handled);
        QFETCH(QString, shown);

        QToolButton button;
        QAction action(actionText, nullptr);
        if (withAction) {
            // Setting an empty string is avoided, so that the rows without a tip exercise an
            // action whose tool tip was never set.
            if (!actionToolTip.isEmpty())
                action.setToolTip(actionToolTip);
            action.setShortcut(QKeySequence(shortcut));
            button.setDefaultAction(&action);
        } else {
            button.setToolTip(buttonToolTip);
        }
        button.show();
        // The tip text is global to the application; one left from an earlier row could make this
        // row pass wrongly.
        QToolTip::hideText();

        ToolTipFilter filter;
        QHelpEvent event(QEvent::ToolTip, QPoint(1, 1), button.mapToGlobal(QPoint(1, 1)));
        QCOMPARE(filter.eventFilter(&button, &event), handled);
        // For a declined event the filter has shown nothing, so there is no text to compare.
        if (handled)
            QCOMPARE(QToolTip::text(), shown);
    }

    void otherObjectsAndEventsPassUnchanged()
    {
        ToolTipFilter filter;
        QWidget widget;
        widget.setToolTip(QStringLiteral("tip"));
        QHelpEvent tip(QEvent::ToolTip, QPoint(1, 1), QPoint(1, 1));
        // The widget has a tip and the event is the right type, so it can only be turned down for
        // not being a tool button.
        QVERIFY(!filter.eventFilter(&widget, &tip));

        QToolButton button;
        button.setToolTip(QStringLiteral("tip"));
        // The reverse case: a tool button with a tip, but an event of another type.
        QEvent other(QEvent::WhatsThis);
        QVERIFY(!filter.eventFilter(&button, &other));
    }
};

QTEST_MAIN(tst_ToolTipFilter)
#include "tst_tooltipfilter.moc"
