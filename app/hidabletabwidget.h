#pragma once

#include <QAction>
#include <QTabWidget>

/// Tab widget of the settings panels that collapses to its tab bar, leaving the window's height
/// to the plots. A corner button, a double click on the tab bar (collapse) and a single click on
/// it while collapsed (expand) switch it; all of them go through hideAction.
class HidableTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    explicit HidableTabWidget(QWidget *parent = nullptr);

    /// Checkable; checked means the panels are collapsed.
    QAction hideAction{ QStringLiteral("\u25BE"), this };

private slots:
    void onHideAction(bool checked);
    void onTabBarClicked();
    void onTabBarDoubleClicked();
    void connectSignals();
};
