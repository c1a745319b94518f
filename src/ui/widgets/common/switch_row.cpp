/*
 * Provides an animated on/off switch and a settings row built around it. ToggleSwitch keeps
 * m_position between 0 and 1 and paints the track colour and knob position from it. A
 * QVariantAnimation moves that value whenever the checked state changes. SwitchRow lays a title,
 * an optional subtitle and the switch side by side, forwards the switch's toggled signal as its
 * own, and turns a click anywhere on the row into a click on the switch.
 */
#include "ui/widgets/common/switch_row.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

ToggleSwitch::ToggleSwitch(QWidget *parent) : QAbstractButton(parent)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(150);
    m_animation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toReal();
        update();
    });
    // The animation starts from the current position rather than from 0 or 1, so reversing the
    // switch midway carries on smoothly. While hidden, the switch jumps to the end value so it is
    // already right when it appears.
    connect(this, &QAbstractButton::toggled, this, [this](bool on) {
        m_animation->stop();
        if (isVisible()) {
            m_animation->setStartValue(m_position);
            m_animation->setEndValue(on ? 1.0 : 0.0);
            m_animation->start();
        } else {
            m_position = on ? 1.0 : 0.0;
            update();
        }
    });
}

QSize ToggleSwitch::sizeHint() const
{
    return {44, 24};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // For the 44 × 24 hint the track is 42 × 18, and a radius of half its height gives fully round
    // ends.
    const QRectF track = QRectF(rect()).adjusted(1, 3, -1, -3);
    const QColor on = AppTheme::color(AppTheme::Primary);
    const QColor off = QColor(0xBD, 0xBD, 0xBD);
    // Each channel blends linearly from grey to the primary colour, so at m_position 0.5 every
    // channel lies halfway.
    QColor trackColor = QColor::fromRgbF(off.redF() + (on.redF() - off.redF()) * m_position,
                                         off.greenF() + (on.greenF() - off.greenF()) * m_position,
                                         off.blueF() + (on.blueF() - off.blueF()) * m_position);
    if (!isEnabled())
        trackColor.setAlpha(97);
    p.setPen(Qt::NoPen);
    p.setBrush(trackColor);
    p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
    const qreal knob = height() - 4;
    // The knob is height - 4 wide and slides from x = 2 to width - knob - 2. At 44 × 24 it is 20
    // px wide and moves from 2 to 22.
    const qreal x = 2 + (width() - knob - 4) * m_position;
    // A faint disc 2 px larger on each side marks hover or keyboard focus.
    if (m_hover || hasFocus()) {
        p.setBrush(QColor(0, 59, 70, 30));
        p.drawEllipse(QRectF(x - 2, 0, knob + 4, knob + 4));
    }
    p.setBrush(Qt::white);
    p.setPen(QPen(QColor(0, 0, 0, 40), 1));
    p.drawEllipse(QRectF(x, 2, knob, knob));
}

void ToggleSwitch::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void ToggleSwitch::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

SwitchRow::SwitchRow(const QString &title, const QString &subtitle, QWidget *parent) : QWidget(parent)
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 6, 0, 6);
    layout->setSpacing(12);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_title = new PlainLabel(title, this);
    m_title->setObjectName(QStringLiteral("switchTitle"));
    m_subtitle = new PlainLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("switchSubtitle"));
    m_subtitle->setProperty("role", "caption");
    m_subtitle->setWordWrap(true);
    m_subtitle->setVisible(!subtitle.isEmpty());
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    m_switch = new ToggleSwitch(this);
    m_switch->setObjectName(QStringLiteral("switch"));
    m_switch->setAccessibleName(title);
    layout->addLayout(texts, 1);
    layout->addWidget(m_switch, 0, Qt::AlignVCenter);
    // A signal-to-signal connection, so changes made through setChecked reach the row's toggled as
    // well.
    connect(m_switch, &QAbstractButton::toggled, this, &SwitchRow::toggled);
    setCursor(Qt::PointingHandCursor);
}

bool SwitchRow::isChecked() const
{
    return m_switch->isChecked();
}

void SwitchRow::setChecked(bool checked)
{
    m_switch->setChecked(checked);
}

QString SwitchRow::title() const
{
    return m_title->text();
}

void SwitchRow::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void SwitchRow::mouseReleaseEvent(QMouseEvent *event)
{
    // Only a left-button release inside the row counts, so moving off the row before releasing
    // cancels. click() toggles the switch and emits its signals like a real click.
    if (event->button() == Qt::LeftButton && isEnabled() && rect().contains(event->position().toPoint()))
        m_switch->click();
    QWidget::mouseReleaseEvent(event);
}
