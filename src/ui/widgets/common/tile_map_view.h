#pragma once

#include "ui/widgets/common/web_mercator.h"

#include <QCache>
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// A slippy map: 256-pixel PNG tiles in the z/x/y scheme under a tile
// server's "/osm-tiles/{z}/{x}/{y}.png", Web Mercator, fractional zoom
// between MinZoom and MaxZoom, and pins drawn by the map itself.
//
// Gestures: drag to pan (with fling), the wheel and double-click zoom about
// the pointer, as does a touchpad pinch; arrow keys pan, + and - zoom. The
// map is never rotated. A click on a pin emits
// pinClicked() with the pin's index (the topmost, i.e. last, pin under the
// pointer).
//
// Tiles: only the tiles of the view are asked for, nearest to the centre
// first; a request whose tile has left the view is aborted (and counted).
// Every request names the map in its User-Agent (userAgent()). Answers are
// kept in a bounded memory cache of decoded tiles and in a disk cache
// (QNetworkDiskCache, by default in the user's cache folder under
// "map-tiles"), so a view seen once draws offline: a request that fails is
// asked again from the disk cache alone. A new tile fades in over FadeMs;
// until it is there, the nearest cached ancestor is drawn scaled up. Where
// nothing can be drawn, the light grey background shows.
class TileMapView : public QWidget
{
    Q_OBJECT
public:
    static constexpr double MinZoom = 3;
    static constexpr double MaxZoom = 18;
    static constexpr int MinTileZoom = 0;
    static constexpr int MaxTileZoom = 19;
    static constexpr int FadeMs = 100;
    static constexpr int DefaultMemoryTiles = 384;
    // A pin's box: PinWidth x PinSize, centred on its position.
    static constexpr int PinSize = 24;
    static constexpr int PinWidth = 16;
    static constexpr int ZoomSettleMs = 200;
    static constexpr QRgb Background = 0xFFE0E0E0;

    struct Pin {
        double lat = 0;
        double lon = 0;
        QColor color;
    };

    explicit TileMapView(QWidget *parent = nullptr);
    ~TileMapView() override;

    // "TorvelaTileMap/1.0 (+id.torvela.desktop)": the map component and the
    // application's identifier.
    static QByteArray userAgent();

    // The value of a tile request's Authorization header, asked for each
    // request (a new sign-in applies at once); empty: no header.
    using Authorization = std::function<QString()>;

    // Tiles come from `base` + "/osm-tiles/{z}/{x}/{y}.png". Changing it
    // drops the tiles in memory. `authorization` is for a tile server that
    // wants the client's sign-in (our own server); any other gets none.
    void setTileServer(const QUrl &base, Authorization authorization = {});
    QUrl tileServer() const { return m_tileServer; }
    QUrl tileUrl(int z, int x, int y) const;
    // Folder of the disk cache (created when missing).
    void setCacheDirectory(const QString &path);
    QString cacheDirectory() const { return m_cacheDirectory; }
    // Bound of the memory cache, in tiles.
    void setMemoryCacheTiles(int tiles);

    WebMercator::LatLon center() const;
    double zoom() const { return m_zoom; }
    // Moves the camera; zoom is limited to [MinZoom, MaxZoom].
    void setView(const WebMercator::LatLon &center, double zoom);
    // Zooms to `zoom` keeping the map point under `screenPos` in place.
    void zoomAbout(double zoom, const QPointF &screenPos);
    // Pans by a screen distance (the map follows the pointer).
    void panBy(const QPointF &delta);

    void setPins(const QVector<Pin> &pins);
    int pinCount() const { return int(m_pins.size()); }
    // The topmost pin whose icon contains `screenPos`, or -1.
    int pinAt(const QPointF &screenPos) const;
    QPointF screenPosition(double lat, double lon) const;

    // Tiles wanted by the current view (for tests and benchmarks).
    WebMercator::TileRange visibleTiles() const;
    int tileZoom() const;
    bool hasTile(int z, int x, int y) const;
    // Every tile of the view is in memory.
    bool isViewComplete() const;
    int pendingRequestCount() const { return int(m_pending.size()); }
    int abortedRequestCount() const { return m_aborted; }
    int startedRequestCount() const { return m_started; }
    // Tiles received from the network or the disk cache.
    int receivedTileCount() const { return m_received; }
    int failedTileCount() const { return int(m_failed.size()); }
    bool isFlinging() const { return m_flingTimer.isActive(); }

Q_SIGNALS:
    void pinClicked(int index);
    void viewChanged();
    void tileReceived(int z, int x, int y);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Tile {
        QPixmap pixmap;
        qint64 arrivedMs = 0;
    };
    struct Request {
        QNetworkReply *reply = nullptr;
        bool fromCacheOnly = false;
    };
    static quint64 key(int z, int x, int y) { return (quint64(z) << 48) | (quint64(x) << 24) | quint64(y); }

    QPointF unitAt(const QPointF &screenPos) const;
    void clampCenter();
    void changed();
    void updateTiles();
    void request(int z, int x, int y, bool fromCacheOnly);
    void onReplyFinished(QNetworkReply *reply, quint64 k, int z, int x, int y, bool fromCacheOnly);
    bool drawAncestor(QPainter &painter, int z, int x, int y, const QRectF &target) const;
    const QPixmap &pinPixmap(const QColor &color);
    void paintPins(QPainter &painter, const QPointF &topLeft, const QSizeF &area, double world);
    void flingStep();

    QNetworkAccessManager *m_network;
    QUrl m_tileServer;
    Authorization m_authorization;
    QString m_cacheDirectory;
    QCache<quint64, Tile> m_tiles;
    QHash<quint64, Request> m_pending;
    QSet<quint64> m_failed;
    int m_aborted = 0;
    int m_started = 0;
    int m_received = 0;
    QElapsedTimer m_clock;
    QTimer m_fadeTimer;

    QPointF m_centerUnit; // centre in the unit square
    double m_zoom = 4.8;

    QVector<Pin> m_pins;
    QVector<QPointF> m_pinUnits;
    QVector<QRgb> m_pinColors;
    QHash<QRgb, QPixmap> m_pinPixmaps;
    // Scaled tiles are drawn without smoothing while the zoom changes and
    // once more smoothly when it has settled.
    qint64 m_zoomChangedMs = -1000000;
    QTimer m_settleTimer;

    // Dragging and fling.
    bool m_dragging = false;
    bool m_moved = false;
    QPointF m_pressPos;
    QPointF m_lastPos;
    QVector<QPair<qint64, QPointF>> m_track;
    QPointF m_velocity; // pixels per second
    QTimer m_flingTimer;
    qint64 m_lastFlingMs = 0;
};
