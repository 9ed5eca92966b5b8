#pragma once

#include <QObject>

/// Application-wide event filter that adds the keyboard shortcut of a tool button's action to
/// its tool tip, as in "Clear <b>[Ctrl+K]</b>".
class ToolTipFilter : public QObject
{
public:
    ToolTipFilter() = default;

    bool eventFilter(QObject *obj, QEvent *ev) override;
};
