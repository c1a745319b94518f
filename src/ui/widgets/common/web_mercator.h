#pragma once

#include <QPointF>
#include <QRectF>
#include <QSize>

// Web Mercator (EPSG:3857) as slippy maps use it: the world is a square of
// 256 * 2^zoom pixels, x growing east from longitude -180, y growing south
// from latitude +85.0511 (the square's limit; latitudes beyond are clamped).
namespace WebMercator
{

constexpr int TileSize = 256;
constexpr double MaxLatitude = 85.05112877980659;

struct LatLon {
    double lat = 0;
    double lon = 0;
};

// Width of the world in pixels at a (fractional) zoom.
double worldSize(double zoom);

// Position in the unit square: x, y in [0, 1].
QPointF toUnit(double lat, double lon);
LatLon fromUnit(const QPointF &unit);

// Position in world pixels at `zoom`, and back.
QPointF toPixel(double lat, double lon, double zoom);
LatLon fromPixel(const QPointF &pixel, double zoom);

// The tiles that cover a viewport of `size` logical pixels centred on
// `center` at fractional `zoom`, drawn from tile zoom `tileZoom`: columns
// x0..x1 and rows y0..y1 (inclusive). Rows are limited to the world;
// columns are not (they wrap around: use wrapX() before asking for one).
struct TileRange {
    int z = 0;
    int x0 = 0, y0 = 0, x1 = -1, y1 = -1;
    int count() const { return x1 < x0 || y1 < y0 ? 0 : (x1 - x0 + 1) * (y1 - y0 + 1); }
    bool contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};
TileRange tileRange(const LatLon &center, double zoom, const QSize &size, int tileZoom);

// The integer zoom whose tiles are drawn at fractional `zoom`: the nearest
// one, so tiles are scaled by a factor between 0.71 and 1.41.
int tileZoomFor(double zoom, int minTileZoom = 0, int maxTileZoom = 19);

// Column x brought into [0, 2^z).
int wrapX(int x, int z);

} // namespace WebMercator
