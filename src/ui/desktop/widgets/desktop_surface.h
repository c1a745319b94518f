#pragma once

#include <QColor>
#include <QWidget>

// A plain painted background (a flat colour or a diagonal gradient, with
// optional rounded corners and a line along the bottom) for the containers
// of the desktop pages.
//
// It paints instead of carrying a style sheet: a style sheet on a container
// makes every widget inside it be styled anew, which made opening a page
// several times slower.
class DesktopSurface : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopSurface(const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // From the top-left corner (`color`) to the bottom-right one.
    void setGradientEnd(const QColor &color);
    void setRadius(int radius);
    void setBottomLine(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_color;
    QColor m_gradientEnd;
    QColor m_bottomLine;
    int m_radius = 0;
};
