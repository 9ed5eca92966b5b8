#pragma once

#include <QColor>
#include <QWidget>

/// A round LED that shows an on/off state in a chosen colour. It only displays: its state is
/// changed by code, never by the mouse or the keyboard.
class LedWidget : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
    Q_PROPERTY(bool on READ isOn WRITE setOn NOTIFY onChanged)

public:
    explicit LedWidget(QWidget *parent = nullptr);
    ~LedWidget() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    QColor color() const;
    void setColor(const QColor &color);
    bool isOn() const;

public slots:
    void setOn(bool on);
    void turnOn();
    void turnOff();
    void toggle();

signals:
    void colorChanged(const QColor &color);
    void onChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color = QColor(107, 223, 51, 255);
    bool m_on = true;
};
