#pragma once

#include "numberformat.h"

#include <QButtonGroup>
#include <QWidget>

namespace Ui {
class NumberFormatBox;
}

/// Seven radio buttons choosing the sample type of a binary input.
class NumberFormatBox : public QWidget
{
    Q_OBJECT

public:
    explicit NumberFormatBox(QWidget *parent = nullptr);
    ~NumberFormatBox() override;

    NumberFormat currentSelection() const;
    /// Checks the button of `numberFormat` (0 to 6); the current one changes nothing.
    void setSelection(NumberFormat numberFormat);

signals:
    /// Emitted once for every change of selection, with the new format.
    void selectionChanged(NumberFormat numberFormat);

private slots:
    void onButtonToggled(int numberFormatId, bool checked);

private:
    Ui::NumberFormatBox *m_ui;
    QButtonGroup m_buttonGroup;
};
