#pragma once

#include "numberformat.h"

#include <QWidget>

namespace Ui {
class EndiannessBox;
}

/// Two radio buttons choosing the byte order of a binary input.
class EndiannessBox : public QWidget
{
    Q_OBJECT

public:
    explicit EndiannessBox(QWidget *parent = nullptr);
    ~EndiannessBox() override;

    Endianness currentSelection() const;
    void setSelection(Endianness endianness);

signals:
    /// Emitted once for every change of byte order, with the new order.
    void selectionChanged(Endianness endianness);

private:
    Ui::EndiannessBox *m_ui;
};
