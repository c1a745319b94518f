#pragma once

#include "ui/widgets/common/plain_label.h"

#include <QColor>
#include <QLabel>

// A small rounded label with a tinted background: roles, statuses, counts.
class StatusBadge : public PlainLabel
{
    Q_OBJECT
public:
    enum Tone {
        Neutral, // grey
        Primary, // brand colour tint
        Success, // green
        Warning, // orange
        Danger,  // red
        Info,    // blue
        Solid,   // brand colour, white text
    };
    Q_ENUM(Tone)

    explicit StatusBadge(QWidget *parent = nullptr);
    StatusBadge(const QString &text, Tone tone, QWidget *parent = nullptr);

    void setTone(Tone tone);
    Tone tone() const { return m_tone; }
    // Free colours instead of a tone.
    void setColors(const QColor &background, const QColor &foreground);
    QColor background() const { return m_background; }
    QColor foreground() const { return m_foreground; }

private:
    void restyle();

    Tone m_tone = Neutral;
    QColor m_background;
    QColor m_foreground;
};
