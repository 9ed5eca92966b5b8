/*
 * Keeps a colour and an on/off state and paints them as a round, shaded lamp. Switching goes
 * through setOn, which, like setColor, schedules a repaint and emits its signal only on a real
 * change; paintEvent then draws from the two stored values.
 */
#include "ledwidget.h"

#include <QPainter>
#include <QRadialGradient>

#include <algorithm>

LedWidget::LedWidget(QWidget *parent) : QWidget(parent)
{
    resize(20, 20);
}

LedWidget::~LedWidget() = default;

QSize LedWidget::sizeHint() const
{
    return QSize(20, 20);
}

QSize LedWidget::minimumSizeHint() const
{
    return QSize(10, 10);
}

QColor LedWidget::color() const
{
    return m_color;
}

void LedWidget::setColor(const QColor &color)
{
    if (color == m_color)
        return;
    m_color = color;
    update();
    emit colorChanged(color);
}

bool LedWidget::isOn() const
{
    return m_on;
}

// Returning early on an unchanged state also ends the loop when two LEDs are connected to each
// other's setOn.
void LedWidget::setOn(bool on)
{
    if (on == m_on)
        return;
    m_on = on;
    update();
    emit onChanged(on);
}

void LedWidget::turnOn()
{
    setOn(true);
}

void LedWidget::turnOff()
{
    setOn(false);
}

void LedWidget::toggle()
{
    setOn(!m_on);
}

void LedWidget::paintEvent(QPaintEvent *)
{
    // Sizes follow the shorter side, with lower limits that keep the rims visible on small LEDs.
    // At 20 x 20, r is 10, border 2, ring 1 and gap 1, so the grey disc has radius 8 and the body
    // 7.
    const double r = std::min(width(), height()) / 2;
    const double border = std::max(r / 5, 2.0);
    const double ring = std::max(r / 10, 1.0);
    const double gap = std::max(r / 20, 1.0);
    const QPointF center(width() / 2, height() / 2);

    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);

    painter.setBrush(QColor(130, 130, 130, 255));
    painter.drawEllipse(center, r - border, r - border);

    painter.setBrush(m_on ? m_color : m_color.darker(200));
    painter.drawEllipse(center, r - border - ring, r - border - ring);

    if (m_on) {
        // The half-transparent glow tints the body and the grey disc and fades out across
        // the border.
        QColor glow = m_color;
        glow.setAlphaF(0.5);
        QRadialGradient gradient(center, r, center);
        gradient.setColorAt(0, glow);
        gradient.setColorAt((r - border) / r, glow);
        gradient.setColorAt(1, Qt::transparent);
        painter.setBrush(gradient);
        painter.drawEllipse(center, r, r);
    }

    // The highlight stays inside the body and its bright spot sits up and to the left: for r = 10,
    // h is 6 and the spot moves by 3 both ways.
    const double h = r - border - ring - gap;
    const int t = int(h / 2);
    QRadialGradient highlight(center, h, center - QPointF(t, t));
    highlight.setColorAt(0, QColor(255, 255, 255, m_on ? 200 : 50));
    highlight.setColorAt(1, Qt::transparent);
    painter.setBrush(highlight);
    painter.drawEllipse(center, h, h);
}
