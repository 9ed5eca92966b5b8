#pragma once

#include <QLineEdit>

/// A line edit that reads as a bold caption without a frame and turns into a normal framed
/// field only while it has the focus; used for the names of the commands.
class SneakyLineEdit : public QLineEdit
{
    Q_OBJECT

public:
    explicit SneakyLineEdit(QWidget *parent = nullptr);

protected:
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void setBold(bool bold);
};
