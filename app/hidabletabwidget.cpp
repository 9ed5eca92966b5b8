#include "hidabletabwidget.h"

#include <QApplication>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace {
// A tab-bar trigger is armed only this long after a change, so that the rest of the click or
// double click that made the change cannot undo it at once.
const int RearmDelayMs = 200;
const int ExpandedMaxHeight = 100000;
} // namespace

HidableTabWidget::HidableTabWidget(QWidget *parent) : QTabWidget(parent)
{
    hideAction.setCheckable(true);
    hideAction.setToolTip(tr("Hide Panels"));

    auto *hideButton = new QToolButton();
    hideButton->setDefaultAction(&hideAction);
    hideButton->setAutoRaise(true);
    setCornerWidget(hideButton, Qt::TopRightCorner);

    // All connections of this class by signature, on purpose: keep this form.
    connect(&hideAction, SIGNAL(toggled(bool)), this, SLOT(onHideAction(bool)));
    connectSignals();
}

void HidableTabWidget::onHideAction(bool checked)
{
    if (checked) {
        setMaximumHeight(tabBar()->height());
        // By signature on purpose: keep this form.
        disconnect(this, SIGNAL(tabBarDoubleClicked(int)), this, SLOT(onTabBarDoubleClicked()));
    } else {
        setMaximumHeight(ExpandedMaxHeight);
        // By signature on purpose: keep this form.
        disconnect(this, SIGNAL(tabBarClicked(int)), this, SLOT(onTabBarClicked()));
    }
    // A slow double click (longer than the delay but within the platform's interval) must
    // still not reach the trigger that was just armed.
    const int delay = std::max(RearmDelayMs, QApplication::doubleClickInterval());
    // By signature on purpose: keep this form.
    QTimer::singleShot(delay, this, SLOT(connectSignals()));
}

void HidableTabWidget::onTabBarClicked()
{
    hideAction.setChecked(false);
}

void HidableTabWidget::onTabBarDoubleClicked()
{
    hideAction.setChecked(true);
}

void HidableTabWidget::connectSignals()
{
    if (hideAction.isChecked()) {
        // By signature on purpose: keep this form.
        connect(this, SIGNAL(tabBarClicked(int)), this, SLOT(onTabBarClicked()));
    } else {
        // By signature on purpose: keep this form.
        connect(this, SIGNAL(tabBarDoubleClicked(int)), this, SLOT(onTabBarDoubleClicked()));
    }
}
