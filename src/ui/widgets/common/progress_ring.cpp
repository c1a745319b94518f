/*
 * Draws a busy ring from an angle that a looping animation drives. Each animation step stores the
 * angle and repaints, and paintEvent turns the angle into an arc. The animation starts on show and
 * stops on hide.
 */
#include "ui/widgets/common/progress_ring.h"

#include "ui/theme/app_theme.h"

#include <QPainter>
#include <QVariantAnimation>

// Default: 24 px in the primary colour.
ProgressRing::ProgressRing(QWidget *parent) : ProgressRing(24, AppTheme::color(AppTheme::Primary), parent) {}

ProgressRing::ProgressRing(int diameter, const QColor &color, QWidget *parent)
    : QWidget(parent), m_color(color), m_diameter(diameter)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(diameter, diameter);
    m_animation = new QVariantAnimation(this);
    m_animation->setStartValue(0.0);
    m_animation->setEndValue(360.0);
    m_animation->setDuration(1100);
    // A loop count of -1 repeats the 1.1-second turn until stop().
    m_animation->setLoopCount(-1);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        m_angle = value.toReal();
        update();
    });
}

void ProgressRing::setColor(const QColor &color)
{
    m_color = color;
    update();
}

void ProgressRing::setDiameter(int diameter)
{
    m_diameter = diameter;
    setFixedSize(diameter, diameter);
    update();
}

void ProgressRing::setLineWidth(qreal width)
{
    m_lineWidth = width;
    update();
}

bool ProgressRing::isSpinning() const
{
    return m_animation->state() == QAbstractAnimation::Running;
}

QSize ProgressRing::sizeHint() const
{
    return {m_diameter, m_diameter};
}

void ProgressRing::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // With no width set: a tenth of the diameter, at least 2 px; 28 px gives 2.8, 10 px gives 2.
    const qreal line = m_lineWidth > 0 ? m_lineWidth : qMax(2.0, m_diameter / 10.0);
    // Inset by half the pen width plus half a pixel so the round caps stay inside the widget.
    const QRectF box = QRectF(rect()).adjusted(line / 2 + 0.5, line / 2 + 0.5, -line / 2 - 0.5, -line / 2 - 0.5);
    QPen pen(m_color, line, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    // The arc grows and shrinks while it turns, like the usual busy ring.
    const qreal phase = m_angle / 360.0;
    // The span swings from 60° at phase 0 to 260° at phase 0.5 and back; at m_angle 90 the phase
    // is 0.25 and the span 160°.
    const qreal span = 60 + 200 * (phase < 0.5 ? phase * 2 : (1 - phase) * 2);
    // The start turns twice per loop and clockwise, since positive angles run counterclockwise in
    // Qt.
    const qreal start = -m_angle * 2;
    // drawArc takes sixteenths of a degree; the negative span draws clockwise from the start.
    p.drawArc(box, int(start * 16), int(-span * 16));
}

void ProgressRing::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_animation->start();
}

void ProgressRing::hideEvent(QHideEvent *event)
{
    m_animation->stop();
    QWidget::hideEvent(event);
}
