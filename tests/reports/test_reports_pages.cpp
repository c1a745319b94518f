// The reports page and the national monitoring grid against a real
// torvela-server with demo data (the monitoring grid also behind a fault
// proxy), the edges of a year, the LHU file cells, and the screenshots.
#include "desktop/desktop_env.h"
#include "reports_fixture.h"
#include "support/loopback_proxy.h"

#include "providers/role_rules.h"
#include "ui/desktop/pages/monitoring_pusat_desktop_page.h"
#include "ui/desktop/pages/reports_desktop_page.h"
#include "ui/desktop/widgets/desktop_column_filter_row.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/widgets/common/link_opener.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/reports/reports_table_widget.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QScrollBar>
#include <QSortFilterProxyModel>
#include <QTableView>

namespace
{

// Collects each report's field sample code in list order, with an empty string where the code is
// absent, so a test can sort the result and compare it with the codes it seeded.
QStringList kodes(const QList<FitViewReportModel> &reports)
{
    QStringList out;
    for (const FitViewReportModel &r : reports)
        out << r.kodeSampelLapangan.value_or(QString());
    return out;
}

// Reads the page's own model rows rather than the view, so the order is the order the page loaded
// them in. Sorting or filtering in the grid does not change this list.
QStringList gridColumn(MonitoringPusatDesktopPage &page, int column)
{
    QStringList out;
    for (const MonitoringGridRow &row : page.model()->rows())
        out << row.cells.value(column);
    return out;
}

// The texts of a column as the grid shows it (after sorting and filtering).
QStringList shownColumn(MonitoringPusatDesktopPage &page, int column)
{
    QStringList out;
    // The proxy carries the grid's sort order and column filters, so row r here is the r-th row on
    // screen. Its display text is read.
    const QAbstractItemModel *proxy = page.grid()->proxyModel();
    for (int r = 0; r < proxy->rowCount(); ++r)
        out << proxy->index(r, column).data().toString();
    return out;
}

// Sends one GET through a manager that lives only for this call and spins the event loop until the
// reply finishes. It returns -1 if 30 seconds pass first, otherwise the HTTP status attribute as
// an int.
int httpStatus(const QUrl &url)
{
    QNetworkAccessManager nam;
    QNetworkReply *reply = nam.get(QNetworkRequest(url));
    if (!QTest::qWaitFor([&] { return reply->isFinished(); }, 30000))
        return -1;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply->deleteLater();
    return status;
}

} // namespace

class ReportsPagesTest : public QObject
{
    Q_OBJECT

private:
    // One server for the whole run: every test sees the accounts and records seeded in
    // initTestCase.
    std::unique_ptr<TestServer> m_server;
    TestServer::Account m_pusat;
    TestServer::Account m_upt;
    TestServer::Account m_labUser;
    // Records seeded around a year boundary: two records at the very start and end of one year,
    // and one at the start of the next.
    ReportsFixture::YearEdges m_edges;
    // The lab record created with attached LHU files; its "id" and "lhu_mandiri_rujukan" values
    // are compared against the grid and the opened URL.
    QJsonObject m_lab;
    // Every URL handed to the link opener's system hook, in click order, instead of launching
    // anything.
    QList<QUrl> m_opened;

    // The first load and a further page are tracked by separate flags, so both must be clear.
    // Returns false on timeout, which callers wrap in QVERIFY.
    static bool waitLoaded(MonitoringPusatDesktopPage &page, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return !page.isLoading() && !page.isLoadingMore(); }, timeoutMs);
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>(TestServer::Options{{QStringLiteral("--no-regions")}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_pusat = m_server->createAccount(Roles::Pusat);
        m_upt = m_server->createAccount(Roles::Upt);
        // The lab user belongs to the same unit and region as the UPT account.
        m_labUser = m_server->createAccount(Roles::User, m_upt.idUpt, m_upt.idRegional);
        m_edges = ReportsFixture::createYearEdges(*m_server, m_upt);
        // The files hang on the last-instant record. That record is the newest of its year, so it
        // is row 0 of that year in the monitoring grid.
        m_lab = ReportsFixture::createLabWithFiles(*m_server, m_labUser, m_edges.lastInstant);
        // The LHU test compares this file name with the grid cell and the URL path, so an empty
        // value would make that test meaningless.
        QVERIFY(!m_lab.value(QStringLiteral("lhu_mandiri_rujukan")).toString().isEmpty());
        // The link opener asks the application's backend client for file
        // tokens: signed in as central staff, like the pages.
        static MemorySecretStore instanceSecrets;
        awaitTask(PocketBaseService::instance().initialize(QUrl(m_server->url()), &instanceSecrets));
        awaitTask(PocketBaseService::instance().client()->authWithPassword(QStringLiteral("users"), m_pusat.email,
                                                                           m_pusat.password));
        // Records the URL and reports success, so tests can inspect what a cell click would open
        // without any external program starting.
        LinkOpener::setSystemOpener([this](const QUrl &url) {
            m_opened << url;
            return true;
        });
    }

    void cleanupTestCase()
    {
        // An empty function removes the recording hook installed in initTestCase.
        LinkOpener::setSystemOpener({});
        sl.reset();
    }

    // ---- reports page ----

    void reports_yearChipsAndTable()
    {
        DesktopEnv env(m_server->url(), m_pusat);
        ReportsDesktopPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *exportButton = page.findChild<QPushButton *>(QStringLiteral("exportButton"));
        auto *rekapButton = page.findChild<QPushButton *>(QStringLiteral("rekapButton"));
        auto *noYear = page.findChild<QLabel *>(QStringLiteral("reportsNoYear"));
        auto *table = page.findChild<ReportsTableWidget *>(QStringLiteral("reportsTableWidget"));
        // The chips list the years that hold data: the demo year and the two years of the boundary
        // records, in ascending order.
        QCOMPARE(page.years(), (QList<int>{2026, 2027, 2028}));
        QVERIFY(noYear->isVisible());
        QCOMPARE(noYear->text(), QStringLiteral("Pilih tahun untuk melihat laporan"));
        QVERIFY(!exportButton->isVisible());

        // The demo year has far more than 50 rows: the first 50 are shown.
        QPushButton *chip2026 =
            page.findChild<QWidget *>(QStringLiteral("yearChips"))->findChild<QPushButton *>(QStringLiteral("chip_0"));
        // chip_0 is the first chip, which is 2026 given the order asserted above.
        chip2026->click();
        // Loading is already set when click() returns, before the event loop has run, so the table
        // shows its loading state at once.
        QVERIFY(page.isLoading());
        QCOMPARE(table->shownPart(), QStringLiteral("loading"));
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 30000);
        QVERIFY(page.error().isEmpty());
        QCOMPARE(page.reports().size(), 50);
        QCOMPARE(table->shownPart(), QStringLiteral("table"));
        QCOMPARE(table->view()->model()->rowCount(), 50);
        QVERIFY(exportButton->isVisible());
        QVERIFY2(!rekapButton->isVisible(), "Pusat exports the report, not the unit recap");
        // The badge follows the lab code, "N/A" in any case meaning none.
        for (int r = 0; r < 50; ++r) {
            const QString kodeLab = page.reports()[r].kodeLab.value_or(QString());
            // Worked cases: "L-12" gives Selesai Uji; "", a missing code, "n/a" and "N/A" all give
            // Belum Uji. Column 3 holds the badge, and column 0 a running number starting at 1.
            const bool done = !kodeLab.isEmpty() && kodeLab.toUpper() != QLatin1String("N/A");
            QCOMPARE(table->view()->model()->index(r, 3).data().toString(),
                     done ? QStringLiteral("Selesai Uji") : QStringLiteral("Belum Uji"));
            QCOMPARE(table->view()->model()->index(r, 0).data().toInt(), r + 1);
        }

        // Clicking the chosen year clears it.
        chip2026->click();
        // A second click on the chosen chip clears the selection, the loaded rows and both
        // buttons.
        QVERIFY(!page.selectedYear());
        QVERIFY(page.reports().isEmpty());
        QVERIFY(noYear->isVisible());
        QVERIFY(!exportButton->isVisible());
        QVERIFY(!rekapButton->isVisible());

        // A year with no rows shows the empty state, not an empty table.
        table->setData({}, false, QString());
        QCOMPARE(table->shownPart(), QStringLiteral("empty"));
        table->setData({}, false, QStringLiteral("Gagal memuat data: x"));
        QCOMPARE(table->shownPart(), QStringLiteral("error"));
    }

    void reports_rekapButtonForUpt()
    {
        DesktopEnv env(m_server->url(), m_upt);
        ReportsDesktopPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Calls the year handler directly instead of clicking a chip. For a UPT account the recap
        // button shows once the year has loaded.
        page._handleYearSelected(2027);
        QTRY_VERIFY_WITH_TIMEOUT(!page.isLoading(), 30000);
        QVERIFY(page.findChild<QPushButton *>(QStringLiteral("rekapButton"))->isVisible());
    }

    // A record of 23:59:59.500 on 31 December is in its year, one of
    // 00:00:00.000 on 1 January in the next: on both pages.
    void yearBounds_onBothPages()
    {
        DesktopEnv env(m_server->url(), m_pusat);
        ReportsDesktopPage reports;
        reports._handleYearSelected(2027);
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isLoading(), 30000);
        QStringList got = kodes(reports.reports());
        // Sorted, because this test does not rely on the reports page's row order.
        got.sort();
        QCOMPARE(got, (QStringList{m_edges.firstInstant.kode, m_edges.lastInstant.kode}));
        // Clears the selection first, as a click on the chosen chip would, before choosing the
        // next year.
        reports._handleYearSelected(std::nullopt);
        reports._handleYearSelected(2028);
        QTRY_VERIFY_WITH_TIMEOUT(!reports.isLoading(), 30000);
        QCOMPARE(kodes(reports.reports()), QStringList{m_edges.nextYear.kode});

        MonitoringPusatDesktopPage monitoring;
        // The monitoring page starts loading its default year on its own, so that load must finish
        // before another year is selected.
        QVERIFY(waitLoaded(monitoring));
        monitoring.selectYear(2027);
        QVERIFY(waitLoaded(monitoring));
        // Newest first.
        QCOMPARE(gridColumn(monitoring, MonitoringGridModel::ColKodeSampel),
                 (QStringList{m_edges.lastInstant.kode, m_edges.firstInstant.kode}));
        // The creation time column shows the seeded creation strings unchanged, newest first.
        QCOMPARE(gridColumn(monitoring, MonitoringGridModel::ColCreatedAt),
                 (QStringList{m_edges.lastInstant.created, m_edges.firstInstant.created}));
        // Both rows fit in one page, so there is nothing more to fetch and the strip stays hidden.
        // isVisibleTo is used because this page is never shown.
        QVERIFY(!monitoring.hasMore());
        QVERIFY(!monitoring.findChild<QWidget *>(QStringLiteral("loadMoreStrip"))->isVisibleTo(&monitoring));
    }

    // ---- monitoring grid ----

    // A further page is appended to the live grid: the scroll position,
    // the sort order and the filters stay. A failed page keeps its place,
    // so "Muat lebih banyak..." asks for it again.
    void monitoring_pagingKeepsTheGrid_andRetriesAFailedPage()
    {
        // Requests from the page go through this proxy, which forwards them to the real server and
        // can inject faults per request.
        LoopbackProxy proxy{QUrl(m_server->url())};
        QVERIFY(proxy.listen());
        DesktopEnv env(proxy.url(), m_pusat);
        MonitoringPusatDesktopPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Shown without any selection, the page picks 2026 and has already started loading.
        QCOMPARE(page.selectedYear(), 2026);
        QVERIFY(page.isLoading());
        QVERIFY(waitLoaded(page));
        QVERIFY(page.gridReady());
        QCOMPARE(page.model()->rowCount(), 50);
        QVERIFY(page.hasMore());
        // currentPage is the next page to fetch. After page 1's 50 rows it is 2, and after the
        // failed attempt below it is still 2.
        QCOMPARE(page.currentPage(), 2);
        QCOMPARE(gridColumn(page, MonitoringGridModel::ColNo).first(), QStringLiteral("1"));

        // Sort by sample code, descending; keep rows with a lab result only;
        // scroll down a little.
        QTableView *view = page.grid()->view();
        view->sortByColumn(MonitoringGridModel::ColKodeSampel, Qt::DescendingOrder);
        QLineEdit *hasil = page.filterRow()->field(MonitoringGridModel::ColHasil);
        QVERIFY(hasil && hasil->isVisible());
        QTest::keyClicks(hasil, QStringLiteral("tif")); // Positif, Negatif
        const int shownBefore = page.grid()->visibleRowCount();
        // Between 10 and 50 proves the filter hid part of the rows yet left enough to scroll.
        QVERIFY2(shownBefore > 10 && shownBefore < 50, qPrintable(QString::number(shownBefore)));
        // Gives the view time to lay out, so the scroll bar's maximum is non-zero before it is
        // moved.
        QTest::qWait(50);
        view->verticalScrollBar()->setValue(view->verticalScrollBar()->maximum() / 2);
        const int scroll = view->verticalScrollBar()->value();
        QVERIFY(scroll > 0);

        // The next page fails once.
        proxy.addRule({QStringLiteral("view_report"), 1, LoopbackProxy::Fault::Error500});
        auto *more = page.findChild<QPushButton *>(QStringLiteral("loadMoreButton"));
        QVERIFY(more->isVisible());
        QCOMPARE(more->text(), QStringLiteral("Muat lebih banyak..."));
        more->click();
        QVERIFY(page.isLoadingMore());
        QVERIFY(page.findChild<QWidget *>(QStringLiteral("loadMoreProgress"))->isVisible());
        QVERIFY(waitLoaded(page));
        SnackBarHost *host = SnackBar::existingHost(&page);
        // The failure appears as an error snack bar. The 50 rows, the page number and the button
        // all stay as they were.
        QVERIFY(host && host->currentText().startsWith(QStringLiteral("Error loading data: ")));
        QCOMPARE(host->currentKind(), SnackBar::Error);
        QCOMPARE(page.model()->rowCount(), 50);
        QCOMPARE(page.currentPage(), 2);
        QVERIFY(page.hasMore());
        QVERIFY(more->isVisible());

        // Again: the same page, appended.
        proxy.clearRules();
        proxy.clearRequests();
        more->click();
        QVERIFY(waitLoaded(page));
        QCOMPARE(proxy.requestsContaining(QStringLiteral("view_report")).size(), 1);
        QVERIFY(proxy.requestsContaining(QStringLiteral("view_report")).first().contains(QStringLiteral("page=2")));
        QCOMPARE(page.model()->rowCount(), 100);
        QCOMPARE(page.currentPage(), 3);
        // Source rows 48 to 51 hold 49, 50, 51 and 52: numbering continues across the appended
        // page instead of restarting at 1.
        QCOMPARE(gridColumn(page, MonitoringGridModel::ColNo).mid(48, 4),
                 (QStringList{QStringLiteral("49"), QStringLiteral("50"), QStringLiteral("51"), QStringLiteral("52")}));
        QCOMPARE(view->verticalScrollBar()->value(), scroll);
        QCOMPARE(view->horizontalHeader()->sortIndicatorSection(), int(MonitoringGridModel::ColKodeSampel));
        QCOMPARE(view->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(hasil->text(), QStringLiteral("tif"));
        const QStringList shownHasil = shownColumn(page, MonitoringGridModel::ColHasil);
        // More rows pass the "tif" filter once the second page is in, and each of them still shows
        // Positif or Negatif.
        QVERIFY(shownHasil.size() > shownBefore);
        for (const QString &h : shownHasil)
            QVERIFY2(h == QLatin1String("Positif") || h == QLatin1String("Negatif"), qPrintable(h));
        const QStringList shownKodes = shownColumn(page, MonitoringGridModel::ColKodeSampel);
        QStringList sorted = shownKodes;
        // The shown codes must already be in descending string order, so the sort set before the
        // append still applies to the new rows.
        std::sort(sorted.begin(), sorted.end(), std::greater<QString>());
        QCOMPARE(shownKodes, sorted);

        // A new year starts a new grid.
        page.selectYear(2028);
        // Selecting another year replaces the rows and empties the column filter. The 2028
        // boundary record is then the only row.
        QVERIFY(waitLoaded(page));
        QCOMPARE(gridColumn(page, MonitoringGridModel::ColKodeSampel), QStringList{m_edges.nextYear.kode});
        QVERIFY(hasil->text().isEmpty());
        QVERIFY(!page.hasMore());
    }

    // The LHU cells open the protected file with a file token; a row
    // without a lab result shows "-".
    void monitoring_lhuCellsOpenWithAFileToken()
    {
        DesktopEnv env(m_server->url(), m_pusat);
        MonitoringPusatDesktopPage page;
        page.resize(1366, 768);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(waitLoaded(page));
        // 2027 holds exactly the two boundary records: the last instant, which carries the lab
        // files, and the first, which has no lab.
        page.selectYear(2027);
        QVERIFY(waitLoaded(page));
        QCOMPARE(page.model()->rowCount(), 2);
        // Indexes are into the page's source model, not the proxy the view shows.
        auto cell = [&](int row, int column) { return page.model()->index(row, column); };
        const QString mandiri = m_lab.value(QStringLiteral("lhu_mandiri_rujukan")).toString();
        // LhuFileRole gives the stored file name, while the display text may differ.
        QCOMPARE(cell(0, MonitoringGridModel::ColLhuMandiri).data(MonitoringGridModel::LhuFileRole).toString(),
                 mandiri);
        QVERIFY(!cell(0, MonitoringGridModel::ColLhuKonfirmasi)
                     .data(MonitoringGridModel::LhuFileRole)
                     .toString()
                     .isEmpty());
        QCOMPARE(cell(0, MonitoringGridModel::ColIdLab).data().toString(),
                 m_lab.value(QStringLiteral("id")).toString());
        QCOMPARE(cell(0, MonitoringGridModel::ColHasil).data().toString(), QStringLiteral("Positif"));
        for (int column : {int(MonitoringGridModel::ColLhuMandiri), int(MonitoringGridModel::ColLhuKonfirmasi)}) {
            // The row without a lab shows "-" in both file cells and carries no file name, so a
            // click on it has nothing to open.
            QCOMPARE(cell(1, column).data().toString(), QStringLiteral("-"));
            QVERIFY(cell(1, column).data(MonitoringGridModel::LhuFileRole).toString().isEmpty());
        }
        QCOMPARE(cell(1, MonitoringGridModel::ColHasil).data().toString(), QStringLiteral("-"));
        QCOMPARE(cell(1, MonitoringGridModel::ColLokasi).data().toString(), QStringLiteral("Kota Bandung, Jawa Barat"));

        // A click on the cell of the first row.
        QTableView *view = page.grid()->view();
        // The view shows the proxy, so the source cell is mapped first. scrollTo makes sure its
        // visual rectangle lies inside the viewport before the click.
        const QModelIndex shown = page.grid()->proxyModel()->mapFromSource(cell(0, MonitoringGridModel::ColLhuMandiri));
        view->scrollTo(shown);
        // Cleared so the count below reflects only this click.
        m_opened.clear();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(shown).center());
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 1, 15000);
        const QUrl opened = m_opened.first();
        // The file URL names the collection, the lab record id and the file name.
        QCOMPARE(opened.path(), QStringLiteral("/api/files/fit_data_laboratorium/%1/%2")
                                    .arg(m_lab.value(QStringLiteral("id")).toString(), mandiri));
        QVERIFY(QUrlQuery(opened).hasQueryItem(QStringLiteral("token")));
        // The server returns the file with the token and 404 without it, which shows the file is
        // protected and the token is what grants access.
        QCOMPARE(httpStatus(opened), 200);
        QUrl bare = opened;
        bare.setQuery(QString());
        QCOMPARE(httpStatus(bare), 404);
        // The row without a lab result opens nothing.
        const QModelIndex dash = page.grid()->proxyModel()->mapFromSource(cell(1, MonitoringGridModel::ColLhuMandiri));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(dash).center());
        // The first row's file, asked for after that click, opens; whatever
        // the click had asked for would have opened before it.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(shown).center());
        QTRY_COMPARE_WITH_TIMEOUT(m_opened.size(), 2, 15000);
        // The second opened URL is the first row's file again, so the click on the "-" cell opened
        // nothing.
        QCOMPARE(m_opened.at(1).path(), opened.path());
    }

    // ---- screenshots ----

    void screenshots_reportsAndMonitoring()
    {
        DesktopEnv env(m_server->url(), m_pusat);
        // Opens the full shell, and waits for the dashboard data before navigating, so later grabs
        // show finished pages.
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());

        // Route handlers are called directly; each page is then looked up as a child of the shell.
        shell->_onRouteSelected(DesktopMenuRoute::reports);
        auto *reports = shell->findChild<ReportsDesktopPage *>();
        QVERIFY(reports);
        reports->_handleYearSelected(2026);
        // Waits for at least one row, so the screenshot shows a filled table rather than the
        // loading or empty state.
        QTRY_VERIFY_WITH_TIMEOUT(!reports->isLoading() && !reports->reports().isEmpty(), 30000);
        // A short pause lets pending paint events run before the window is grabbed.
        QTest::qWait(100);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("reports.png"))));

        shell->_onRouteSelected(DesktopMenuRoute::monitoringPusat);
        auto *monitoring = shell->findChild<MonitoringPusatDesktopPage *>();
        QVERIFY(monitoring);
        QVERIFY(waitLoaded(*monitoring));
        QVERIFY(monitoring->model()->rowCount() > 0);
        // The filter row must be visible so it appears in the monitoring screenshot.
        QVERIFY(monitoring->filterRow()->isVisible());
        QTest::qWait(100);
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("monitoring.png"))));
    }
};

QTEST_MAIN(ReportsPagesTest)
#include "test_reports_pages.moc"
