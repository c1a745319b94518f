// Paint time of the tile map: 10,000 pins over Indonesia on demo tiles, a
// scripted pan at zoom 5, a zoom to 8, a pan at zoom 8 and the zoom back.
// Each frame is painted into an image of the window's size with its tiles
// loaded; its time is the thread's CPU time, best of three paints. The same
// script without pins is the baseline.
//
// Prints per phase, then: map frame_ms=F p95_ms=P pins=10000
#include "support/test_server.h"

#include "ui/widgets/common/tile_map_view.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QLoggingCategory>
#include <QPainter>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace
{

constexpr int PinCount = 10000;

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Frame {
    double lat, lon, zoom;
};

QVector<Frame> script()
{
    QVector<Frame> frames;
    // Pan west to east across the archipelago at zoom 5.
    for (int i = 0; i < 80; ++i)
        frames.append({-2.5 + 2.0 * std::sin(i / 12.0), 100.0 + 35.0 * i / 79.0, 5.0});
    // Zoom from 5 to 8 over Java.
    for (int i = 0; i < 60; ++i)
        frames.append({-6.9, 110.0, 5.0 + 3.0 * i / 59.0});
    // Pan along Java at zoom 8.
    for (int i = 0; i < 80; ++i)
        frames.append({-7.0 + 0.4 * std::sin(i / 10.0), 106.0 + 8.0 * i / 79.0, 8.0});
    // And back out to 5.
    for (int i = 0; i < 60; ++i)
        frames.append({-7.0, 114.0, 8.0 - 3.0 * i / 59.0});
    return frames;
}

double percentile(QVector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    const int index = std::clamp(int(std::ceil(p * values.size())) - 1, 0, int(values.size()) - 1);
    return values[index];
}

// Paints every frame once with the tiles of the frame loaded; returns the
// paint times in milliseconds.
QVector<double> run(TileMapView &map, const QVector<Frame> &frames)
{
    QImage target(map.size(), QImage::Format_ARGB32_Premultiplied);
    QVector<double> times;
    times.reserve(frames.size());
    for (const Frame &f : frames) {
        map.setView({f.lat, f.lon}, f.zoom);
        (void)QTest::qWaitFor([&] { return map.isViewComplete(); }, 10000);
        QTest::qWait(TileMapView::FadeMs + 5); // no tile fading in
        // CPU time of this thread, the best of three paints: on a shared
        // machine the wall clock also counts the time other programs ran.
        double best = 1e9;
        for (int repeat = 0; repeat < 3; ++repeat) {
            const double start = threadCpuMs();
            map.render(&target);
            best = std::min(best, threadCpuMs() - start);
        }
        times.append(best);
    }
    return times;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));
    QStandardPaths::setTestModeEnabled(true);

    TestServer server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_map: %s\n", qPrintable(error));
        return 1;
    }

    TileMapView map;
    const QString cache =
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles");
    map.setCacheDirectory(cache);
    // The server's tiles are for signed-in clients.
    const TestServer::Account account = server.createAccount(QStringLiteral("User"));
    const QString token = server.signIn(account.email, account.password);
    if (token.isEmpty()) {
        std::fprintf(stderr, "bench_map: cannot sign in\n");
        return 1;
    }
    map.setTileServer(QUrl(server.url()), [token] { return token; });
    map.resize(1366, 768);

    QRandomGenerator rng(20260101);
    const QRgb colours[] = {0xFFF44336, 0xFFFF9800, 0xFFFFC107, 0xFF4CAF50, 0xFF9E9E9E, 0xFF424242};
    QVector<TileMapView::Pin> pins;
    for (int i = 0; i < PinCount; ++i)
        pins.append({-10.5 + rng.generateDouble() * 16.0, 95.0 + rng.generateDouble() * 46.0,
                     QColor::fromRgba(colours[rng.bounded(6)])});

    const QVector<Frame> frames = script();
    // Warm the tiles once, then measure without and with the pins.
    run(map, frames);
    const QVector<double> base = run(map, frames);
    map.setPins(pins);
    const QVector<double> withPins = run(map, frames);

    auto phase = [&](const char *name, int from, int to) {
        const QVector<double> part = withPins.mid(from, to - from);
        std::printf("%-24s median %.2f ms, p95 %.2f ms\n", name, percentile(part, 0.5), percentile(part, 0.95));
    };
    phase("pan at zoom 5", 0, 80);
    phase("zoom 5 -> 8", 80, 140);
    phase("pan at zoom 8", 140, 220);
    phase("zoom 8 -> 5", 220, 280);
    const double median = percentile(withPins, 0.5);
    const double p95 = percentile(withPins, 0.95);
    const double baseMedian = percentile(base, 0.5);
    std::printf("tiles only: median %.2f ms, p95 %.2f ms; with pins / tiles only = %.2f\n", baseMedian,
                percentile(base, 0.95), median / std::max(0.01, baseMedian));
    std::printf("map frame_ms=%.2f p95_ms=%.2f pins=%d\n", median, p95, PinCount);
    std::fflush(stdout);
    return 0;
}
