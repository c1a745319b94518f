/*
 * Wraps text into lines of a fixed width using QTextLayout. Each line is copied out as its own
 * slice of the text until the last allowed line, which takes all the remaining text and is elided
 * to fit.
 */
#include "ui/desktop/widgets/desktop_text.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace DesktopText
{

QString elideLines(const QString &text, const QFont &font, int width, int maxLines)
{
    if (text.isEmpty() || maxLines <= 0 || width <= 0)
        return {};
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // With maxLines 2, the first line is copied as wrapped. The second takes the rest,
        // simplified so inner line breaks become spaces, and is cut with an ellipsis.
        if (lines.size() + 1 == maxLines) {
            // The last line allowed takes the rest of the text, cut to fit.
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetrics(font).elidedText(rest.simplified(), Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace DesktopText
