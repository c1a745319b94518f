#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The line icons of the desktop workspace, drawn by us as small SVGs in the
// resource folder ":/icons/". Every glyph is stroked in "currentColor", which
// is replaced by the colour asked for, so one file serves every tint.
namespace DesktopIcons
{

// ":/icons/{name}.svg"
QString path(const QString &name);
bool exists(const QString &name);

// The glyph at `size` logical pixels (device pixel ratio of the primary
// screen); a null pixmap for an unknown name.
QPixmap pixmap(const QString &name, const QColor &color, int size = 20);

// An icon with the glyph in `color` for the normal state and in `disabled`
// for the disabled state (half-transparent `color` when not given).
QIcon icon(const QString &name, const QColor &color, const QColor &disabled = {});

// `source` scaled to cover a circle of `size` logical pixels and cut to it
// (portraits, avatars); null for a null source.
QPixmap circular(const QPixmap &source, int size);

} // namespace DesktopIcons
