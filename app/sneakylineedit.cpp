/*
 * Switches the frame and the font weight in the two focus handlers, which then pass the event on
 * so that QLineEdit still handles it.
 */
#include "sneakylineedit.h"

SneakyLineEdit::SneakyLineEdit(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setStyleSheet(QStringLiteral("QLineEdit{background-color: rgba(0,0,0,0);}"));
    setToolTip(tr("Click to edit"));
    setBold(true);
}

void SneakyLineEdit::focusInEvent(QFocusEvent *event)
{
    setFrame(true);
    setBold(false);
    QLineEdit::focusInEvent(event);
}

void SneakyLineEdit::focusOutEvent(QFocusEvent *event)
{
    setFrame(false);
    setBold(true);
    QLineEdit::focusOutEvent(event);
}

void SneakyLineEdit::setBold(bool bold)
{
    // Changes a copy of the current font, so family and size stay.
    QFont f = font();
    f.setBold(bold);
    setFont(f);
}
