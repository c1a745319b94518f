#pragma once

#include <QFont>
#include <QString>

namespace DesktopText
{

// `text` wrapped at word boundaries into at most `maxLines` lines of
// `width` pixels, joined by newlines; the last line is cut with an ellipsis
// when the text goes on.
QString elideLines(const QString &text, const QFont &font, int width, int maxLines);

// A whole number without grouping ("12345").
inline QString plainNumber(qint64 value)
{
    return QString::number(value);
}

} // namespace DesktopText
