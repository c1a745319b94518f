#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

// A spinning ring without a value (the busy indicator of the application).
// It turns only while it is visible.
class ProgressRing : public QWidget
{
    Q_OBJECT
public:
    explicit ProgressRing(QWidget *parent = nullptr);
    ProgressRing(int diameter, const QColor &color, QWidget *parent = nullptr);

    void setColor(const QColor &color);
    QColor color() const { return m_color; }
    // Outer size in logical pixels; the widget takes exactly this size.
    void setDiameter(int diameter);
    int diameter() const { return m_diameter; }
    void setLineWidth(qreal width);

    // Whether the ring is currently turning (visible and not hidden).
    bool isSpinning() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QVariantAnimation *m_animation = nullptr;
    QColor m_color;
    int m_diameter = 24;
    qreal m_lineWidth = 0; // 0: a tenth of the diameter
    qreal m_angle = 0;
};
