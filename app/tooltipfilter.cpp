/*
 * Intercepts tool tip events of tool buttons, builds the text from the default action or else from
 * the button, and shows it in place of Qt's own tip.
 */
#include "tooltipfilter.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeySequence>
#include <QToolButton>
#include <QToolTip>

bool ToolTipFilter::eventFilter(QObject *obj, QEvent *ev)
{
    if (ev->type() != QEvent::ToolTip || !obj->inherits("QToolButton"))
        return false;

    auto *button = static_cast<QToolButton *>(obj);
    QString text;
    if (QAction *action = button->defaultAction()) {
        text = action->toolTip();
        const QKeySequence shortcut = action->shortcut();
        if (!shortcut.isEmpty())
            text += QStringLiteral(" <b>[") + shortcut.toString(QKeySequence::PortableText)
                    + QStringLiteral("]</b>");
    } else {
        text = button->toolTip();
    }
    // With no text, the event goes on to its normal handling.
    if (text.isEmpty())
        return false;

    QToolTip::showText(static_cast<QHelpEvent *>(ev)->globalPos(), text);
    // Stops the event here, or the button would show its plain tip instead.
    return true;
}
