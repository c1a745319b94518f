/*
 * Turns named SVG glyphs from the resource folder into tinted pixmaps and icons. svgSource reads
 * each file once and keeps its bytes. pixmap swaps "currentColor" for the colour asked for,
 * renders at the primary screen's ratio and caches the result. icon gathers pixmaps of five sizes
 * for three states. circular, separately, crops any pixmap to a circle at the same ratio.
 */
#include "ui/desktop/widgets/desktop_icons.h"

#include <QFile>
#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QSvgRenderer>

#include <mutex>

// The glyphs live in the resource file of the core library, a static
// library: register it explicitly once. (At global scope: the macro declares
// the registration function and must not put it into a namespace.)
static void ensureIconResources()
{
    static std::once_flag once;
    std::call_once(once, [] { Q_INIT_RESOURCE(assets); });
}

namespace
{

QByteArray svgSource(const QString &name)
{
    // Empty bytes are cached too, for a missing or unreadable file, so an unknown name opens its
    // file only once; exists() reads that emptiness as "no such glyph".
    static QHash<QString, QByteArray> cache;
    auto it = cache.constFind(name);
    if (it != cache.constEnd())
        return *it;
    ensureIconResources();
    QFile file(DesktopIcons::path(name));
    QByteArray data;
    if (file.open(QIODevice::ReadOnly))
        data = file.readAll();
    cache.insert(name, data);
    return data;
}

qreal screenRatio()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1.0;
}

} // namespace

namespace DesktopIcons
{

QString path(const QString &name)
{
    return QStringLiteral(":/icons/%1.svg").arg(name);
}

bool exists(const QString &name)
{
    return !svgSource(name).isEmpty();
}

QPixmap pixmap(const QString &name, const QColor &color, int size)
{
    // Pages are built anew each time they open: draw each glyph once per
    // colour and size.
    static QHash<QString, QPixmap> drawn;
    const qreal ratio = screenRatio();
    // The ratio is part of the key, so a change of screen ratio draws anew. rgba() keeps alpha, so
    // a half-transparent tint gets its own entry.
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(name).arg(color.rgba()).arg(size).arg(ratio);
    if (auto it = drawn.constFind(key); it != drawn.constEnd())
        return *it;

    QByteArray source = svgSource(name);
    if (source.isEmpty() || size <= 0)
        return {};
    // The hex name carries no alpha; transparency comes from the painter opacity below.
    source.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(source);
    if (!renderer.isValid())
        return {};
    // Device pixels: size 20 at ratio 1.5 gives 30×30, which setDevicePixelRatio reports as 20
    // logical pixels.
    QPixmap result(qRound(size * ratio), qRound(size * ratio));
    result.fill(Qt::transparent);
    {
        QPainter painter(&result);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(color.alphaF());
        renderer.render(&painter);
    }
    result.setDevicePixelRatio(ratio);
    drawn.insert(key, result);
    return result;
}

QIcon icon(const QString &name, const QColor &color, const QColor &disabled)
{
    QIcon result;
    QColor off = disabled;
    if (!off.isValid()) {
        off = color;
        // The default disabled tint is the same colour at 45% of its own alpha, e.g. opaque black
        // becomes alpha 0.45.
        off.setAlphaF(color.alphaF() * 0.45);
    }
    for (int size : {16, 20, 24, 32, 48}) {
        result.addPixmap(pixmap(name, color, size), QIcon::Normal);
        result.addPixmap(pixmap(name, color, size), QIcon::Active);
        result.addPixmap(pixmap(name, off, size), QIcon::Disabled);
    }
    return result;
}

QPixmap circular(const QPixmap &source, int size)
{
    if (source.isNull() || size <= 0)
        return {};
    const qreal ratio = screenRatio();
    const int side = qRound(size * ratio);
    // Expanding fills the whole square; the overflow is centred by the negative offsets below and
    // cut by the circle clip.
    const QPixmap scaled = source.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap round(side, side);
    round.fill(Qt::transparent);
    {
        QPainter painter(&round);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(0, 0, side, side);
        painter.setClipPath(circle);
        painter.drawPixmap((side - scaled.width()) / 2, (side - scaled.height()) / 2, scaled);
    }
    round.setDevicePixelRatio(ratio);
    return round;
}

} // namespace DesktopIcons
