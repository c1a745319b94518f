#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

// The small line icons of the shared widgets (form fields, boxes, image
// placeholders), drawn from SVG text kept in code so that they need no
// resource file. Each glyph is stroked in the colour asked for.
class AppIcons
{
public:
    enum Name {
        Email,
        Lock,
        Eye,    // input hidden: an open eye offers to show it
        EyeOff, // input shown: a crossed eye offers to hide it
        Error,  // circle with an exclamation mark
        Close,
        Leaf,
        BrokenImage,
        Image,
        Refresh,
        Check,
        CheckCircle,
        Info,
        Warning,
        Search,
        ChevronDown,
    };

    // The glyph at `size` logical pixels, at the device pixel ratio of the
    // application (2 on high-density screens).
    static QPixmap pixmap(Name name, const QColor &color, int size = 20);
    static QIcon icon(Name name, const QColor &color, int size = 20);
    // The SVG document of the glyph, for tests and custom painting.
    static QByteArray svg(Name name, const QColor &color);
};
