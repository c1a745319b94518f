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

#include "app/app_routes.h"
#include "ui/desktop/pages/my_sampling_desktop_page.h"
#include "ui/desktop/shell/desktop_menu_route.h"
#include "ui/desktop/widgets/desktop_data_table.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/screens/create_fit_data_lapangan_screen.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/modal_overlay.h"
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
#include <QTableView>
#include <QTextStream>
#include <QtTest>

#include <cstdio>

namespace
{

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
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + QStringLiteral(" event ") +
                             QString::number(int(event->type()));
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > slowestMs) {
            slowestMs = ms;
            slowest = what;
        }
        return r;
    }

    void resetSlowest()
    {
        slowestMs = 0;
        slowest.clear();
    }

    double slowestMs = 0;
    QString slowest;

private:
    int m_depth = 0;
};

// The longest stall while `work` runs and for `settleMs` after it.
template <typename Work> double measure(Work work, int settleMs = 300)
{
    auto *timed = static_cast<TimedApplication *>(QCoreApplication::instance());
    timed->resetSlowest();
    StallMeter meter;
    meter.start();
    work();
    QTest::qWait(settleMs);
    meter.stop();
    if (timed->slowestMs > 50)
        say(QStringLiteral("    slowest event: %1, %2 ms").arg(timed->slowest).arg(timed->slowestMs, 0, 'f', 1));
    return meter.worstMs();
}

QPushButton *entry(QWidget *shell, const QString &value)
{
    return shell->findChild<QPushButton *>(QStringLiteral("sidebar_") + value);
}

// Opening the capture form (with its master data loads from the server)
// and its target pest selector with a search typed, in a second window of
// the same size whose root offers the master data state holders the
// workspace above does not register.
struct CaptureStalls {
    double open = 0;
    double selector = 0;
};

CaptureStalls measureCapture(DesktopEnv &env)
{
    PocketBaseService &service = *env.service;
    FitDataLapanganRepositoryRemote repository(service);
    EnvironmentalRepositoryRemote environmental(service);
    AdminRegionRepositoryRemote regions(service);
    MasterDataService masterData(service);
    EkosistemProvider ekosistem(environmental);
    TanamanProvider tanaman(environmental, masterData);
    BagianSampelProvider bagianSampel(environmental, masterData);
    AdminRegionProvider adminRegion(regions);
    OPTTargetProvider optTargets(environmental, masterData);
    FitDataLapanganProvider records(repository, *env.sync);
    sl.registerSingleton<FitDataLapanganRepository>(&repository);
    sl.registerSingleton<MasterDataService>(&masterData);
    sl.registerSingleton<EkosistemProvider>(&ekosistem);
    sl.registerSingleton<TanamanProvider>(&tanaman);
    sl.registerSingleton<BagianSampelProvider>(&bagianSampel);
    sl.registerSingleton<AdminRegionProvider>(&adminRegion);
    sl.registerSingleton<OPTTargetProvider>(&optTargets);
    sl.registerSingleton<FitDataLapanganProvider>(&records);

    CaptureStalls result;
    {
        MyApp window(new QWidget);
        window.resize(1366, 768);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
        CreateFitDataLapanganScreen *screen = nullptr;
        result.open = measure([&] {
            screen = new CreateFitDataLapanganScreen;
            window.navigator()->push(screen);
            QTest::qWaitFor([&] { return screen->controller()->hasStarted(); }, 30000);
            QTest::qWaitFor([&] { return !records.isLoading(); }, 30000);
        });
        say(QStringLiteral("opening the capture form with its master data: longest stall %1 ms (%2 target pests)")
                .arg(result.open, 0, 'f', 1)
                .arg(optTargets.optTargets().size()));
        result.selector = measure([&] {
            QTest::mouseClick(screen->environmentalCard()->targetBox(), Qt::LeftButton);
            auto *sheet = qobject_cast<OPTKTargetSelectorBottomSheet *>(ModalOverlay::topmost(&window));
            if (!sheet)
                return;
            QTest::qWait(300);
            QTest::keyClicks(sheet->searchField(), QStringLiteral("a"), Qt::NoModifier, 30);
            QTest::keyClick(sheet->searchField(), Qt::Key_Backspace);
            QTest::keyClick(sheet->searchField(), Qt::Key_Escape);
        });
        say(QStringLiteral("opening the target pest selector, searching, closing: longest stall %1 ms")
                .arg(result.selector, 0, 'f', 1));
        QTest::qWait(300);
    }
    QTest::qWaitFor([&] { return !records.isLoading() && !optTargets.isLoading() && !adminRegion.isLoading(); }, 30000);
    return result;
}

// "My Sampling" with 60 field records of one officer: opening the page (its
// synchronisation run and first page), loading the next page, and opening
// the detail panel of a row, in a second window of the same size. The
// registry is rebuilt for the page's state holders; it is the last
// measurement, so nothing after it uses the workspace's registry.
struct SamplingStalls {
    double open = 0;
    double more = 0;
    double panel = 0;
};

SamplingStalls measureMySampling(DesktopEnv &env, TestServer &server)
{
    const TestServer::Account officer = server.createAccount(QStringLiteral("UPT"));
    auto idOf = [&](const QString &collection, const QJsonObject &body) {
        return server.createRecordAsSuperuser(collection, body).value(QStringLiteral("id")).toString();
    };
    const QString ekosistem = idOf(QStringLiteral("fit_ekosistem"), {{"name", "Sawah"}});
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
    sl.reset();
    sl.registerSingleton<PocketBaseService>(&service);
    sl.registerSingleton<SyncService>(env.sync.get());
    sl.registerSingleton<DatabaseService>(env.store.get());
    sl.registerSingleton<FitDataLapanganRepository>(&repository);
    sl.registerSingleton<EkosistemProvider>(&ekosistemProvider);
    sl.registerSingleton<TanamanProvider>(&tanamanProvider);
    sl.registerSingleton<BagianSampelProvider>(&bagianProvider);
    sl.registerSingleton<FitDataLapanganProvider>(&records);
    records.setFilters(officer.idRegional, std::nullopt, 2026);

    SamplingStalls result;
    {
        MyApp window(new QWidget);
        window.resize(1366, 768);
        window.show();
        QTest::qWaitForWindowExposed(&window);
        QTest::qWait(200);
        MySamplingDesktopPage *page = nullptr;
        result.open = measure([&] {
            page = new MySamplingDesktopPage(window.navigator());
            window.navigator()->push(page);
            QTest::qWaitFor(
                [&] { return page->tableModel()->rowCount() > 0 && !records.isLoading() && !env.sync->isSyncing(); },
                120000);
        });
        result.more = measure([&] {
            if (auto *more = page->findChild<QPushButton *>(QStringLiteral("loadMore")))
                QTest::mouseClick(more, Qt::LeftButton);
            QTest::qWaitFor([&] { return page->tableModel()->rowCount() > FitDataLapanganProvider::PageSize; }, 30000);
        });
        result.panel = measure([&] {
            QTableView *view = page->table()->view();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                              view->visualRect(view->model()->index(0, 0)).center());
            QTest::qWaitFor(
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
    QTest::qWaitFor([&] { return !records.isLoading() && !records.isLoadingMore() && !env.sync->isSyncing(); }, 60000);
    records.dispose();
    return result;
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));

    TestServer server(TestServer::Options{{QStringLiteral("--no-regions")}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_ui: %s\n", qPrintable(error));
        return 1;
    }
    const TestServer::Account pusat = server.createAccount(QStringLiteral("Pusat"));

    DesktopEnv env(server.url(), std::nullopt);
    auto *login = new LoginScreen;
    env.app->navigator()->reset(login);
    env.app->resize(1366, 768);
    env.app->show();
    if (!QTest::qWaitForWindowExposed(env.app.get())) {
        std::fputs("bench_ui: the window was not shown\n", stderr);
        return 1;
    }

    const double idle = measure([] { QTest::qWait(1000); }, 0);
    say(QStringLiteral("idle window: longest stall %1 ms").arg(idle, 0, 'f', 1));

    DesktopShell *shell = nullptr;
    const double signIn = measure([&] {
        login->findChild<LabeledTextField *>(QStringLiteral("emailField"))->lineEdit()->setText(pusat.email);
        login->findChild<LabeledTextField *>(QStringLiteral("passwordField"))->lineEdit()->setText(pusat.password);
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
        QTest::qWaitFor([&] { return (shell = qobject_cast<DesktopShell *>(env.app->navigator()->top())); }, 30000);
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
    for (int round = 0; round < 2; ++round) {
        for (const DesktopMenuEntry &e : DesktopMenu::entries()) {
            QPushButton *button = entry(shell, e.value);
            if (!button || !button->isVisible())
                continue;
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

    QTest::mouseClick(entry(shell, QStringLiteral("dashboard")), Qt::LeftButton);
    const double syncing = measure([&] { awaitTask(env.sync->startSync()); });
    say(QStringLiteral("synchronisation run with the workspace shown: longest stall %1 ms, status \"%2\"")
            .arg(syncing, 0, 'f', 1)
            .arg(env.sync->syncStatus()));

    const CaptureStalls capture = measureCapture(env);
    const SamplingStalls sampling = measureMySampling(env, server);

    const double worst = std::max(
        {signIn, switching, syncing, capture.open, capture.selector, sampling.open, sampling.more, sampling.panel});
    say(QStringLiteral("ui signin_stall_ms=%1 switch_stall_ms=%2 sync_stall_ms=%3 capture_open_stall_ms=%6 "
                       "capture_selector_stall_ms=%7 sampling_open_stall_ms=%8 sampling_more_stall_ms=%9 "
                       "sampling_panel_stall_ms=%10 idle_stall_ms=%4 worst_vs_idle=%5")
            .arg(qRound(signIn))
            .arg(qRound(switching))
            .arg(qRound(syncing))
            .arg(idle, 0, 'f', 1)
            .arg(worst / std::max(1.0, idle), 0, 'f', 1)
            .arg(qRound(capture.open))
            .arg(qRound(capture.selector))
            .arg(qRound(sampling.open))
            .arg(qRound(sampling.more))
            .arg(qRound(sampling.panel)));
    return 0;
}
