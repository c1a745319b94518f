/*
 * Converts between latitude and longitude, the unit square and world pixels at a fractional zoom,
 * and works out which tiles cover a viewport. The pixel functions scale the unit square by
 * worldSize, so all conversions share one projection; tileRange builds on toPixel at the integer
 * tile zoom.
 */
#include "ui/widgets/common/web_mercator.h"

#include <QtMath>

#include <cmath>

namespace WebMercator
{

double worldSize(double zoom)
{
    // Zoom 0 is one 256-pixel tile and each whole step doubles it; zoom 1.5 gives about 724
    // pixels.
    return TileSize * std::exp2(zoom);
}

QPointF toUnit(double lat, double lon)
{
    // Clamping keeps s away from ±1, where the log would be infinite. At latitude 0, s is 0 and y
    // is 0.5.
    lat = qBound(-MaxLatitude, lat, MaxLatitude);
    const double s = std::sin(qDegreesToRadians(lat));
    const double x = (lon + 180.0) / 360.0;
    const double y = 0.5 - std::log((1 + s) / (1 - s)) / (4 * M_PI);
    return {x, y};
}

LatLon fromUnit(const QPointF &unit)
{
    const double n = M_PI * (1 - 2 * unit.y());
    return {qRadiansToDegrees(std::atan(std::sinh(n))), unit.x() * 360.0 - 180.0};
}

QPointF toPixel(double lat, double lon, double zoom)
{
    return toUnit(lat, lon) * worldSize(zoom);
}

LatLon fromPixel(const QPointF &pixel, double zoom)
{
    return fromUnit(pixel / worldSize(zoom));
}

int tileZoomFor(double zoom, int minTileZoom, int maxTileZoom)
{
    return qBound(minTileZoom, int(std::lround(zoom)), maxTileZoom);
}

int wrapX(int x, int z)
{
    const int n = 1 << z;
    // C++ % keeps the sign of x, so adding n brings negative columns into range: x = -1, z = 2
    // gives -1 % 4 = -1, then 3.
    return ((x % n) + n) % n;
}

TileRange tileRange(const LatLon &center, double zoom, const QSize &size, int tileZoom)
{
    TileRange range;
    range.z = tileZoom;
    if (size.isEmpty())
        return range;
    // The viewport in pixels of the tile zoom.
    const double scale = std::exp2(zoom - tileZoom);
    const QPointF c = toPixel(center.lat, center.lon, tileZoom);
    const double halfW = size.width() / 2.0 / scale;
    const double halfH = size.height() / 2.0 / scale;
    const int n = 1 << tileZoom;
    // Columns are left unbounded for wrapping, while rows are clamped to 0..n-1 just below.
    range.x0 = int(std::floor((c.x() - halfW) / TileSize));
    range.x1 = int(std::ceil((c.x() + halfW) / TileSize)) - 1;
    range.y0 = qMax(0, int(std::floor((c.y() - halfH) / TileSize)));
    range.y1 = qMin(n - 1, int(std::ceil((c.y() + halfH) / TileSize)) - 1);
    return range;
}

} // namespace WebMercator
