#pragma once

#include <QMargins>

class QScrollArea;
class QWidget;

// Small layout helpers shared by the desktop pages.
namespace DesktopLayout
{

// A vertically scrolling area whose content is centred horizontally and at
// most `maxWidth` wide; `margins` surround the content inside the scroll.
// The area sizes, and so styles, its content at once: give it the `parent`
// it stays in, already in its window, because under the application style
// sheet a styled tree that moves to another parent is styled again.
QScrollArea *centredScroll(QWidget *content, int maxWidth, const QMargins &margins = {24, 24, 24, 24},
                           QWidget *parent = nullptr);

// A horizontal line in the light grey of the theme.
QWidget *divider(QWidget *parent = nullptr);

} // namespace DesktopLayout
