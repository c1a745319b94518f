/*
 * Keeps the full text apart from the shown text and elides it again to the contents width on every
 * resize and every change of text.
 */
#include "ui/desktop/widgets/desktop_elided_label.h"

#include "ui/widgets/common/plain_label.h"

#include <QFontMetrics>

DesktopElidedLabel::DesktopElidedLabel(const QString &text, QWidget *parent) : PlainLabel(parent)
{
    // Ignored horizontally, so a layout may make the label narrower than its text.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    setFullText(text);
}

void DesktopElidedLabel::setFullText(const QString &text)
{
    m_fullText = text;
    setToolTip(text);
    elide();
    // The size hint follows the full text, so layouts must ask for it again.
    updateGeometry();
}

QSize DesktopElidedLabel::minimumSizeHint() const
{
    return {0, QLabel::minimumSizeHint().height()};
}

QSize DesktopElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height()};
}

void DesktopElidedLabel::resizeEvent(QResizeEvent *event)
{
    QLabel::resizeEvent(event);
    elide();
}

void DesktopElidedLabel::elide()
{
    const int room = contentsRect().width();
    // Before the label has any width, the full text is shown.
    setText(room > 0 ? fontMetrics().elidedText(m_fullText, Qt::ElideRight, room) : m_fullText);
}
