/*
 * Paints its own background from a few fields instead of a style sheet. Each setter stores a value
 * and schedules a repaint. paintEvent draws a flat or diagonal gradient fill, rounded when a
 * radius is set, then an optional one-pixel line along the bottom edge.
 */
#include "ui/desktop/widgets/desktop_surface.h"

#include <QLinearGradient>
#include <QPainter>

DesktopSurface::DesktopSurface(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color) {}

void DesktopSurface::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void DesktopSurface::setGradientEnd(const QColor &color)
{
    m_gradientEnd = color;
    update();
}

void DesktopSurface::setRadius(int radius)
{
    m_radius = radius;
    update();
}

void DesktopSurface::setBottomLine(const QColor &color)
{
    m_bottomLine = color;
    update();
}

void DesktopSurface::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // Antialiasing only matters for curved corners; a square fill stays crisp without it.
    painter.setRenderHint(QPainter::Antialiasing, m_radius > 0);
    painter.setPen(Qt::NoPen);
    if (m_gradientEnd.isValid()) {
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, m_color);
        gradient.setColorAt(1, m_gradientEnd);
        painter.setBrush(gradient);
    } else {
        painter.setBrush(m_color);
    }
    if (m_radius > 0)
        painter.drawRoundedRect(rect(), m_radius, m_radius);
    else
        painter.fillRect(rect(), painter.brush());
    if (m_bottomLine.isValid())
        painter.fillRect(QRect(0, height() - 1, width(), 1), m_bottomLine);
}
