/*
 * Builds each icon as an SVG document from inline markup and renders it with QSvgRenderer into a
 * transparent pixmap at the device pixel ratio. svg wraps a glyph's elements in a root element
 * that sets the 24 view box, the stroke style and the colour. pixmap renders that document, and
 * icon adds a faded copy for the disabled state.
 */
#include "ui/theme/app_icons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

namespace
{

// 24 × 24 view box, stroked with "C" (replaced by the colour).
const char *body(AppIcons::Name name)
{
    // Each case returns only the shape elements; the stroke settings come from the root element
    // that svg writes around them.
    switch (name) {
    case AppIcons::Email:
        return R"(<rect x="3" y="5" width="18" height="14" rx="2"/><path d="M3.5 6.5l8.5 6.5 8.5-6.5"/>)";
    case AppIcons::Lock:
        return R"(<rect x="5" y="10.5" width="14" height="10" rx="2"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3"/>)"
               R"(<path d="M12 14.5v2.5"/>)";
    case AppIcons::Eye:
        return R"(<path d="M2 12s3.6-6.5 10-6.5S22 12 22 12s-3.6 6.5-10 6.5S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>)";
    case AppIcons::EyeOff:
        return R"(<path d="M9.9 5.7A10 10 0 0 1 12 5.5c6.4 0 10 6.5 10 6.5a17.6 17.6 0 0 1-2.6 3.4"/>)"
               R"(<path d="M6.3 7.2C3.6 8.9 2 12 2 12s3.6 6.5 10 6.5a9.6 9.6 0 0 0 5-1.4"/>)"
               R"(<path d="M9.9 9.9a3 3 0 0 0 4.2 4.2"/><path d="M3 3l18 18"/>)";
    case AppIcons::Error:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.5v5.5"/><path d="M12 16.5v.01"/>)";
    case AppIcons::Close:
        return R"(<path d="M6 6l12 12M18 6L6 18"/>)";
    case AppIcons::Leaf:
        return R"(<path d="M5 19C5 10 10 5 20 4c-1 10-6 15-15 15z"/><path d="M5 19l8-8"/>)";
    case AppIcons::BrokenImage:
        return R"(<path d="M4 13V5a1 1 0 0 1 1-1h14a1 1 0 0 1 1 1v6l-3 2-3-2-3 2-3-2z"/>)"
               R"(<path d="M20 15v4a1 1 0 0 1-1 1H5a1 1 0 0 1-1-1v-2l3-2 3 2 3-2 3 2z"/>)";
    case AppIcons::Image:
        return R"(<rect x="3" y="4" width="18" height="16" rx="2"/><circle cx="9" cy="9.5" r="1.8"/>)"
               R"(<path d="M21 16l-5.5-5.5L5 20"/>)";
    case AppIcons::Refresh:
        return R"(<path d="M20 11a8 8 0 1 0-2.3 5.7"/><path d="M20 4v7h-7"/>)";
    case AppIcons::Check:
        return R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)";
    case AppIcons::CheckCircle:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.5l3 3 5-6"/>)";
    case AppIcons::Info:
        return R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><path d="M12 7.5v.01"/>)";
    case AppIcons::Warning:
        return R"(<path d="M12 3.5l9.5 16.5h-19z"/><path d="M12 10v4.5"/><path d="M12 17.5v.01"/>)";
    case AppIcons::Search:
        return R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.5 15.5L21 21"/>)";
    case AppIcons::ChevronDown:
        return R"(<path d="M6 9l6 6 6-6"/>)";
    }
    // An unlisted name gives an SVG with no shapes.
    return "";
}

} // namespace

QByteArray AppIcons::svg(Name name, const QColor &color)
{
    // The colour goes in as #rrggbb and its alpha separately as stroke-opacity, because the hex
    // form carries no alpha; alpha 128 gives "0.502".
    const QByteArray c = color.name(QColor::HexRgb).toLatin1();
    const QByteArray opacity = QByteArray::number(color.alphaF(), 'f', 3);
    return QByteArray(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24" )"
                      R"(fill="none" stroke-width="2" stroke-linecap="round" stroke-linejoin="round" stroke=")") +
           c + "\" stroke-opacity=\"" + opacity + "\">" + body(name) + "</svg>";
}

QPixmap AppIcons::pixmap(Name name, const QColor &color, int size)
{
    // Without a QGuiApplication, the ratio is 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // Size in device pixels, at least 1: size 20 at ratio 1.5 gives 30.
    const int px = qMax(1, qRound(size * ratio));
    QPixmap pm(px, px);
    pm.fill(Qt::transparent);
    QSvgRenderer renderer(svg(name, color));
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, px, px));
    painter.end();
    // Marks the pixmap as high density, so it lays out at `size` logical pixels.
    pm.setDevicePixelRatio(ratio);
    return pm;
}

QIcon AppIcons::icon(Name name, const QColor &color, int size)
{
    QIcon result;
    result.addPixmap(pixmap(name, color, size), QIcon::Normal);
    QColor disabled = color;
    // The disabled state keeps the colour at 38 % of its alpha, so an opaque colour becomes 0.38.
    disabled.setAlphaF(color.alphaF() * 0.38);
    result.addPixmap(pixmap(name, disabled, size), QIcon::Disabled);
    return result;
}
