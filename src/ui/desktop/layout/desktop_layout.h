#pragma once

#include <QMargins>

class QScrollArea;
class QWidget;

// Small layout helpers shared by the desktop pages.
namespace DesktopLayout
{

// A vertically scrolling area whose content is centred horizontally and at
// most `maxWidth` wide; `margins` surround the content inside the scroll.
QScrollArea *centredScroll(QWidget *content, int maxWidth, const QMargins &margins = {24, 24, 24, 24});

// A horizontal line in the light grey of the theme.
QWidget *divider(QWidget *parent = nullptr);

} // namespace DesktopLayout
