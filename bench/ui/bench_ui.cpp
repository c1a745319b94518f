// How long the window's event loop is held up while a person works: signing
// in through the login screen (up to the dashboard with the server's
// figures), switching through every sidebar page twice, and a
// synchronisation run with the workspace on screen, against a server with
// demo data. The baseline is the same heartbeat on an idle window measured
// in the same run; the goal is no stall above 100 ms.
#include "support/await_task.h"
#include "support/test_server.h"

#include "../bench_util.h"
#include "desktop/desktop_env.h"

#include "features/fit/widgets/fit_document_desktop_page.h"
#include "providers/uji_lab_provider.h"
#include "ui/app_routes.h"
#include "ui/desktop/pages/data_hasil_lab_desktop_page.h"
#include "ui/desktop/pages/monitoring_pusat_desktop_page.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/pages/reports_desktop_page.h"
#include "ui/desktop/shell/desktop_menu_route.h"
#include "ui/desktop/widgets/desktop_column_filter_row.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/common/chip_row.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/lab/lab_list_table_model.h"
#include "ui/widgets/lapangan/create_fit_data_environmental_card.h"
#include "ui/widgets/lapangan/optk_target_selector_bottom_sheet.h"

#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/admin_region_repository_remote.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "providers/admin_region_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabBar>
#include <QTableView>
#include <QTextStream>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <ctime>

namespace
{

// Drives a real desktop window against local test servers and measures how long the event loop
// stalls during sign-in, page switching, page loads, synchronisation, the capture form, My
// Sampling, the notification screen and the lab results page. TimedApplication wraps every event
// delivery so that measure() can name the slowest event of each phase. measure() resets those
// records, runs a phase between the start and stop of a StallMeter, and returns the meter's worst
// stall. main() runs the phases in a fixed order on one shared environment, prints one line per
// phase, and ends with key=value summary lines.
QTextStream out(stdout);

void say(const QString &line)
{
    out << line << Qt::endl;
}

// Times every event delivered to a widget or object, to name the slowest one
// of a phase (nested deliveries count towards the outermost).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        // The post-increment tests the depth before entering, so only the outermost delivery
        // (depth 0) is timed. A nested delivery just forwards and restores the depth, and its time
        // is counted in its outer event.
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const double cpuStart = threadCpuMs();
        // The label is built before delivery, so the receiver is not read after an event that may
        // delete it, such as a deferred delete. For example, a QPushButton receiving a mouse
        // release reads "QPushButton event 3".
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + QStringLiteral(" event ") +
                             QString::number(int(event->type()));
        const bool r = QApplication::notify(receiver, event);
        // The depth is restored before bookkeeping, so an exception-free return leaves m_depth at
        // 0 for the next top-level event.
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        // Only the single worst wall-time event since the last resetSlowest() is kept. Ties keep
        // the earlier event.
        if (ms > slowestMs) {
            slowestMs = ms;
            slowest = what;
        }
        // The processor time the event took on this thread: on a busy
        // machine the wall time also holds the time the thread waited to run.
        const double cpu = threadCpuMs() - cpuStart;
        if (cpu > slowestCpuMs) {
            slowestCpuMs = cpu;
            slowestCpu = what;
        }
        return r;
    }

    // POSIX per-thread CPU clock, converted to milliseconds. For example, tv_sec 2 and tv_nsec
    // 500000 give 2000.5 ms. Only differences between two readings are used.
    static double threadCpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
    }

    // Called at the start of each measure(), so the slowest records cover one phase only.
    void resetSlowest()
    {
        slowestMs = 0;
        slowest.clear();
        slowestCpuMs = 0;
        slowestCpu.clear();
    }

    // Public so that measure() can read them after a phase. Wall time and processor time are
    // tracked separately and may name different events.
    double slowestMs = 0;
    QString slowest;
    double slowestCpuMs = 0;
    QString slowestCpu;

private:
    // Nesting depth of notify(); 0 means no delivery is in progress.
    int m_depth = 0;
};

// The processor time of the heaviest event of the last measure().
double lastCpuMs = 0;

// The longest stall while `work` runs and for `settleMs` after it.
template <typename Work> double measure(Work work, int settleMs = 300)
{
    // Requires the application object to be a TimedApplication, as main() creates it; with any
    // other application the cast is invalid.
    auto *timed = static_cast<TimedApplication *>(QCoreApplication::instance());
    timed->resetSlowest();
    StallMeter meter;
    meter.start();
    // Work runs synchronously inside the metered span. Anything it leaves pending is caught by the
    // settle wait that follows.
    work();
    // qWait keeps processing events, so late replies and repaints after the work still count
    // towards the stall.
    QTest::qWait(settleMs);
    meter.stop();
    // Events above 50 ms are reported so that a slow phase can be traced to a receiver class and
    // event type.
    if (timed->slowestMs > 50)
        say(QStringLiteral("    slowest event: %1, %2 ms (most processor time: %3, %4 ms)")
                .arg(timed->slowest)
                .arg(timed->slowestMs, 0, 'f', 1)
                .arg(timed->slowestCpu)
                .arg(timed->slowestCpuMs, 0, 'f', 1));
    // Overwritten by every call, so callers that want it must read it before the next measure().
    lastCpuMs = timed->slowestCpuMs;
    return meter.worstMs();
}

// Sidebar buttons are found by object name "sidebar_" plus the menu value. This returns null when
// the shell has no such button.
QPushButton *entry(QWidget *shell, const QString &value)
{
    return shell->findChild<QPushButton *>(QStringLiteral("sidebar_") + value);
}

// The administration and document pages: each opened from the sidebar and
// measured up to the moment its rows from the server are shown. Answers the
// longest stall.
double measureAdminPages(DesktopShell *shell, DesktopEnv &env)
{
    const QList<DesktopMenuRoute> routes{DesktopMenuRoute::users,        DesktopMenuRoute::tanaman,
                                         DesktopMenuRoute::bagianSampel, DesktopMenuRoute::optTarget,
                                         DesktopMenuRoute::arahan,       DesktopMenuRoute::rumusan,
                                         DesktopMenuRoute::pedoman,      DesktopMenuRoute::laporanPemantauan};
    double worst = 0;
    // Each route is measured separately, from its click until its data has arrived, not just until
    // the page is shown.
    for (DesktopMenuRoute route : routes) {
        const DesktopMenuEntry &e = DesktopMenu::entry(route);
        QPushButton *button = entry(shell, e.value);
        // Buttons hidden for this account's role, or missing, are skipped rather than counted as
        // zero.
        if (!button || !button->isVisible())
            continue;
        const double stall = measure([&] {
            QTest::mouseClick(button, Qt::LeftButton);
            // A page that never gets its rows is measured up to the timeout.
            (void)QTest::qWaitFor(
                [&] {
                    QWidget *page = shell->pageNavigator()->top();
                    // Document pages report their own load state. Every other page is taken as
                    // done once the environment reports idle.
                    if (auto *documents = qobject_cast<FitDocumentPageBase *>(page))
                        return documents->loadState() != FitDocumentPageBase::LoadState::Loading;
                    return env.isIdle();
                },
                30000);
        });
        say(QStringLiteral("  %1 up to its rows: longest stall %2 ms").arg(e.label).arg(stall, 0, 'f', 1));
        // Only the maximum over all routes is returned; per-route figures are printed as they go.
        worst = std::max(worst, stall);
    }
    return worst;
}

// The reports page choosing a year, and the monitoring grid with ten
// further pages appended, a filter typed and a sort: the longest stall.
double measureReportsAndMonitoring(QWidget *shell)
{
    double worst = 0;
    QTest::mouseClick(entry(shell, QStringLiteral("reports")), Qt::LeftButton);
    // Without a reports page the year step is skipped and worst stays 0.
    if (auto *reports = shell->findChild<ReportsDesktopPage *>()) {
        worst = std::max(worst, measure([&] {
                             // The year handler is called directly, and the wait lasts until the
                             // page clears its loading flag.
                             reports->_handleYearSelected(2026);
                             (void)QTest::qWaitFor([&] { return !reports->isLoading(); }, 30000);
                         }));
    }
    QTest::mouseClick(entry(shell, QStringLiteral("monitoringPusat")), Qt::LeftButton);
    auto *monitoring = shell->findChild<MonitoringPusatDesktopPage *>();
    if (!monitoring)
        return worst;
    auto idle = [&] { return !monitoring->isLoading() && !monitoring->isLoadingMore(); };
    (void)QTest::qWaitFor(idle, 30000);
    worst = std::max(worst, measure([&] {
                         // Stops early when the server has no more pages, so fewer than ten
                         // appends may be timed.
                         for (int page = 0; page < 10 && monitoring->hasMore(); ++page) {
                             monitoring->_loadData();
                             (void)QTest::qWaitFor(idle, 30000);
                         }
                     }));
    worst =
        std::max(worst, measure([&] {
                     // Three keystrokes give the filter three chances to re-filter the grid. The
                     // sort then runs on the already filtered rows.
                     if (QLineEdit *field = monitoring->filterRow()->field(MonitoringGridModel::ColHasil))
                         QTest::keyClicks(field, QStringLiteral("tif"));
                     monitoring->grid()->view()->sortByColumn(MonitoringGridModel::ColKodeSampel, Qt::DescendingOrder);
                 }));
    return worst;
}

// The lab results page against a server holding the benchmark data (10,000
// field records with 3 target pests each, so 30,000 lab work list rows):
// opening the page up to its first rows, loading five more pages, and
// switching through every category chip. Prints the longest stall of each
// and returns the worst (negative when the server could not be prepared).
double benchLabResults(double idle)
{
    // A separate server seeded at size 10000, so this bench needs neither the main server nor its
    // account.
    TestServer server(
        TestServer::Options{{QStringLiteral("--no-regions"), QStringLiteral("--size"), QStringLiteral("10000")}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_ui: lab data server: %s\n", qPrintable(error));
        return -1;
    }
    const TestServer::Account pusat = server.createAccount(QStringLiteral("Pusat"));
    DesktopEnv env(server.url(), pusat);
    DesktopShell *shell = env.openShell();
    if (!shell)
        return -1;
    // Waiting for the dashboard first keeps its loads out of the page-opening measurement.
    env.waitForDashboardData();
    UjiLabProvider &lab = *env.ujiLab;

    DataHasilLabDesktopPage *page = nullptr;
    const double opening = measure([&] {
        QTest::mouseClick(entry(shell, QStringLiteral("dataHasilLab")), Qt::LeftButton);
        (void)QTest::qWaitFor(
            [&] {
                page = shell->findChild<DataHasilLabDesktopPage *>();
                // The page lookup is repeated inside the wait because the page may not exist until
                // the click has been handled. Done means rows are shown and the provider has
                // stopped loading.
                return page && page->tableModel()->rowCount() > 0 && !lab.isLoadingList();
            },
            60000);
    });
    // Copied at once because the next measure() replaces lastCpuMs.
    const double openingCpu = lastCpuMs;
    // An empty page would make the paging and chip steps meaningless, so the bench fails with -1.
    if (!page || page->tableModel()->rowCount() == 0) {
        std::fputs("bench_ui: the lab results page showed no rows\n", stderr);
        return -1;
    }
    // The total is read from the provider, which can differ from the rows loaded so far; the
    // summary prints both.
    const int total = lab.totalItems();

    const double paging = measure([&] {
        for (int i = 0; i < 5; ++i) {
            auto *more = page->findChild<QPushButton *>(QStringLiteral("loadMoreButton"));
            // The loop ends early once the button is gone or hidden, for example when every row is
            // loaded.
            if (!more || !more->isVisible())
                break;
            // Counting items before the click lets the wait recognise the arrival of the new page,
            // not just the end of loading.
            const int before = int(lab.labItems().size());
            QTest::mouseClick(more, Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return !lab.isLoadingList() && lab.labItems().size() > before; }, 30000);
        }
    });
    const double pagingCpu = lastCpuMs;

    const double filtering = measure([&] {
        auto *chips = page->findChild<ChipRow *>(QStringLiteral("labChips"));
        // Two rounds over every chip, 30 ms apart, so each category is entered twice without
        // waiting for it to settle.
        for (int round = 0; round < 2; ++round)
            for (int i = 0; i < chips->count(); ++i) {
                QTest::mouseClick(chips->chip(i), Qt::LeftButton);
                QTest::qWait(30);
            }
    });
    const double filteringCpu = lastCpuMs;
    say(QStringLiteral("lab results page, %1 rows on the server: open %2 ms, 5 more pages %3 ms (%4 rows), "
                       "category chips %5 ms; heaviest single event in processor time: %6 / %7 / %8 ms")
            .arg(total)
            .arg(opening, 0, 'f', 1)
            .arg(paging, 0, 'f', 1)
            .arg(lab.labItems().size())
            .arg(filtering, 0, 'f', 1)
            .arg(openingCpu, 0, 'f', 1)
            .arg(pagingCpu, 0, 'f', 1)
            .arg(filteringCpu, 0, 'f', 1));
    // The lab summary takes the worst of its three phases only. The earlier bench phases are not
    // included here.
    const double worst = std::max({opening, paging, filtering});
    say(QStringLiteral("lab lab_rows=%1 lab_open_stall_ms=%2 lab_page_stall_ms=%3 lab_filter_stall_ms=%4 "
                       "lab_worst_cpu_ms=%5 lab_worst_vs_idle=%6")
            .arg(total)
            .arg(qRound(opening))
            .arg(qRound(paging))
            .arg(qRound(filtering))
            .arg(std::max({openingCpu, pagingCpu, filteringCpu}), 0, 'f', 1)
            .arg(worst / std::max(1.0, idle), 0, 'f', 1));
    return worst;
}
// Opening the capture form (with its master data loads from the server)
// and its target pest selector with a search typed, in a second window of
// the same size whose root offers the master data state holders the
// workspace above does not register. They outlive the workspace's
// environment: main() declares them before it.
struct CaptureBench {
    std::unique_ptr<FitDataLapanganRepositoryRemote> repository;
    std::unique_ptr<EnvironmentalRepositoryRemote> environmental;
    std::unique_ptr<AdminRegionRepositoryRemote> regions;
    std::unique_ptr<MasterDataService> masterData;
    std::unique_ptr<EkosistemProvider> ekosistem;
    std::unique_ptr<TanamanProvider> tanaman;
    std::unique_ptr<BagianSampelProvider> bagianSampel;
    std::unique_ptr<AdminRegionProvider> adminRegion;
    std::unique_ptr<OPTTargetProvider> optTargets;
    std::unique_ptr<FitDataLapanganProvider> records;
    std::unique_ptr<MyApp> window;
    double openStall = 0;
    double selectorStall = 0;

    // Registers only when the registry has no instance of T yet, so anything the workspace already
    // provides is kept and this copy goes unused.
    template <typename T> static void offer(T *instance)
    {
        if (!sl.isRegistered<T>())
            sl.registerSingleton<T>(instance);
    }

    void run(DesktopEnv &env)
    {
        PocketBaseService &service = *env.service;
        // Creation order follows the dependencies: services and repositories first, then the
        // providers that take them by reference.
        repository = std::make_unique<FitDataLapanganRepositoryRemote>(service);
        environmental = std::make_unique<EnvironmentalRepositoryRemote>(service);
        regions = std::make_unique<AdminRegionRepositoryRemote>(service);
        masterData = std::make_unique<MasterDataService>(service);
        ekosistem = std::make_unique<EkosistemProvider>(*environmental);
        tanaman = std::make_unique<TanamanProvider>(*environmental, *masterData);
        bagianSampel = std::make_unique<BagianSampelProvider>(*environmental, *masterData);
        adminRegion = std::make_unique<AdminRegionProvider>(*regions);
        optTargets = std::make_unique<OPTTargetProvider>(*environmental, *masterData);
        records = std::make_unique<FitDataLapanganProvider>(*repository, *env.sync);
        // What the workspace's environment does not offer already.
        offer<FitDataLapanganRepository>(repository.get());
        offer<MasterDataService>(masterData.get());
        offer<EkosistemProvider>(ekosistem.get());
        offer<TanamanProvider>(tanaman.get());
        offer<BagianSampelProvider>(bagianSampel.get());
        offer<AdminRegionProvider>(adminRegion.get());
        offer<OPTTargetProvider>(optTargets.get());
        offer<FitDataLapanganProvider>(records.get());

        // A second top-level window the size of the workspace, so the form lays out as it would
        // for a user.
        window = std::make_unique<MyApp>(new QWidget);
        window->resize(1366, 768);
        window->show();
        // If the window is never exposed, both stalls stay 0 and the run is skipped.
        if (!QTest::qWaitForWindowExposed(window.get()))
            return;
        // A short pause lets the newly shown window finish its first layout and paint outside the
        // measurement.
        QTest::qWait(200);
        CreateFitDataLapanganScreen *screen = nullptr;
        openStall = measure([&] {
            screen = new CreateFitDataLapanganScreen(std::nullopt, window->navigator());
            window->navigator()->push(screen);
            if (!QTest::qWaitFor(
                    [&] {
                        // The form is taken as loaded once its controller has started and the
                        // record provider has stopped loading. Up to 30 s is allowed before giving
                        // up with a message.
                        return screen->controller()->hasStarted() && !sl.get<FitDataLapanganProvider>().isLoading();
                    },
                    30000))
                say(QStringLiteral("    the capture form did not finish loading"));
        });
        say(QStringLiteral("opening the capture form with its master data: longest stall %1 ms (%2 target pests)")
                .arg(openStall, 0, 'f', 1)
                .arg(sl.get<OPTTargetProvider>().optTargets().size()));
        selectorStall = measure([&] {
            QTest::mouseClick(screen->environmentalCard()->targetBox(), Qt::LeftButton);
            // The selector is found as the topmost modal of this window. If something else is on
            // top, the phase ends early and still records what was measured.
            auto *sheet = qobject_cast<OPTKTargetSelectorBottomSheet *>(ModalOverlay::topmost(window.get()));
            if (!sheet)
                return;
            QTest::qWait(300);
            // Keys are typed with a 30 ms delay so each one filters separately. Backspace restores
            // the full list, and Escape closes the sheet.
            QTest::keyClicks(sheet->searchField(), QStringLiteral("a"), Qt::NoModifier, 30);
            QTest::keyClick(sheet->searchField(), Qt::Key_Backspace);
            QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
        });
        say(QStringLiteral("opening the target pest selector, searching, closing: longest stall %1 ms")
                .arg(selectorStall, 0, 'f', 1));
        // Lets the closing sheet finish before the window is hidden.
        QTest::qWait(300);
        window->hide();
    }
};

// "My Sampling" with 60 field records of one officer: opening the page (its
// synchronisation run and first page), loading the next page, and opening
// the detail panel of a row, in a second window of the same size. The
// registry is rebuilt for the page's state holders; it is the last
// measurement, so nothing after it uses the workspace's registry.
struct SamplingStalls {
    // Longest stall of each phase in ms, 0 if the phase never ran.
    double open = 0;
    double more = 0;
    double panel = 0;
};

SamplingStalls measureMySampling(DesktopEnv &env, TestServer &server)
{
    // A new officer account, so the page shows exactly the records seeded below.
    const TestServer::Account officer = server.createAccount(QStringLiteral("UPT"));
    auto idOf = [&](const QString &collection, const QJsonObject &body) {
        return server.createRecordAsSuperuser(collection, body).value(QStringLiteral("id")).toString();
    };
    const QString ekosistem = idOf(QStringLiteral("fit_ekosistem"), {{"name", "Sawah"}});
    // Master data is created as superuser, and the records refer to it by id.
    const QString tanaman = idOf(QStringLiteral("fit_tanaman"), {{"nama_umum", "Padi"},
                                                                 {"nama_ilmiah", "Oryza sativa"},
                                                                 {"status_asal", "lokal"},
                                                                 {"tahun", QJsonArray{"2026"}}});
    const QString bagian = idOf(QStringLiteral("fit_bagian_sampel"), {{"name", "Daun"}});
    const QString token = server.signIn(officer.email, officer.password);
    for (int i = 0; i < 60; ++i) {
        const QJsonObject body{
            {"kode_sampel_lapangan", QStringLiteral("01052026-BGR-PAD-%1").arg(i, 3, 10, QLatin1Char('0'))},
            {"latitude", -6.595},
            {"longitude", 106.816},
            {"id_user", officer.id},
            {"id_upt", officer.idUpt},
            {"id_regional", officer.idRegional},
            {"nama_provinsi", "JAWA BARAT"},
            {"nama_kabupaten", "KABUPATEN BOGOR"},
            {"nama_kecamatan", "DRAMAGA"},
            {"nama_kelurahan", "BABAKAN"},
            {"id_ekosistem", ekosistem},
            {"id_tanaman", tanaman},
            {"id_bagian_sampel", bagian},
            {"suhu", 28.5}};
        server.request("POST", QStringLiteral("/api/collections/fit_data_lapangan/records"), body, token);
    }

    PocketBaseService &service = *env.service;
    FitDataLapanganRepositoryRemote repository(service);
    EnvironmentalRepositoryRemote environmental(service);
    MasterDataService masterData(service);
    EkosistemProvider ekosistemProvider(environmental);
    TanamanProvider tanamanProvider(environmental, masterData);
    BagianSampelProvider bagianProvider(environmental, masterData);
    FitDataLapanganProvider records(repository, *env.sync);
    // Clears every registration, including the workspace's and CaptureBench's. The registry then
    // points at these locals, which die when the function returns.
    sl.reset();
    sl.registerSingleton<PocketBaseService>(&service);
    sl.registerSingleton<SyncService>(env.sync.get());
    sl.registerSingleton<DatabaseService>(env.store.get());
    sl.registerSingleton<FitDataLapanganRepository>(&repository);
    sl.registerSingleton<EkosistemProvider>(&ekosistemProvider);
    sl.registerSingleton<TanamanProvider>(&tanamanProvider);
    sl.registerSingleton<BagianSampelProvider>(&bagianProvider);
    sl.registerSingleton<FitDataLapanganProvider>(&records);
    // Region of the officer, no second filter, year 2026, matching the seeded records.
    records.setFilters(officer.idRegional, std::nullopt, 2026);

    SamplingStalls result;
    {
        MyApp window(new QWidget);
        window.resize(1366, 768);
        window.show();
        (void)QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
        MySamplingDesktopPage *page = nullptr;
        result.open = measure([&] {
            page = new MySamplingDesktopPage(window.navigator());
            window.navigator()->push(page);
            (void)QTest::qWaitFor(
                [&] { return page->tableModel()->rowCount() > 0 && !records.isLoading() && !env.sync->isSyncing(); },
                120000);
        });
        result.more = measure([&] {
            if (auto *more = page->findChild<QPushButton *>(QStringLiteral("loadMore")))
                QTest::mouseClick(more, Qt::LeftButton);
            (void)QTest::qWaitFor([&] { return page->tableModel()->rowCount() > FitDataLapanganProvider::PageSize; },
                                  30000);
        });
        result.panel = measure([&] {
            QTableView *view = page->table()->view();
            // Clicks the centre of the first cell of row 0 to open its detail panel.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(0, 0)).center());
            (void)QTest::qWaitFor(
                [&] {
                    auto *panel = window.findChild<SamplingDetailPanel *>();
                    return panel && !panel->isLoading();
                },
                30000);
        });
        say(QStringLiteral(
                "My Sampling with %1 records: opening %2 ms, next page %3 ms, detail panel %4 ms (longest stalls)")
                .arg(page->tableModel()->rowCount())
                .arg(result.open, 0, 'f', 1)
                .arg(result.more, 0, 'f', 1)
                .arg(result.panel, 0, 'f', 1));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::qWait(400);
    }
    (void)QTest::qWaitFor([&] { return !records.isLoading() && !records.isLoadingMore() && !env.sync->isSyncing(); },
                          60000);
    records.dispose();
    return result;
}

// Opening the notification screen over 500 stored notifications, searching,
// switching tabs and closing it again; returns the longest stall.
double benchNotifications(DesktopEnv &env, QWidget *shell)
{
    const QDateTime now = QDateTime::currentDateTime();
    // Titles carry three-digit numbers; bench-0 to bench-499 are spaced one minute apart into the
    // past.
    for (int i = 0; i < 500; ++i) {
        NotificationModel n;
        n.id = QStringLiteral("bench-%1").arg(i);
        n.userId = QStringLiteral("bench");
        n.title = QStringLiteral("Hasil Lab Kritis: 01012026-BGR-PAD-%1").arg(i, 3, 10, QLatin1Char('0'));
        n.body = QStringLiteral("Hasil Lab A1 terdeteksi di luar wilayah.");
        // When i is divisible by 3 (0, 3, 6 and so on, 167 of 500) the notification is a sync
        // success; the other 333 are lab results. Odd i (250) are marked read.
        n.type = i % 3 ? NotificationType::labResult : NotificationType::syncSuccess;
        n.isRead = i % 2;
        n.createdAt = now.addSecs(-60 * i);
        // Each notification is stored before the next is added, so all 500 exist before the bell
        // is clicked.
        awaitTask(env.notifications->addNotification(n));
    }
    auto *bell = shell->findChild<QWidget *>(QStringLiteral("notificationBell"));
    if (!bell)
        return -1;
    return measure([&] {
        QTest::mouseClick(bell, Qt::LeftButton);
        // The screen opened by the bell is taken from the top of the navigator right after the
        // click.
        QWidget *screen = env.app->navigator()->top();
        QTest::qWait(200);
        if (auto *search = screen->findChild<QLineEdit *>(QStringLiteral("notificationSearch")))
            QTest::keyClicks(search, QStringLiteral("pad-01"));
        if (auto *tabs = screen->findChild<QTabBar *>(QStringLiteral("notificationTabs")))
            tabs->setCurrentIndex(1);
        QTest::qWait(100);
        // Popping closes the screen inside the measurement, so the close counts too.
        env.app->navigator()->pop();
    });
}

} // namespace

int main(int argc, char **argv)
{
    // Must be the TimedApplication, because measure() casts the application instance to it.
    TimedApplication app(argc, argv);
    // Turns off debug output from that category, so logging does not add to the stalls.
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));

    TestServer server(TestServer::Options{{QStringLiteral("--no-regions")}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_ui: %s\n", qPrintable(error));
        return 1;
    }
    const TestServer::Account pusat = server.createAccount(QStringLiteral("Pusat"));
    // Declared before env so that it is destroyed after env, as the registrations it offers must
    // outlive the workspace.
    CaptureBench capture;

    // No account: the window starts signed out, on the login screen set below.
    DesktopEnv env(server.url(), std::nullopt);
    auto *login = new LoginScreen;
    env.app->navigator()->reset(login);
    env.app->resize(1366, 768);
    env.app->show();
    if (!QTest::qWaitForWindowExposed(env.app.get())) {
        std::fputs("bench_ui: the window was not shown\n", stderr);
        return 1;
    }

    // The baseline: one second of an idle login window with no settle time. Its worst stall is the
    // divisor for every "vs idle" ratio.
    const double idle = measure([] { QTest::qWait(1000); }, 0);
    say(QStringLiteral("idle window: longest stall %1 ms").arg(idle, 0, 'f', 1));
    // "bench_ui lab": only the lab results page.
    if (QCoreApplication::arguments().contains(QStringLiteral("lab")))
        return benchLabResults(idle) < 0 ? 1 : 0;

    DesktopShell *shell = nullptr;
    const double signIn = measure([&] {
        login->findChild<LabeledTextField *>(QStringLiteral("emailField"))->lineEdit()->setText(pusat.email);
        login->findChild<LabeledTextField *>(QStringLiteral("passwordField"))->lineEdit()->setText(pusat.password);
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
        (void)QTest::qWaitFor([&] { return (shell = qobject_cast<DesktopShell *>(env.app->navigator()->top())); },
                              30000);
        if (shell)
            env.waitForDashboardData();
    });
    if (!shell) {
        std::fputs("bench_ui: signing in did not open the workspace\n", stderr);
        return 1;
    }
    say(QStringLiteral("sign-in up to the dashboard's figures: longest stall %1 ms").arg(signIn, 0, 'f', 1));

    QString slowestPage;
    double switching = 0;
    // Two rounds, so the second pass shows the cost of returning to pages that were already built.
    // Only the worst stall and its page label are kept.
    for (int round = 0; round < 2; ++round) {
        for (const DesktopMenuEntry &e : DesktopMenu::entries()) {
            QPushButton *button = entry(shell, e.value);
            if (!button || !button->isVisible())
                continue;
            // A short 60 ms settle: switching is timed up to the page being shown, not until its
            // data arrives.
            const double worst = measure([&] { QTest::mouseClick(button, Qt::LeftButton); }, 60);
            if (worst > switching) {
                switching = worst;
                slowestPage = e.label;
            }
        }
    }
    say(QStringLiteral("switching through every page twice: longest stall %1 ms (%2)")
            .arg(switching, 0, 'f', 1)
            .arg(slowestPage));

    const double admin = measureAdminPages(shell, env);
    say(QStringLiteral("administration and document pages with their rows: longest stall %1 ms").arg(admin, 0, 'f', 1));
    const double reportsStall = measureReportsAndMonitoring(shell);
    say(QStringLiteral("reports year, monitoring: ten further pages, a filter and a sort: longest stall %1 ms")
            .arg(reportsStall, 0, 'f', 1));

    // Synchronisation is timed with the dashboard on screen.
    QTest::mouseClick(entry(shell, QStringLiteral("dashboard")), Qt::LeftButton);
    // awaitTask keeps the run inside the measurement until the sync task ends.
    const double syncing = measure([&] { awaitTask(env.sync->startSync()); });
    say(QStringLiteral("synchronisation run with the workspace shown: longest stall %1 ms, status \"%2\"")
            .arg(syncing, 0, 'f', 1)
            .arg(env.sync->syncStatus()));

    // Runs after the workspace phases. measureMySampling follows because it resets the registry.
    capture.run(env);
    const SamplingStalls sampling = measureMySampling(env, server);

    const double notifications = benchNotifications(env, shell);
    say(QStringLiteral("notification screen with 500 notifications (open, search, tabs, close): longest stall %1 ms, "
                       "%2 x idle")
            .arg(notifications, 0, 'f', 1)
            .arg(notifications / std::max(1.0, idle), 0, 'f', 1));

    // A second, separately seeded server for the lab page. Failure makes the whole run exit with
    // 1.
    const double labWorst = benchLabResults(idle);
    if (labWorst < 0)
        return 1;

    // Only these nine phases make up worst_vs_idle. The admin pages, reports and monitoring, and
    // the lab bench are printed on their own lines.
    const double worst = std::max({signIn, switching, syncing, capture.openStall, capture.selectorStall, sampling.open,
                                   sampling.more, sampling.panel, notifications});
    // QString::arg fills the lowest-numbered placeholder left, so the calls below fill %1, %2, %3,
    // then %4 with idle and %5 with the ratio, then %6 to %10 in order.
    say(QStringLiteral("ui signin_stall_ms=%1 switch_stall_ms=%2 sync_stall_ms=%3 capture_open_stall_ms=%6 "
                       "capture_selector_stall_ms=%7 sampling_open_stall_ms=%8 sampling_more_stall_ms=%9 "
                       "sampling_panel_stall_ms=%10 idle_stall_ms=%4 worst_vs_idle=%5")
            .arg(qRound(signIn))
            .arg(qRound(switching))
            .arg(qRound(syncing))
            .arg(idle, 0, 'f', 1)
            .arg(worst / std::max(1.0, idle), 0, 'f', 1)
            .arg(qRound(capture.openStall))
            .arg(qRound(capture.selectorStall))
            .arg(qRound(sampling.open))
            .arg(qRound(sampling.more))
            .arg(qRound(sampling.panel)));
    return 0;
}
