// The tile map widget and the "Peta Sebar" page.
#include "desktop/desktop_env.h"

#include "core/network/auth_store.h"
#include "core/utils/settings.h"
#include "support/loopback_proxy.h"
#include "ui/desktop/layout/desktop_slide_panel.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/pages/peta_sebar_desktop_page.h"
#include "ui/widgets/common/tile_map_view.h"
#include "ui/widgets/common/web_mercator.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardPaths>

namespace
{

using Target = std::pair<QString, QString>; // golongan_optk, status_verifikasi; "-" = no lab result

// Builds one record for the pin and panel tests. Each entry of targets becomes one target with ids
// "<id>link<n>" and the name "Target <n>". A lab result is attached only when the golongan is not
// "-". For example, point("p", {{"A1", "Verified"}, {"-", ""}}) gives two targets: "plink0"
// carries lab "plab0" of golongan A1, and "plink1" has no lab result.
AggregatedUjiLabModel point(const QString &id, const QList<Target> &targets, double lat = -6.9, double lon = 107.6)
{
    AggregatedUjiLabModel p;
    p.dataLapangan.id = id;
    p.dataLapangan.kodeSampelLapangan = QStringLiteral("01012026-KAB-TAN-") + id;
    p.dataLapangan.latitude = lat;
    p.dataLapangan.longitude = lon;
    // n counts every target, including those without a lab result, so the fourth target is always
    // "Target 3" whatever came before it.
    int n = 0;
    for (const Target &t : targets) {
        OptTargetWithLab target;
        target.optTarget.id = QStringLiteral("%1link%2").arg(id).arg(n);
        target.optTarget.idDataLapangan = id;
        target.optTarget.namaOptTarget = QStringLiteral("Target %1").arg(n);
        // Skipping the lab result leaves labResult empty, which is how the panel and pin tests
        // model a target still waiting for the lab.
        if (t.first != QLatin1String("-")) {
            FitDataLaboratoriumModel lab;
            lab.id = QStringLiteral("%1lab%2").arg(id).arg(n);
            lab.golonganOptk = t.first;
            lab.statusVerifikasi = t.second;
            lab.namaOptk = QStringLiteral("Temuan %1").arg(n);
            target.labResult = lab;
        }
        p.optTargets << target;
        ++n;
    }
    return p;
}

// Keeps the records' order, so the filter tests check the order as well as which records pass.
QStringList ids(const QList<AggregatedUjiLabModel> &points)
{
    QStringList out;
    for (const auto &p : points)
        out << p.dataLapangan.id;
    return out;
}

// Pixels of the demo tiles' sea colour in an image.
int seaPixels(const QImage &image)
{
    // Only the RGB part is compared: both sides are masked with 0xFFFFFF, so alpha differences in
    // a grab do not matter.
    const QRgb sea = qRgb(0xAA, 0xD3, 0xDF);
    int n = 0;
    // Converting first makes pixel() return comparable values whatever format the grab came in.
    // Sampling every fourth pixel in both directions counts about one in sixteen pixels, so a 512
    // x 512 grab has 128 * 128 = 16384 sample points.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); y += 4)
        for (int x = 0; x < rgb.width(); x += 4)
            n += (rgb.pixel(x, y) & 0xFFFFFF) == (sea & 0xFFFFFF);
    return n;
}

} // namespace

// Registers the pair list with the meta-type system so pinColour_data can use it as a QTest
// column.
Q_DECLARE_METATYPE(QList<Target>)

class MapPageTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestServer> m_data; // demo records and tiles
    // Created in initTestCase and handed to each DesktopEnv that signs in.
    TestServer::Account m_pusat;
    QString m_token; // m_pusat's sign-in, for the widget alone
    // Tile cache root inside the test-mode cache location. The widget tests add their own suffix
    // so they do not share tiles on disk.
    QString m_cacheDir;

    // The page as the only screen of the shown window.
    static PetaSebarDesktopPage *openPage(DesktopEnv &env)
    {
        // reset() makes this page the navigator's only screen. The fixed 1366 x 768 size keeps the
        // number of visible tiles the same from run to run.
        auto *page = new PetaSebarDesktopPage(env.app->navigator());
        env.app->navigator()->reset(page);
        env.app->resize(1366, 768);
        env.app->show();
        // Returns nullptr when the window never gets exposed; every caller QVERIFYs the result
        // before using it.
        if (!QTest::qWaitForWindowExposed(env.app.get()))
            return nullptr;
        return page;
    }

    // The widget's tile requests signed in as m_pusat.
    TileMapView::Authorization signedIn() const
    {
        // The lambda captures the token by value, so the widget can call it for each request
        // without touching the test object.
        return [token = m_token] { return token; };
    }

    // Polls for up to 60 s until the provider has stopped loading and holds at least one record.
    // Tests that need pins call it before they read mapData().
    void waitForMap(DesktopEnv &env)
    {
        QVERIFY(
            QTest::qWaitFor([&] { return !env.ujiLab->isLoadingMap() && !env.ujiLab->mapData().isEmpty(); }, 60000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Test mode moves writableLocation to a test-only directory, so the removeRecursively
        // below never touches a real user cache.
        QStandardPaths::setTestModeEnabled(true);
        m_cacheDir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/map-tiles");
        QDir(m_cacheDir).removeRecursively();

        // The demo server starts with 60 records and without region data.
        m_data = std::make_unique<TestServer>(
            TestServer::Options{{QStringLiteral("--no-regions"), QStringLiteral("--records"), QStringLiteral("60")}});
        QString error;
        QVERIFY2(m_data->start(&error), qPrintable(error));
        m_pusat = m_data->createAccount(QStringLiteral("Pusat"));
        // An empty token means sign-in failed; every test that relies on m_pusat would fail, so
        // the suite stops here.
        m_token = m_data->signIn(m_pusat.email, m_pusat.password);
        QVERIFY(!m_token.isEmpty());
        // With no tile server in the settings, the page uses the data server's own URL, which
        // page_showsPinsOnTilesAndOpensThePanel checks.
        Settings::reset(Settings::TileServerUrl);
    }

    void cleanupTestCase()
    {
        // Puts the tile server setting back in case a test left its own value.
        Settings::reset(Settings::TileServerUrl);
        sl.reset();
    }

    // ---- projection ----

    void projection_roundTrips_data()
    {
        // Rows cover zoom 0, fractional zooms and zoom 18. They include points near both latitude
        // limits and longitudes just inside ±180.
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("zoom");
        QTest::newRow("initial centre") << -2.5489 << 118.0149 << 4.8;
        QTest::newRow("origin z3") << 0.0 << 0.0 << 3.0;
        QTest::newRow("Sabang z12.5") << 5.8926 << 95.3238 << 12.5;
        QTest::newRow("Merauke z18") << -8.4932 << 140.4018 << 18.0;
        QTest::newRow("far north z8") << 84.9 << -179.99 << 8.0;
        QTest::newRow("far south z0") << -84.9 << 179.99 << 0.0;
    }
    void projection_roundTrips()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, zoom);
        // Going to pixels and back must land within 1e-6 degrees of the input at each zoom.
        const QPointF px = WebMercator::toPixel(lat, lon, zoom);
        const WebMercator::LatLon back = WebMercator::fromPixel(px, zoom);
        QVERIFY2(std::abs(back.lat - lat) < 1e-6, qPrintable(QString::number(back.lat, 'f', 10)));
        QVERIFY2(std::abs(back.lon - lon) < 1e-6, qPrintable(QString::number(back.lon, 'f', 10)));
    }

    void projection_knownPixels()
    {
        // The world is 256 * 2^z pixels; (0, 0) is its middle.
        QCOMPARE(WebMercator::toPixel(0, 0, 0), QPointF(128, 128));
        // At zoom 3 the world is 2048 px wide, so longitude -180 is x 0 and the equator is y 1024.
        QCOMPARE(WebMercator::toPixel(0, -180, 3), QPointF(0, 1024));
        // The square's top edge at MaxLatitude is y 0 at any zoom; zoom 1 is checked here.
        QVERIFY(std::abs(WebMercator::toPixel(WebMercator::MaxLatitude, 180, 1).y()) < 1e-6);
        // Beyond the square's latitude limit the pixel stays on its edge.
        QCOMPARE(WebMercator::toPixel(89.9, 0, 2).y(), WebMercator::toPixel(WebMercator::MaxLatitude, 0, 2).y());
    }

    // Each row gives a view centre, a fractional zoom and a size. It also gives the tile zoom that
    // should be drawn and the inclusive column and row range.
    void tileRange_data()
    {
        QTest::addColumn<double>("lat");
        QTest::addColumn<double>("lon");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("z");
        QTest::addColumn<QList<int>>("expected"); // x0, x1, y0, y1
        // World 2048 px at zoom 3, centre (1024, 1024).
        QTest::newRow("256 square at the centre")
            << 0.0 << 0.0 << 3.0 << QSize(256, 256) << 3 << QList<int>{3, 4, 3, 4};
        // Trace: at zoom 3.4 the 512 px view covers 512 / 2^0.4 ≈ 388 px of zoom-3 pixels. That is
        // 1024 ± 194, or 830..1218, which is tiles 3..4.
        QTest::newRow("fractional zoom scales the view down")
            << 0.0 << 0.0 << 3.4 << QSize(512, 512) << 3 << QList<int>{3, 4, 3, 4};
        // Trace: the tile zoom is 4, where the world is 4096 px with its centre at 2048. The view
        // covers 512 * 2^0.4 ≈ 676 px, so 1710..2386, which is columns 6..9 (1710 / 256 ≈ 6.7,
        // 2386 / 256 ≈ 9.3).
        QTest::newRow("zoom 3.6 draws zoom-4 tiles")
            << 0.0 << 0.0 << 3.6 << QSize(512, 512) << 4 << QList<int>{6, 9, 6, 9};
        // Latitude 85 sits a few pixels below the top, so rows start at 0 rather than going
        // negative.
        QTest::newRow("rows stop at the top edge")
            << 85.0 << 0.0 << 3.0 << QSize(512, 512) << 3 << QList<int>{3, 4, 0, 1};
        // Longitude 180 is x 2048 at zoom 3, so the 512 px view spans 1792..2304. The right edge
        // at exactly 9 * 256 is excluded, giving 7..8. Column 8 lies past the last of the eight
        // columns and is folded by wrapX.
        QTest::newRow("columns run past the antimeridian")
            << 0.0 << 180.0 << 3.0 << QSize(512, 256) << 3 << QList<int>{7, 8, 3, 4};
        // An empty viewport yields x1 < x0 and y1 < y0, so loops over the range draw nothing.
        QTest::newRow("empty viewport") << 0.0 << 0.0 << 3.0 << QSize(0, 0) << 3 << QList<int>{0, -1, 0, -1};
    }
    void tileRange()
    {
        QFETCH(double, lat);
        QFETCH(double, lon);
        QFETCH(double, zoom);
        QFETCH(QSize, size);
        QFETCH(int, z);
        QFETCH(QList<int>, expected);
        QCOMPARE(WebMercator::tileZoomFor(zoom), z);
        const WebMercator::TileRange r = WebMercator::tileRange({lat, lon}, zoom, size, z);
        QCOMPARE((QList<int>{r.x0, r.x1, r.y0, r.y1}), expected);
        // Zoom 3 has eight columns, so wrapX folds column 8 to 0 and column -1 to 7.
        QCOMPARE(WebMercator::wrapX(8, 3), 0);
        QCOMPARE(WebMercator::wrapX(-1, 3), 7);
    }

    // ---- pins and filters ----

    void pinColour_data()
    {
        // The rows fix the pin rule. A1 beats A2 dalam, A2 dalam beats A2 luar, and A2 luar beats
        // OPT. Within the winning category the first target decides: "verified" in any case gives
        // that category's colour, anything else gives 0xFF424242. A verified unknown category
        // counts like no target (0xFF9E9E9E). A target without a lab result alone gives
        // 0xFF424242.
        QTest::addColumn<QList<Target>>("targets");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("no target pests") << QList<Target>{} << QRgb(0xFF9E9E9E);
        QTest::newRow("A1 not verified yet") << QList<Target>{{"A1", "Pending"}} << QRgb(0xFF424242);
        QTest::newRow("A1 verified") << QList<Target>{{"A1", "Verified"}} << QRgb(0xFFF44336);
        QTest::newRow("A2 dalam verified") << QList<Target>{{"A2 dalam daerah sebar", "Verified"}} << QRgb(0xFFFF9800);
        QTest::newRow("A2 luar verified") << QList<Target>{{"A2 luar daerah sebar", "Verified"}} << QRgb(0xFFFFC107);
        QTest::newRow("OPT verified") << QList<Target>{{"OPT", "Verified"}} << QRgb(0xFF4CAF50);
        QTest::newRow("OPT then A1: A1 decides")
            << QList<Target>{{"OPT", "Verified"}, {"A1", "Verified"}} << QRgb(0xFFF44336);
        QTest::newRow("OPT verified then A1 pending: dark grey")
            << QList<Target>{{"OPT", "Verified"}, {"A1", "Pending"}} << QRgb(0xFF424242);
        QTest::newRow("two A1: the first (pending) decides")
            << QList<Target>{{"A1", "Pending"}, {"A1", "Verified"}} << QRgb(0xFF424242);
        QTest::newRow("two A1: the first (verified) decides")
            << QList<Target>{{"A1", "Verified"}, {"A1", "Need Revised"}} << QRgb(0xFFF44336);
        QTest::newRow("lower-case verified") << QList<Target>{{"A1", "verified"}} << QRgb(0xFFF44336);
        QTest::newRow("upper-case VERIFIED") << QList<Target>{{"OPT", "VERIFIED"}} << QRgb(0xFF4CAF50);
        QTest::newRow("Need Revised") << QList<Target>{{"A1", "Need Revised"}} << QRgb(0xFF424242);
        QTest::newRow("unknown category verified") << QList<Target>{{"Bukan OPTK", "Verified"}} << QRgb(0xFF9E9E9E);
        QTest::newRow("no lab result only") << QList<Target>{{"-", ""}} << QRgb(0xFF424242);
        QTest::newRow("no lab result, then OPT verified")
            << QList<Target>{{"-", ""}, {"OPT", "Verified"}} << QRgb(0xFF4CAF50);
        QTest::newRow("A2 luar then A2 dalam then OPT") << QList<Target>{{"A2 luar daerah sebar", "Verified"},
                                                                         {"A2 dalam daerah sebar", "Verified"},
                                                                         {"OPT", "Verified"}}
                                                        << QRgb(0xFFFF9800);
    }
    void pinColour()
    {
        QFETCH(QList<Target>, targets);
        QFETCH(QRgb, colour);
        // Compares the full rgba value, so the alpha must be opaque too.
        QCOMPARE(PetaSebarDesktopPage::_getMarkerColorByPriority(point(QStringLiteral("p"), targets)).rgba(), colour);
    }

    void recordPanel_capitalVerifiedColoursTheBadgeButNotTheStatusLine()
    {
        // The mix covers a capital "Verified", a lower-case "verified", a pending result and no
        // result. The first A1 target is verified, so the pin gets the A1 colour.
        const AggregatedUjiLabModel p =
            point(QStringLiteral("p"), {{"A1", "Verified"}, {"OPT", "verified"}, {"A1", "Pending"}, {"-", ""}});
        QCOMPARE(PetaSebarDesktopPage::_getMarkerColorByPriority(p).rgba(), QRgb(0xFFF44336));
        MapRecordPanel panel(p);
        // The count includes the target without a lab result, which makes four rows.
        QCOMPARE(panel.findChild<QLabel *>(QStringLiteral("panelCount"))->text(),
                 QStringLiteral("4 Temuan OPT / Hasil Lab"));
        const QList<QWidget *> rows = panel.findChildren<QWidget *>(QStringLiteral("panelRow"));
        QCOMPARE(rows.size(), 4);
        // Reads the colour the row stores on its badge label's "badgeColor" property rather than
        // parsing a style sheet.
        auto badge = [&](int i) {
            return rows[i]
                ->findChild<QLabel *>(QStringLiteral("rowBadge"))
                ->property("badgeColor")
                .value<QColor>()
                .rgba();
        };
        // Returns 0 when a row has no status line, so "no line" can be compared like a colour.
        auto status = [&](int i) -> QRgb {
            auto *line = rows[i]->findChild<QWidget *>(QStringLiteral("rowStatus"));
            return line ? line->property("statusColor").value<QColor>().rgba() : 0;
        };
        // The badge ignores case when it checks verification, but the status line does not. The
        // two differ for row 0 and agree for row 1.
        QCOMPARE(badge(0), QRgb(0xFFF44336));  // "Verified": coloured badge ...
        QCOMPARE(status(0), QRgb(0xFFFF9800)); // ... and an orange status line
        QCOMPARE(badge(1), QRgb(0xFF4CAF50));
        QCOMPARE(status(1), QRgb(0xFF4CAF50)); // exactly "verified": green
        QCOMPARE(badge(2), QRgb(0xFF424242));
        QCOMPARE(badge(3), QRgb(0xFF424242));
        QCOMPARE(status(3), QRgb(0)); // no result, no status line
        // Without a lab result the row shows the target's own name and "-" for golongan. With one,
        // it shows the lab finding's name ("Temuan 0").
        QCOMPARE(rows[3]->findChild<QLabel *>(QStringLiteral("rowTitle"))->text(), QStringLiteral("Target 3"));
        QCOMPARE(rows[3]->findChild<QLabel *>(QStringLiteral("rowGolongan"))->text(), QStringLiteral("Golongan: -"));
        QCOMPARE(rows[0]->findChild<QLabel *>(QStringLiteral("rowTitle"))->text(), QStringLiteral("Temuan 0"));

        // A record with no targets shows the panelEmpty label instead of rows.
        MapRecordPanel empty(point(QStringLiteral("e"), {}));
        QVERIFY(empty.findChild<QLabel *>(QStringLiteral("panelEmpty")));
        QCOMPARE(empty.findChild<QLabel *>(QStringLiteral("panelEmpty"))->text(),
                 QStringLiteral("Belum ada temuan atau hasil lab terdaftar."));
    }

    void filterChips_data()
    {
        // Each chip keeps records that have at least one target whose golongan equals the chip
        // text exactly, whatever that target's verification state. "Semua" keeps everything.
        QTest::addColumn<QString>("chip");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("Semua") << "Semua" << QStringList{"p1", "p2", "p3", "p4", "p5"};
        QTest::newRow("OPT: only an exact OPT result") << "OPT" << QStringList{"p1", "p5"};
        QTest::newRow("A1") << "A1" << QStringList{"p2"};
        QTest::newRow("A2 dalam daerah sebar") << "A2 dalam daerah sebar" << QStringList{"p5"};
        QTest::newRow("A2 luar daerah sebar: nothing") << "A2 luar daerah sebar" << QStringList{};
    }
    void filterChips()
    {
        QFETCH(QString, chip);
        QFETCH(QStringList, shown);
        // p3 has no lab result, so it appears only under "Semua". p5's pending results still count
        // for OPT and for A2 dalam.
        const QList<AggregatedUjiLabModel> points = {
            point("p1", {{"OPT", "Verified"}}),
            point("p2", {{"A1", "Pending"}, {"OPT ", "Verified"}}), // trailing space: not OPT
            point("p3", {{"-", ""}}),
            point("p4", {{"opt", "Verified"}}), // lower case: not OPT
            point("p5", {{"A2 dalam daerah sebar", "Pending"}, {"OPT", "Pending"}}),
        };
        // Built without a navigator; it starts with "Semua" selected.
        PetaSebarDesktopPage page;
        QCOMPARE(page.selectedCategory(), QStringLiteral("Semua"));
        // Chips are looked up by the object name "chip_" followed by the category text.
        auto *button = page.findChild<QPushButton *>(QStringLiteral("chip_") + chip);
        QVERIFY(button);
        button->click();
        QCOMPARE(page.selectedCategory(), chip);
        QVERIFY(button->isChecked());
        QCOMPARE(ids(page._getFilteredData(points)), shown);
        // Clicking the selected chip keeps it.
        button->click();
        QCOMPARE(page.selectedCategory(), chip);
        QVERIFY(button->isChecked());
        // Only one chip stays checked at a time.
        for (QPushButton *other : page.findChildren<QPushButton *>())
            if (other->objectName().startsWith(QLatin1String("chip_")) && other != button)
                QVERIFY(!other->isChecked());
    }

    // ---- against the servers ----

    void page_showsPinsOnTilesAndOpensThePanel()
    {
        // A DesktopEnv given an account opens the shell already signed in as that account.
        DesktopEnv env(m_data->url(), m_pusat);
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        // The dashboard's "Lihat Peta" opens the map.
        QTRY_VERIFY(env.app->findChild<QPushButton *>(QStringLiteral("quickAction_lihatPeta")));
        env.app->findChild<QPushButton *>(QStringLiteral("quickAction_lihatPeta"))->click();
        PetaSebarDesktopPage *page = nullptr;
        // The assignment sits inside the polled expression so page holds the widget once it
        // appears.
        QTRY_VERIFY((page = env.app->findChild<PetaSebarDesktopPage *>()) != nullptr);
        waitForMap(env);
        TileMapView *map = page->map();
        QTRY_VERIFY(map->isVisible());
        // The tile server setting was reset in initTestCase, so tiles come from the data server
        // itself.
        QCOMPARE(map->tileServer(), QUrl(m_data->url()));
        QCOMPARE(map->pinCount(), int(env.ujiLab->mapData().size()));
        QCOMPARE(map->zoom(), PetaSebarDesktopPage::InitialZoom);
        // Waits for every visible tile, then one fade period more, so the grab shows finished
        // tiles rather than a fade in progress.
        QTRY_VERIFY_WITH_TIMEOUT(map->isViewComplete(), 30000);
        QTest::qWait(TileMapView::FadeMs + 50);
        // More than 1000 sampled sea pixels means roughly 16000 real pixels of drawn tile.
        QVERIFY(seaPixels(map->grab().toImage()) > 1000);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("map.png"))));

        // Filter to A1 and back.
        const int all = map->pinCount();
        page->findChild<QPushButton *>(QStringLiteral("chip_A1"))->click();
        QVERIFY(map->pinCount() < all);
        page->findChild<QPushButton *>(QStringLiteral("chip_Semua"))->click();
        QCOMPARE(map->pinCount(), all);

        // A click on a pin opens its panel, titled with the sample code.
        const AggregatedUjiLabModel &first = page->shownPoints().first();
        // Several demo records may share a spot. The pin found there can belong to another record,
        // so the expected title comes from the record pinAt returns, not from first.
        const QPointF at = map->screenPosition(first.dataLapangan.latitude, first.dataLapangan.longitude);
        const int index = map->pinAt(at);
        QVERIFY(index >= 0);
        const AggregatedUjiLabModel clicked = page->shownPoints()[index];
        QTest::mouseClick(map, Qt::LeftButton, {}, at.toPoint());
        DesktopSlidePanel *panel = nullptr;
        QTRY_VERIFY((panel = env.app->findChild<DesktopSlidePanel *>()) != nullptr);
        QCOMPARE(panel->title(), clicked.dataLapangan.kodeSampelLapangan);
        // The slide panel opens at the page's fixed width and holds one row per target of the
        // clicked record.
        QCOMPARE(panel->panelWidth(), PetaSebarDesktopPage::PanelWidth);
        auto *content = panel->findChild<MapRecordPanel *>();
        QVERIFY(content);
        QCOMPARE(content->findChildren<QWidget *>(QStringLiteral("panelRow")).size(), int(clicked.optTargets.size()));
        // Waits out the slide animation so the screenshot shows the panel fully open.
        QTest::qWait(DesktopSlidePanel::AnimationMs + 100);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("map_panel.png"))));
        QTest::keyClick(panel, Qt::Key_Escape);
        // Escape may delete the panel or only hide it; either counts as closed.
        QTRY_VERIFY(!env.app->findChild<DesktopSlidePanel *>() ||
                    !env.app->findChild<DesktopSlidePanel *>()->isVisible());

        // Focus: to the first shown site at zoom 12.
        page->findChild<QPushButton *>(QStringLiteral("mapFocusButton"))->click();
        QCOMPARE(map->zoom(), PetaSebarDesktopPage::FocusZoom);
        QVERIFY(std::abs(map->center().lat - first.dataLapangan.latitude) < 1e-6);
        QVERIFY(std::abs(map->center().lon - first.dataLapangan.longitude) < 1e-6);
    }

    void page_focusDoesNothingWithoutSites()
    {
        // Signed out, the map view lists nothing.
        DesktopEnv env(m_data->url(), std::nullopt);
        // changed fires when loading starts and again when it ends, so at least two signals mean
        // the fetch is over.
        QSignalSpy fetched(env.ujiLab.get(), &UjiLabProvider::changed);
        PetaSebarDesktopPage *page = openPage(env);
        QVERIFY(page);
        QTRY_VERIFY(fetched.count() >= 2 && !env.ujiLab->isLoadingMap()); // started and ended
        QVERIFY(env.ujiLab->mapError().isEmpty());
        QVERIFY(env.ujiLab->mapData().isEmpty());
        QVERIFY(page->shownPoints().isEmpty());
        // With no records, the focus button must leave both zoom and centre exactly as they were.
        const WebMercator::LatLon before = page->map()->center();
        page->findChild<QPushButton *>(QStringLiteral("mapFocusButton"))->click();
        QCOMPARE(page->map()->zoom(), PetaSebarDesktopPage::InitialZoom);
        QCOMPARE(page->map()->center().lat, before.lat);
        QCOMPARE(page->map()->center().lon, before.lon);
    }

    void page_showsTheErrorView()
    {
        // A server that is not there: the error view with its button.
        TestServer gone;
        QString error;
        // The server is started only to get a free address. It is stopped before the page loads,
        // so the fetch hits a port with nothing listening.
        QVERIFY2(gone.start(&error), qPrintable(error));
        const QString url = gone.url();
        DesktopEnv env(url, std::nullopt);
        gone.stop();
        PetaSebarDesktopPage *page = openPage(env);
        QVERIFY(page);
        // Connection failures can take a while to surface, so the wait allows up to 40 s.
        QTRY_VERIFY_WITH_TIMEOUT(!env.ujiLab->mapError().isEmpty(), 40000);
        auto *stack = page->findChild<QStackedWidget *>(QStringLiteral("mapStack"));
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("mapError"));
        QCOMPARE(page->findChild<QLabel *>(QStringLiteral("mapErrorText"))->text(),
                 QStringLiteral("Error Peta: ") + env.ujiLab->mapError());
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("map_error.png"))));
        auto *retry = page->findChild<QPushButton *>(QStringLiteral("mapRefreshErrorButton"));
        QCOMPARE(retry->text(), QStringLiteral("Refresh Peta"));
        // The retry sets the loading state at once, so the stack shows mapLoading before any
        // answer comes back.
        retry->click();
        QVERIFY(env.ujiLab->isLoadingMap());
        QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("mapLoading"));
        // Lets the second attempt finish before env goes out of scope.
        QTRY_VERIFY_WITH_TIMEOUT(!env.ujiLab->isLoadingMap(), 40000);
    }

    void map_gesturesZoomAboutThePointer()
    {
        // The widget is never shown for the zoom checks; its size alone sets the view centre at
        // (400, 300).
        TileMapView map;
        map.resize(800, 600);
        map.setView({-2.5, 118.0}, 5);
        const QPoint at(600, 200);
        // under is the place beneath the pointer. It is the centre's pixel plus the pointer's
        // offset from the view centre, turned back into degrees.
        const WebMercator::LatLon under = WebMercator::fromPixel(
            WebMercator::toPixel(map.center().lat, map.center().lon, 5) + QPointF(at) - QPointF(400, 300), 5);
        // A double click zooms in one whole level and keeps under exactly beneath the pointer.
        QTest::mouseDClick(&map, Qt::LeftButton, {}, at);
        QCOMPARE(map.zoom(), 6.0);
        const QPointF after = map.screenPosition(under.lat, under.lon);
        QVERIFY2((after - QPointF(at)).manhattanLength() < 1e-6,
                 qPrintable(QStringLiteral("%1,%2").arg(after.x()).arg(after.y())));

        // One wheel notch (angle delta 120) zooms in half a level, again about the pointer at
        // (100, 500).
        QWheelEvent wheel(QPointF(100, 500), map.mapToGlobal(QPointF(100, 500)), {}, QPoint(0, 120), Qt::NoButton, {},
                          Qt::NoScrollPhase, false);
        const WebMercator::LatLon under2 = WebMercator::fromPixel(
            WebMercator::toPixel(map.center().lat, map.center().lon, 6) + QPointF(100, 500) - QPointF(400, 300), 6);
        QApplication::sendEvent(&map, &wheel);
        QCOMPARE(map.zoom(), 6.5);
        QVERIFY((map.screenPosition(under2.lat, under2.lon) - QPointF(100, 500)).manhattanLength() < 1e-6);

        // A drag moves the map with the pointer; let go while moving, the
        // map flings on and comes to rest.
        map.setView({-2.5, 118.0}, 6);
        map.show();
        QVERIFY(QTest::qWaitForWindowExposed(&map));
        const WebMercator::LatLon start = map.center();
        QTest::mousePress(&map, Qt::LeftButton, {}, QPoint(400, 300));
        for (int step = 1; step <= 10; ++step) {
            QTest::qWait(5);
            QTest::mouseMove(&map, QPoint(400 - 30 * step, 300));
        }
        const WebMercator::LatLon dragged = map.center();
        QTest::mouseRelease(&map, Qt::LeftButton, {}, QPoint(100, 300));
        // Dragging the content west brings land to the east into view, so the centre's longitude
        // grows.
        QVERIFY(dragged.lon > start.lon); // dragged west: the view moved east
        QVERIFY(map.isFlinging());
        QTRY_VERIFY_WITH_TIMEOUT(!map.isFlinging(), 5000);
        QVERIFY(map.center().lon > dragged.lon + 0.01);
        // The drag and fling were horizontal only, so the latitude must not change at all.
        QVERIFY(std::abs(map.center().lat - start.lat) < 1e-9);

        // A click without moving on empty map opens nothing; on a pin it does.
        QSignalSpy clicked(&map, &TileMapView::pinClicked);
        // Both pins sit at the view centre (400, 300). (100, 100) misses them, while (403, 305) is
        // a few pixels off and still inside a pin.
        map.setPins({{-2.5, 118.0, Qt::red}, {-2.5, 118.0, Qt::green}});
        map.setView({-2.5, 118.0}, 6);
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(100, 100));
        QCOMPARE(clicked.count(), 0);
        QTest::mouseClick(&map, Qt::LeftButton, {}, QPoint(403, 305));
        QCOMPARE(clicked.count(), 1);
        // With overlapping pins the later one in the list is drawn on top and wins the click, so
        // index 1 is reported.
        QCOMPARE(clicked.first().first().toInt(), 1); // the topmost (last) pin

        // The zoom stays within 3 .. 18.
        map.setView(map.center(), 40);
        QCOMPARE(map.zoom(), TileMapView::MaxZoom);
        map.setView(map.center(), 0);
        QCOMPARE(map.zoom(), TileMapView::MinZoom);
    }

    void map_tilesLeavingTheViewAreCancelled()
    {
        TileMapView map;
        // A fresh cache directory makes every tile a network request; none can be served from
        // disk.
        QDir(m_cacheDir + QStringLiteral("-cancel")).removeRecursively();
        map.setCacheDirectory(m_cacheDir + QStringLiteral("-cancel"));
        map.resize(1024, 768);
        // The view is set before the tile server, so the requests start only when setTileServer is
        // called.
        map.setView({-2.5, 118.0}, 9);
        map.setTileServer(QUrl(m_data->url()), signedIn());
        const int first = map.pendingRequestCount();
        // A 1024 x 768 view spans at least four columns and three rows of 256 px tiles, hence at
        // least 12 requests.
        QVERIFY(first >= 12);
        QCOMPARE(map.startedRequestCount(), first);
        // Before any answer can come, the view jumps elsewhere: every request
        // of the first view is aborted, the new view's tiles are asked for.
        map.setView({48.85, 2.35}, 9);
        QCOMPARE(map.abortedRequestCount(), first);
        // After the jump, every request still pending belongs to the new view.
        QCOMPARE(map.pendingRequestCount(), map.startedRequestCount() - first);
        QTRY_VERIFY_WITH_TIMEOUT(map.isViewComplete(), 30000);
        QCOMPARE(map.pendingRequestCount(), 0);
        QCOMPARE(map.failedTileCount(), 0);
        QCOMPARE(map.abortedRequestCount(), first);
        // None of the tiles of the first view arrived.
        const WebMercator::TileRange gone = WebMercator::tileRange({-2.5, 118.0}, 9, map.size(), 9);
        for (int y = gone.y0; y <= gone.y1; ++y)
            for (int x = gone.x0; x <= gone.x1; ++x)
                QVERIFY(!map.hasTile(9, x, y));
    }

    void map_parentTilesStandInWhileChildrenLoad()
    {
        TileMapView map;
        map.setCacheDirectory(m_cacheDir + QStringLiteral("-parent"));
        map.resize(512, 512);
        map.setTileServer(QUrl(m_data->url()), signedIn());
        map.setView({-7.0, 110.0}, 6);
        QTRY_VERIFY_WITH_TIMEOUT(map.isViewComplete(), 30000);
        // Lets the zoom-6 tiles finish fading so they can be drawn in place of missing children.
        QTest::qWait(TileMapView::FadeMs + 30);
        // One level in: nothing of zoom 7 is there yet, its parents are drawn.
        map.setView({-7.0, 110.0}, 7);
        // Checked right after the zoom change, before any zoom-7 tile can arrive.
        QVERIFY(!map.isViewComplete());
        const QImage stand = map.grab().toImage();
        // The lower threshold allows for the scaled parents covering less sampled sea than full
        // tiles do.
        QVERIFY(seaPixels(stand) > 500);
        QTRY_VERIFY_WITH_TIMEOUT(map.isViewComplete(), 30000);
    }

    // Tiles of our own server come with the sign-in and are refused
    // without it; a tile server of the settings, elsewhere, gets no token.
    void page_tileRequestsCarryTheSignInOnlyToOurServer()
    {
        // The proxy forwards to the data server and records each request. Pointing the env at it
        // makes the proxy both the data and the tile server.
        LoopbackProxy own(QUrl(m_data->url()));
        QVERIFY(own.listen());
        {
            DesktopEnv env(own.url(), m_pusat);
            PetaSebarDesktopPage *page = openPage(env);
            QVERIFY(page);
            waitForMap(env);
            QTRY_VERIFY_WITH_TIMEOUT(page->map()->isViewComplete(), 30000);
            QCOMPARE(page->map()->failedTileCount(), 0);
            const QByteArray token = env.service->authStore()->token().toUtf8();
            QVERIFY(!token.isEmpty());
            int tiles = 0;
            for (const LoopbackProxy::Request &r : own.requests()) {
                if (!r.target.startsWith("/osm-tiles/"))
                    continue;
                ++tiles;
                // Each tile request must carry an authorization header equal to the stored sign-in
                // token, byte for byte.
                QCOMPARE(r.headers.value("authorization"), token);
            }
            QVERIFY(tiles > 0);
        }

        // Without a sign-in the server draws nothing.
        {
            TileMapView map;
            QDir(m_cacheDir + QStringLiteral("-guest")).removeRecursively();
            map.setCacheDirectory(m_cacheDir + QStringLiteral("-guest"));
            map.resize(512, 512);
            map.setView({-7.0, 110.0}, 6);
            // No authorization callback is given, so each tile request goes out without a token.
            map.setTileServer(QUrl(m_data->url()));
            QVERIFY(map.pendingRequestCount() > 0);
            QTRY_COMPARE_WITH_TIMEOUT(map.pendingRequestCount(), 0, 30000);
            QCOMPARE(map.receivedTileCount(), 0);
            // Every started request ends as a failure and no tile is kept.
            QCOMPARE(map.failedTileCount(), map.startedRequestCount());
        }

        // Another address set in the settings (here a proxy on another port).
        LoopbackProxy outside(QUrl(m_data->url()));
        QVERIFY(outside.listen());
        // The data still comes from the data server directly; only tiles go to this second proxy.
        Settings::set(Settings::TileServerUrl, outside.url());
        {
            DesktopEnv env(m_data->url(), m_pusat);
            PetaSebarDesktopPage *page = openPage(env);
            QVERIFY(page);
            waitForMap(env);
            QCOMPARE(page->map()->tileServer(), QUrl(outside.url()));
            QTRY_VERIFY_WITH_TIMEOUT(page->map()->startedRequestCount() > 0 && page->map()->pendingRequestCount() == 0,
                                     30000);
            const QStringList tiles = outside.requestsContaining(QStringLiteral("/osm-tiles/"));
            QVERIFY(!tiles.isEmpty());
            // No request reaching the outside proxy may carry an authorization header.
            for (const LoopbackProxy::Request &r : outside.requests())
                QVERIFY2(!r.headers.contains("authorization"), r.target.constData());
        }
        // Restores the default so later tests draw tiles from the data server again.
        Settings::reset(Settings::TileServerUrl);
    }

    // A second opening draws the tiles kept on disk when the server's
    // tiles no longer answer.
    void page_secondOpenDrawsCachedTilesWhenTheTileServerIsGone()
    {
        LoopbackProxy proxy(QUrl(m_data->url()));
        QVERIFY(proxy.listen());
        {
            // The first opening loads the view through the proxy and fills the disk cache.
            DesktopEnv env(proxy.url(), m_pusat);
            PetaSebarDesktopPage *page = openPage(env);
            QVERIFY(page);
            waitForMap(env);
            QTRY_VERIFY_WITH_TIMEOUT(page->map()->isViewComplete(), 30000);
            QVERIFY(page->map()->receivedTileCount() > 0);
        }
        // From now on the proxy cuts tile requests while other requests still pass.
        proxy.addRule({QStringLiteral("/osm-tiles/"), 1, LoopbackProxy::Fault::Cut});
        DesktopEnv env(proxy.url(), m_pusat);
        PetaSebarDesktopPage *page = openPage(env);
        QVERIFY(page);
        waitForMap(env);
        TileMapView *map = page->map();
        QTRY_VERIFY_WITH_TIMEOUT(map->isViewComplete(), 30000);
        QCOMPARE(map->failedTileCount(), 0);
        const WebMercator::TileRange r = map->visibleTiles();
        // No request may fail, and every visible tile must count as received, so each one came
        // from the disk cache.
        QCOMPARE(map->receivedTileCount(), r.count());
        QTest::qWait(TileMapView::FadeMs + 50);
        // The cached tiles are really drawn, not just counted.
        QVERIFY(seaPixels(map->grab().toImage()) > 1000);
    }
};

// Creates the application and runs each private slot in declaration order. The moc include is
// needed because the Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(MapPageTest)
#include "test_map_page.moc"
