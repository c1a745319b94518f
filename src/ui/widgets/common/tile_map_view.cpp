/*
 * Displays a pannable, zoomable web-mercator map of PNG tiles from a configurable server, with
 * coloured pins drawn on top. The view state is m_centerUnit (the centre in unit-square
 * coordinates) plus a fractional m_zoom. panBy, zoomAbout and setView change it, clampCenter wraps
 * and bounds it, and changed() requests the tiles of the new range, repaints and emits
 * viewChanged. onReplyFinished moves each tile from m_pending into the memory cache m_tiles or
 * into m_failed, and a disk cache sits behind the network. paintEvent scales tiles of the integer
 * tile zoom to the fractional zoom and fades new tiles in over a coarser ancestor.
 */
#include "ui/widgets/common/tile_map_view.h"

#include "core/utils/picture_budget.h"
#include "core/utils/private_files.h"

#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QNetworkAccessManager>
#include <QNetworkDiskCache>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QStandardPaths>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace
{

constexpr qint64 DiskCacheBytes = 256LL * 1024 * 1024;
// Fling: the speed decays by e every FlingDecayMs; below FlingStopSpeed
// (pixels per second) it ends.
constexpr double FlingDecayMs = 325;
// A drag released slower than this, in pixels per second, does not fling.
constexpr double FlingMinSpeed = 250;
constexpr double FlingStopSpeed = 15;
// Release speeds above this are scaled down to it, keeping the direction.
constexpr double FlingMaxSpeed = 6000;
// Only the last 80 ms of drag positions feed the release speed.
constexpr int TrackWindowMs = 80;
// The Manhattan distance in pixels a press may move and still count as a click rather than a drag.
constexpr int ClickSlop = 4;

} // namespace

TileMapView::TileMapView(QWidget *parent) : QWidget(parent), m_network(new QNetworkAccessManager(this))
{
    setObjectName(QStringLiteral("tileMap"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(120, 120);
    m_clock.start();
    // Each tile is inserted with cost 1, so the maximum cost is a count of tiles.
    m_tiles.setMaxCost(DefaultMemoryTiles);
    m_centerUnit = WebMercator::toUnit(0, 0);

    m_fadeTimer.setSingleShot(true);
    m_fadeTimer.setInterval(16);
    connect(&m_fadeTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_settleTimer.setSingleShot(true);
    // The timer fires 10 ms after the settle period, so the repaint it triggers falls past
    // ZoomSettleMs and turns smooth scaling on.
    m_settleTimer.setInterval(ZoomSettleMs + 10);
    connect(&m_settleTimer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    m_flingTimer.setInterval(16);
    connect(&m_flingTimer, &QTimer::timeout, this, &TileMapView::flingStep);

    setCacheDirectory(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles"));
}

TileMapView::~TileMapView()
{
    // Replies finishing while the view goes away must not call back into it.
    for (const Request &r : std::as_const(m_pending))
        r.reply->disconnect(this);
}

QByteArray TileMapView::userAgent()
{
    return QByteArrayLiteral("TorvelaTileMap/1.0 (+id.torvela.desktop)");
}

void TileMapView::setTileServer(const QUrl &base, Authorization authorization)
{
    // The authorization callback is replaced even when the server is unchanged, and it is asked
    // again for each request.
    m_authorization = std::move(authorization);
    if (base == m_tileServer)
        return;
    m_tileServer = base;
    // Each reply is disconnected before abort, so its finished signal cannot reach
    // onReplyFinished. Cached tiles and failures belong to the old server and are dropped too.
    for (const Request &r : std::as_const(m_pending)) {
        r.reply->disconnect(this);
        r.reply->abort();
        r.reply->deleteLater();
    }
    m_pending.clear();
    m_tiles.clear();
    m_failed.clear();
    updateTiles();
    update();
}

QUrl TileMapView::tileUrl(int z, int x, int y) const
{
    QUrl url = m_tileServer;
    QString path = url.path();
    // Trailing slashes are cut and the base's query and fragment dropped. A base path "/maps/"
    // gives "/maps/osm-tiles/5/10/12.png" for z 5, x 10, y 12.
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/osm-tiles/%1/%2/%3.png").arg(z).arg(x).arg(y));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void TileMapView::setCacheDirectory(const QString &path)
{
    m_cacheDirectory = path;
    // The cached tiles show where the user has been looking: private.
    PrivateFiles::makeFolder(path);
    auto *cache = new QNetworkDiskCache(m_network);
    cache->setCacheDirectory(path);
    cache->setMaximumCacheSize(DiskCacheBytes);
    m_network->setCache(cache); // takes ownership, deletes the previous one
}

void TileMapView::setMemoryCacheTiles(int tiles)
{
    m_tiles.setMaxCost(qMax(16, tiles));
}

WebMercator::LatLon TileMapView::center() const
{
    return WebMercator::fromUnit(m_centerUnit);
}

void TileMapView::setView(const WebMercator::LatLon &center, double zoom)
{
    m_centerUnit = WebMercator::toUnit(center.lat, center.lon);
    zoom = qBound(MinZoom, zoom, MaxZoom);
    // The zoom time is reset only on a real change, so a pure recentre does not restart the
    // unsmoothed settle period in paintEvent.
    if (zoom != m_zoom)
        m_zoomChangedMs = m_clock.elapsed();
    m_zoom = zoom;
    clampCenter();
    changed();
}

QPointF TileMapView::unitAt(const QPointF &screenPos) const
{
    const double world = WebMercator::worldSize(m_zoom);
    // worldSize is the world's width in pixels at this zoom. Dividing a screen offset from the
    // widget centre by it gives an offset in unit coordinates.
    return m_centerUnit + (screenPos - QPointF(width() / 2.0, height() / 2.0)) / world;
}

QPointF TileMapView::screenPosition(double lat, double lon) const
{
    const double world = WebMercator::worldSize(m_zoom);
    return (WebMercator::toUnit(lat, lon) - m_centerUnit) * world + QPointF(width() / 2.0, height() / 2.0);
}

void TileMapView::zoomAbout(double zoom, const QPointF &screenPos)
{
    zoom = qBound(MinZoom, zoom, MaxZoom);
    if (qFuzzyCompare(zoom, m_zoom))
        return;
    // The map point under screenPos stays under it: the new centre is that point minus the screen
    // offset measured at the new world size.
    const QPointF anchor = unitAt(screenPos);
    m_zoom = zoom;
    m_zoomChangedMs = m_clock.elapsed();
    m_centerUnit = anchor - (screenPos - QPointF(width() / 2.0, height() / 2.0)) / WebMercator::worldSize(m_zoom);
    clampCenter();
    changed();
}

void TileMapView::panBy(const QPointF &delta)
{
    if (delta.isNull())
        return;
    // Moving the content by delta moves the centre the opposite way, converted from pixels to
    // units at the current zoom.
    m_centerUnit -= delta / WebMercator::worldSize(m_zoom);
    clampCenter();
    changed();
}

void TileMapView::clampCenter()
{
    // East-west wraps around; north-south stops at the square's edges.
    double x = std::fmod(m_centerUnit.x(), 1.0);
    // fmod keeps the sign, so -0.25 becomes 0.75 here and 1.25 becomes 0.25.
    if (x < 0)
        x += 1.0;
    m_centerUnit = QPointF(x, qBound(0.0, m_centerUnit.y(), 1.0));
}

void TileMapView::changed()
{
    updateTiles();
    update();
    Q_EMIT viewChanged();
}

int TileMapView::tileZoom() const
{
    return WebMercator::tileZoomFor(m_zoom, MinTileZoom, MaxTileZoom);
}

WebMercator::TileRange TileMapView::visibleTiles() const
{
    return WebMercator::tileRange(center(), m_zoom, size(), tileZoom());
}

bool TileMapView::hasTile(int z, int x, int y) const
{
    return m_tiles.contains(key(z, WebMercator::wrapX(x, z), y));
}

bool TileMapView::isViewComplete() const
{
    const WebMercator::TileRange r = visibleTiles();
    for (int y = r.y0; y <= r.y1; ++y)
        for (int x = r.x0; x <= r.x1; ++x)
            if (!hasTile(r.z, x, y))
                return false;
    return true;
}

void TileMapView::updateTiles()
{
    if (!m_tileServer.isValid() || m_tileServer.isEmpty() || size().isEmpty())
        return;
    const WebMercator::TileRange r = visibleTiles();

    // The tiles of the view, nearest to the centre first.
    struct Wanted {
        int x, y;
        double distance;
    };
    QVector<Wanted> wanted;
    QSet<quint64> wantedKeys;
    const double cx = (r.x0 + r.x1) / 2.0;
    const double cy = (r.y0 + r.y1) / 2.0;
    for (int y = r.y0; y <= r.y1; ++y) {
        for (int x = r.x0; x <= r.x1; ++x) {
            const int wx = WebMercator::wrapX(x, r.z);
            const quint64 k = key(r.z, wx, y);
            // Zoomed far out, several unwrapped columns wrap to the same tile, and only the first
            // is kept. The distance uses the unwrapped column so the order follows the screen.
            if (wantedKeys.contains(k))
                continue;
            wantedKeys.insert(k);
            wanted.append({wx, y, std::hypot(x - cx, y - cy)});
        }
    }

    // Requests for tiles that left the view go.
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        if (wantedKeys.contains(it.key())) {
            ++it;
            continue;
        }
        QNetworkReply *reply = it->reply;
        // The entry is erased and the signals cut before the abort. m_aborted counts these.
        it = m_pending.erase(it);
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
        ++m_aborted;
    }

    std::sort(wanted.begin(), wanted.end(), [](const Wanted &a, const Wanted &b) { return a.distance < b.distance; });
    for (const Wanted &w : std::as_const(wanted)) {
        const quint64 k = key(r.z, w.x, w.y);
        // Tiles that are held, in flight or failed are skipped. Failed tiles are asked for again
        // only after setTileServer clears m_failed.
        if (m_tiles.contains(k) || m_pending.contains(k) || m_failed.contains(k))
            continue;
        request(r.z, w.x, w.y, false);
    }
}

void TileMapView::request(int z, int x, int y, bool fromCacheOnly)
{
    QNetworkRequest req(tileUrl(z, x, y));
    req.setRawHeader("User-Agent", userAgent());
    // The callback is asked on every request. An empty value sends no Authorization header.
    if (m_authorization) {
        const QString value = m_authorization();
        if (!value.isEmpty())
            req.setRawHeader("Authorization", value.toUtf8());
    }
    // PreferCache uses a stored response when the cache allows it. AlwaysCache, used for the
    // offline retry, never goes to the network.
    req.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                     fromCacheOnly ? QNetworkRequest::AlwaysCache : QNetworkRequest::PreferCache);
    req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, true);
    req.setTransferTimeout(20000);
    QNetworkReply *reply = m_network->get(req);
    const quint64 k = key(z, x, y);
    // The reply pointer is kept with the key so a stale finished signal can be told apart from the
    // current request for that tile.
    m_pending.insert(k, {reply, fromCacheOnly});
    ++m_started;
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, k, z, x, y, fromCacheOnly] { onReplyFinished(reply, k, z, x, y, fromCacheOnly); });
}

void TileMapView::onReplyFinished(QNetworkReply *reply, quint64 k, int z, int x, int y, bool fromCacheOnly)
{
    // deleteLater comes first so every return path below frees the reply. A reply that is no
    // longer the pending one for its key changes nothing.
    reply->deleteLater();
    auto it = m_pending.find(k);
    if (it == m_pending.end() || it->reply != reply)
        return;
    m_pending.erase(it);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        // The server may be gone: what the disk cache holds still draws.
        const bool serverAnswered = status != 0;
        if (!fromCacheOnly && !serverAnswered)
            request(z, x, y, true);
        else
            m_failed.insert(k);
        return;
    }
    QImage image;
    const QByteArray bytes = reply->readAll();
    // PictureBudget::allows checks the raw bytes before any decoding. A rejected or undecodable
    // body marks the tile failed.
    if (!PictureBudget::allows(bytes) || !image.loadFromData(bytes, "PNG") || image.isNull()) {
        m_failed.insert(k);
        return;
    }
    // The arrival time starts the fade-in, and m_tiles owns the Tile and deletes it when evicting.
    auto *tile = new Tile{QPixmap::fromImage(std::move(image)), m_clock.elapsed()};
    m_tiles.insert(k, tile, 1);
    ++m_received;
    update();
    Q_EMIT tileReceived(z, x, y);
}

void TileMapView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateTiles();
}

bool TileMapView::drawAncestor(QPainter &painter, int z, int x, int y, const QRectF &target) const
{
    // Looks up to six levels coarser, never below MinTileZoom. At level up a parent spans 2^up
    // tiles per side. For up = 2 and x = 13 the parent column is 3 and 13 & 3 = 1, so the source
    // starts one quarter into the parent. Source coordinates are in the pixmap's own pixels, hence
    // the device pixel ratio.
    for (int up = 1; up <= 6 && z - up >= MinTileZoom; ++up) {
        const int pz = z - up;
        const int px = x >> up;
        const int py = y >> up;
        const Tile *parent = m_tiles.object(key(pz, px, py));
        if (!parent)
            continue;
        const double part = double(WebMercator::TileSize) / (1 << up);
        const double dpr = parent->pixmap.devicePixelRatio();
        const QRectF source(((x & ((1 << up) - 1)) * part) * dpr, ((y & ((1 << up) - 1)) * part) * dpr, part * dpr,
                            part * dpr);
        painter.drawPixmap(target, parent->pixmap, source);
        return true;
    }
    return false;
}

const QPixmap &TileMapView::pinPixmap(const QColor &color)
{
    // One pixmap per colour is drawn once and reused for every pin of that colour.
    auto it = m_pinPixmaps.find(color.rgba());
    if (it != m_pinPixmaps.end())
        return *it;
    // A location pin: a round head with a white eye over a point, its box
    // centred on the position.
    const qreal dpr = devicePixelRatioF();
    // Only as wide as the glyph: every pixel of it is blended per pin.
    QPixmap pixmap(QSize(PinWidth, PinSize) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = PinSize;
    // Shifts the square pin drawing sideways so its middle lands on the middle of the
    // PinWidth-wide pixmap.
    p.translate((PinWidth - PinSize) / 2.0, 0);
    const QPointF head(s / 2, s * 0.38);
    const qreal radius = s * 0.30;
    QPainterPath path;
    path.moveTo(s / 2, s * 0.96);
    path.lineTo(head.x() - radius * 0.86, head.y() + radius * 0.52);
    // The line ends where the arc starts, at 211° on the head circle. The arc runs 242° clockwise
    // over the top to 329°, and closing the path returns to the tip.
    path.arcTo(QRectF(head.x() - radius, head.y() - radius, 2 * radius, 2 * radius), 211, -242);
    path.closeSubpath();
    p.setPen(QPen(color.darker(160), 1.2));
    p.setBrush(color);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(head, radius * 0.40, radius * 0.40);
    p.end();
    return *m_pinPixmaps.insert(color.rgba(), pixmap);
}

void TileMapView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor::fromRgba(Background));

    const int z = tileZoom();
    // Tiles of the integer tile zoom are stretched by 2^(m_zoom - z). At m_zoom 12.5 over zoom-12
    // tiles, each tile is drawn about 1.41 times its size. The origin is the view's top-left in
    // world pixels of the tile zoom.
    const double scale = std::exp2(m_zoom - z);
    const double world = WebMercator::worldSize(z);
    const QPointF centerPx = m_centerUnit * world;
    const double originX = centerPx.x() - width() / 2.0 / scale;
    const double originY = centerPx.y() - height() / 2.0 / scale;
    const qint64 sinceZoom = m_clock.elapsed() - m_zoomChangedMs;
    // Scaled tiles are drawn without smoothing while a zoom change settles. The settle timer then
    // triggers one more repaint, which turns smoothing on.
    if (!qFuzzyCompare(scale, 1.0)) {
        if (sinceZoom >= ZoomSettleMs)
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
        else if (!m_settleTimer.isActive())
            m_settleTimer.start();
    }

    const WebMercator::TileRange r = WebMercator::tileRange(center(), m_zoom, size(), z);
    const qint64 now = m_clock.elapsed();
    bool fading = false;
    for (int y = r.y0; y <= r.y1; ++y) {
        // Both edges are rounded from the shared tile boundary, so one tile's right edge is
        // exactly the next tile's left edge, with no seams or overlaps.
        const double top = std::round((y * WebMercator::TileSize - originY) * scale);
        const double bottom = std::round(((y + 1) * WebMercator::TileSize - originY) * scale);
        for (int x = r.x0; x <= r.x1; ++x) {
            const double left = std::round((x * WebMercator::TileSize - originX) * scale);
            const double right = std::round(((x + 1) * WebMercator::TileSize - originX) * scale);
            const QRectF target(left, top, right - left, bottom - top);
            const int wx = WebMercator::wrapX(x, z);
            const Tile *tile = m_tiles.object(key(z, wx, y));
            // Opacity rises from 0 to 1 over FadeMs after arrival, and a missing tile counts as 0.
            const double opacity = tile ? qBound(0.0, double(now - tile->arrivedMs) / FadeMs, 1.0) : 0.0;
            // Until a tile is fully opaque, an enlarged part of a cached parent tile is drawn
            // beneath it.
            if (opacity < 1.0)
                drawAncestor(painter, z, wx, y, target);
            if (!tile)
                continue;
            if (opacity < 1.0) {
                fading = true;
                painter.setOpacity(opacity);
                painter.drawPixmap(target, tile->pixmap, tile->pixmap.rect());
                painter.setOpacity(1.0);
            } else {
                painter.drawPixmap(target, tile->pixmap, tile->pixmap.rect());
            }
        }
    }
    if (fading && !m_fadeTimer.isActive())
        m_fadeTimer.start();

    // Pins, in list order (later ones on top), only those in the view.
    if (m_pins.isEmpty())
        return;
    // Pins are drawn unscaled at whole pixels, so smoothing is switched off. Their positions use
    // the world size of the fractional zoom, not of the tile zoom.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const double worldNow = WebMercator::worldSize(m_zoom);
    paintPins(painter, m_centerUnit * worldNow - QPointF(width() / 2.0, height() / 2.0), size(), worldNow);
}

// Draws the pins, in list order (later ones on top), over the area of
// `area` logical pixels whose top-left corner is `topLeft` in world pixels.
void TileMapView::paintPins(QPainter &painter, const QPointF &topLeft, const QSizeF &area, double world)
{
    const double half = PinSize / 2.0;
    const double halfWidth = PinWidth / 2.0;
    const double w = area.width(), h = area.height();
    QRgb lastColor = 0;
    const QPixmap *pixmap = nullptr;
    for (int i = 0; i < m_pins.size(); ++i) {
        const QPointF &u = m_pinUnits[i];
        double sx = u.x() * world - topLeft.x();
        const double sy = u.y() * world - topLeft.y();
        if (sy < -half || sy > h + half)
            continue;
        // The copy of the world nearest to the area.
        if (sx < -half || sx > w + half) {
            // Picks the copy of the world that puts the pin nearest the area's centre. With a 1024
            // px world, an 800 px area and sx = 1100, (1100 - 400) / 1024 rounds to 1 and the pin
            // moves to 76.
            const double shifted = sx - std::round((sx - w / 2.0) / world) * world;
            if (shifted < -half || shifted > w + half)
                continue;
            sx = shifted;
        }
        const QRgb rgba = m_pinColors[i];
        // The pixmap is looked up again only when the colour differs from the previous pin's, so a
        // run of one colour costs one lookup.
        if (!pixmap || rgba != lastColor) {
            pixmap = &pinPixmap(m_pins[i].color);
            lastColor = rgba;
        }
        painter.drawPixmap(int(std::lround(sx - halfWidth)), int(std::lround(sy - half)), *pixmap);
    }
}

void TileMapView::setPins(const QVector<Pin> &pins)
{
    m_pins = pins;
    m_pinUnits.resize(pins.size());
    m_pinColors.resize(pins.size());
    for (int i = 0; i < pins.size(); ++i) {
        m_pinUnits[i] = WebMercator::toUnit(pins[i].lat, pins[i].lon);
        m_pinColors[i] = pins[i].color.rgba();
    }
    update();
}

int TileMapView::pinAt(const QPointF &screenPos) const
{
    const double world = WebMercator::worldSize(m_zoom);
    const double half = PinSize / 2.0;
    const QPointF origin(width() / 2.0 - m_centerUnit.x() * world, height() / 2.0 - m_centerUnit.y() * world);
    // The search runs from the end, so the pin drawn on top wins. Each pin's x moves by whole
    // worlds to the copy nearest the click, and the hit box is PinWidth by PinSize around the
    // position. It returns -1 when nothing is hit.
    for (int i = int(m_pins.size()) - 1; i >= 0; --i) {
        QPointF s = m_pinUnits[i] * world + origin;
        s.rx() -= std::round((s.x() - screenPos.x()) / world) * world;
        if (std::abs(s.x() - screenPos.x()) <= PinWidth / 2.0 && std::abs(s.y() - screenPos.y()) <= half)
            return i;
    }
    return -1;
}

void TileMapView::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_flingTimer.stop();
    m_dragging = true;
    m_moved = false;
    m_pressPos = m_lastPos = event->position();
    m_track.clear();
    m_track.append({m_clock.elapsed(), event->position()});
    setCursor(Qt::ClosedHandCursor);
}

void TileMapView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_dragging)
        return;
    const QPointF pos = event->position();
    // Until the pointer has moved ClickSlop pixels, the press may still be a click. The first pan
    // then includes the whole distance moved so far, because m_lastPos is still the press point.
    if (!m_moved && (pos - m_pressPos).manhattanLength() < ClickSlop)
        return;
    m_moved = true;
    panBy(pos - m_lastPos);
    m_lastPos = pos;
    const qint64 now = m_clock.elapsed();
    m_track.append({now, pos});
    // Points older than TrackWindowMs are dropped, but at least two stay so a speed can be
    // measured.
    while (m_track.size() > 2 && now - m_track.first().first > TrackWindowMs)
        m_track.removeFirst();
}

void TileMapView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_dragging) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    m_dragging = false;
    unsetCursor();
    if (!m_moved) {
        const int index = pinAt(event->position());
        if (index >= 0)
            Q_EMIT pinClicked(index);
        return;
    }
    // Fling with the speed of the last moments of the drag.
    const qint64 now = m_clock.elapsed();
    // There is no fling if the pointer rested 50 ms or more before release. The speed is the
    // displacement over the kept track divided by its time, with at least 1 ms, so 60 px in 40 ms
    // gives 1500 px/s.
    if (m_track.size() >= 2 && now - m_track.last().first < 50) {
        const auto &first = m_track.first();
        const auto &last = m_track.last();
        const double dt = qMax<qint64>(1, last.first - first.first) / 1000.0;
        m_velocity = (last.second - first.second) / dt;
        const double speed = std::hypot(m_velocity.x(), m_velocity.y());
        if (speed > FlingMaxSpeed)
            m_velocity *= FlingMaxSpeed / speed;
        if (std::hypot(m_velocity.x(), m_velocity.y()) >= FlingMinSpeed) {
            m_lastFlingMs = now;
            m_flingTimer.start();
        }
    }
}

void TileMapView::flingStep()
{
    const qint64 now = m_clock.elapsed();
    const double dt = qMax<qint64>(1, now - m_lastFlingMs);
    m_lastFlingMs = now;
    // Decay uses the real elapsed time, so uneven timer ticks give the same motion. A speed of
    // 1500 px/s drops below FlingStopSpeed after about 325 × ln 100 ≈ 1.5 s.
    m_velocity *= std::exp(-dt / FlingDecayMs);
    panBy(m_velocity * (dt / 1000.0));
    if (std::hypot(m_velocity.x(), m_velocity.y()) < FlingStopSpeed)
        m_flingTimer.stop();
}

void TileMapView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    m_flingTimer.stop();
    const bool out = event->modifiers() & Qt::ShiftModifier;
    // Zooms about the clicked point to the next whole level from the rounded current one: 11.3
    // goes to 12, or to 10 with Shift.
    zoomAbout(std::round(m_zoom) + (out ? -1 : 1), event->position());
}

void TileMapView::wheelEvent(QWheelEvent *event)
{
    m_flingTimer.stop();
    // A standard notch of 120 is one step of half a zoom level. Devices that send only pixel
    // deltas use 100 pixels per step.
    double steps = event->angleDelta().y() / 120.0;
    if (steps == 0 && !event->pixelDelta().isNull())
        steps = event->pixelDelta().y() / 100.0;
    if (steps != 0)
        zoomAbout(m_zoom + steps * 0.5, event->position());
    event->accept();
}

bool TileMapView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        auto *gesture = static_cast<QNativeGestureEvent *>(event);
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            m_flingTimer.stop();
            // value() is the relative change of scale.
            zoomAbout(m_zoom + std::log2(1.0 + gesture->value()), gesture->position());
            return true;
        }
    }
    return QWidget::event(event);
}

void TileMapView::keyPressEvent(QKeyEvent *event)
{
    const double step = 80;
    switch (event->key()) {
    case Qt::Key_Left:
        // Each arrow key moves the content 80 px. Left moves it right, which brings more of the
        // west into view.
        panBy({step, 0});
        break;
    case Qt::Key_Right:
        panBy({-step, 0});
        break;
    case Qt::Key_Up:
        panBy({0, step});
        break;
    case Qt::Key_Down:
        panBy({0, -step});
        break;
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        zoomAbout(m_zoom + 1, rect().center());
        break;
    case Qt::Key_Minus:
        zoomAbout(m_zoom - 1, rect().center());
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}
