/*
 * Shows a pill-shaped label whose background and text colours come from either a named tone or a
 * free pair. Both paths store the two colours and call restyle, which rebuilds the label's style
 * sheet from them, so the colours shown always match background() and foreground().
 */
#include "ui/widgets/common/status_badge.h"

#include "ui/theme/app_theme.h"
#include "ui/widgets/common/plain_label.h"

StatusBadge::StatusBadge(QWidget *parent) : StatusBadge(QString(), Neutral, parent) {}

StatusBadge::StatusBadge(const QString &text, Tone tone, QWidget *parent) : PlainLabel(text, parent)
{
    setAlignment(Qt::AlignCenter);
    // Maximum horizontally keeps the badge no wider than its text needs, and the height is fixed.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    setTone(tone);
}

void StatusBadge::setTone(Tone tone)
{
    // Every tone sets both colours, so switching tones never keeps a colour from the previous
    // tone.
    m_tone = tone;
    switch (tone) {
    case Neutral:
        m_background = QColor(0xEE, 0xEE, 0xEE);
        m_foreground = AppTheme::color(AppTheme::TextSecondary);
        break;
    case Primary:
        m_background = AppTheme::primaryTint(31);
        m_foreground = AppTheme::color(AppTheme::Primary);
        break;
    case Success:
        m_background = QColor(0xE8, 0xF5, 0xE9);
        m_foreground = AppTheme::color(AppTheme::Success);
        break;
    case Warning:
        m_background = QColor(0xFF, 0xF3, 0xE0);
        m_foreground = AppTheme::color(AppTheme::Warning);
        break;
    case Danger:
        m_background = AppTheme::color(AppTheme::ErrorBackground);
        m_foreground = AppTheme::color(AppTheme::Error);
        break;
    case Info:
        m_background = QColor(0xE3, 0xF2, 0xFD);
        m_foreground = QColor(0x15, 0x65, 0xC0);
        break;
    case Solid:
        m_background = AppTheme::color(AppTheme::Primary);
        m_foreground = Qt::white;
        break;
    }
    restyle();
}

void StatusBadge::setColors(const QColor &background, const QColor &foreground)
{
    // m_tone is left as it was, so tone() still reports the last tone set even though these
    // colours replace its look.
    m_background = background;
    m_foreground = foreground;
    restyle();
}

void StatusBadge::restyle()
{
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; border-radius: 9px; padding: 2px 10px;"
                                 " font-size: 12px; font-weight: 600; }")
                      .arg(AppTheme::css(m_background), AppTheme::css(m_foreground)));
}
