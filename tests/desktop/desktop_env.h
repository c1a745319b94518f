/*
 * Builds a full desktop application in one constructor, in dependency order. The backend client is
 * initialized (and signed in when an account is given) first, then the offline database, then the
 * services and state holders that take references to earlier members. After that the service
 * registry is cleared and filled with raw pointers to these members, which the struct keeps
 * owning, and the root window is created last. Tear-down runs in a fixed order: the window goes
 * first, then the destructor waits until every polled holder is idle, then the registry is
 * cleared. Only after that are the members destroyed, in reverse declaration order.
 */
#pragma once

// One signed-in (or signed-out) application as the desktop workspace sees
// it: a backend client against the real test server, an offline database in
// a temporary folder, the synchronisation engine and the state holders the
// workspace reads, all registered in the service registry, and the root
// window. Nothing here is a stand-in: only the keychain is kept in memory.

#include "support/await_task.h"
#include "support/notification_host.h"

#include "app/my_app.h"
#include "core/di/injection.h"
#include "core/network/db_helper.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "data/database_service.h"
#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "features/fit/services/fit_arahan_service.h"
#include "features/fit/services/fit_laporan_pemantauan_service.h"
#include "features/fit/services/fit_metoda_service.h"
#include "features/fit/services/fit_rumusan_service.h"
#include "providers/auth_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/notification_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"
#include "support/test_server.h"
#include "ui/desktop/shell/desktop_shell.h"
#include "ui/widgets/common/navigator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

// Members are destroyed in reverse declaration order. That keeps secrets alive longer than
// service, which was given its address, and dir longer than db, whose file lives in that folder.
struct DesktopEnv {
    MemorySecretStore secrets;
    std::unique_ptr<PocketBaseService> service;
    // Used for the database only when no dbDirectory is given, but always holds the photos folder
    // of the sync engine.
    QTemporaryDir dir;
    std::unique_ptr<DbHelper> db;
    std::unique_ptr<DatabaseService> store;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<UserRepositoryRemote> repository;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<UserProvider> users;
    std::unique_ptr<UjiLabProvider> ujiLab;
    std::unique_ptr<NotificationProvider> notifications;
    // Master data and documents (the administration pages).
    std::unique_ptr<EnvironmentalRepositoryRemote> environmental;
    std::unique_ptr<MasterDataService> masterData;
    std::unique_ptr<TanamanProvider> tanaman;
    std::unique_ptr<BagianSampelProvider> bagianSampel;
    std::unique_ptr<OPTTargetProvider> optTargets;
    std::unique_ptr<FitArahanService> arahan;
    std::unique_ptr<FitRumusanService> rumusan;
    std::unique_ptr<FitMetodaService> metoda;
    std::unique_ptr<FitLaporanPemantauanService> laporan;
    std::unique_ptr<MyApp> app;

    // `dbDirectory` replaces the temporary folder of the offline database.
    DesktopEnv(const QString &url, const std::optional<TestServer::Account> &account, const QString &dbDirectory = {})
    {
        service = std::make_unique<PocketBaseService>();
        // awaitTask blocks until the client is ready. Without an account, the client stays signed
        // out.
        awaitTask(service->initialize(QUrl(url), &secrets));
        if (account)
            awaitTask(service->client()->authWithPassword(QStringLiteral("users"), account->email, account->password,
                                                          QStringLiteral("id_upt,id_regional")));
        // An empty dbDirectory selects the temporary folder. Passing a folder lets several
        // environments in turn share one database file.
        db = std::make_unique<DbHelper>(dbDirectory.isEmpty() ? dir.path() : dbDirectory);
        store = std::make_unique<DatabaseService>(*db);
        // The sync engine and the database service share this one DbHelper, so they see the same
        // file and the same open.
        sync = std::make_unique<SyncService>(*service, *db);
        sync->setPhotosDirectory(dir.filePath(QStringLiteral("photos")));
        repository = std::make_unique<UserRepositoryRemote>(*service);
        auth = std::make_unique<AuthProvider>(*repository);
        users = std::make_unique<UserProvider>(*repository, *sync);
        ujiLab = std::make_unique<UjiLabProvider>(*service, *sync);
        notifications = std::make_unique<NotificationProvider>(*store);
        notifications->follow(*auth);
        environmental = std::make_unique<EnvironmentalRepositoryRemote>(*service);
        masterData = std::make_unique<MasterDataService>(*service);
        tanaman = std::make_unique<TanamanProvider>(*environmental, *masterData);
        bagianSampel = std::make_unique<BagianSampelProvider>(*environmental, *masterData);
        optTargets = std::make_unique<OPTTargetProvider>(*environmental, *masterData);
        arahan = std::make_unique<FitArahanService>(service->client());
        rumusan = std::make_unique<FitRumusanService>(service->client());
        metoda = std::make_unique<FitMetodaService>(service->client());
        laporan = std::make_unique<FitLaporanPemantauanService>(service->client());

        // Clears whatever an earlier environment registered, so later lookups find only this
        // environment's objects.
        sl.reset();
        sl.registerSingleton<PocketBaseService>(service.get());
        sl.registerSingleton<SyncService>(sync.get());
        sl.registerSingleton<UserRepository>(repository.get());
        sl.registerSingleton<AuthProvider>(auth.get());
        sl.registerSingleton<UserProvider>(users.get());
        sl.registerSingleton<UjiLabProvider>(ujiLab.get());
        sl.registerSingleton<NotificationProvider>(notifications.get());
        registerNotificationHost();
        sl.registerSingleton<TanamanProvider>(tanaman.get());
        sl.registerSingleton<BagianSampelProvider>(bagianSampel.get());
        sl.registerSingleton<OPTTargetProvider>(optTargets.get());
        sl.registerSingleton<FitArahanService>(arahan.get());
        sl.registerSingleton<FitRumusanService>(rumusan.get());
        sl.registerSingleton<FitMetodaService>(metoda.get());
        sl.registerSingleton<FitLaporanPemantauanService>(laporan.get());
        // Created after every registration, so anything it looks up in the registry is already
        // there.
        app = std::make_unique<MyApp>(new QWidget);
    }

    ~DesktopEnv()
    {
        // The window and its pages go first, while the services they point to still exist.
        app.reset();
        // Loads started without waiting (the shell's first loads, reloads
        // after a run) must end before the holders they run in go away.
        if (!QTest::qWaitFor([&] { return isIdle(); }, 120000))
            qWarning("DesktopEnv: the state holders were still busy after two minutes");
        // The registry is cleared only after the wait, before the members it points to are
        // destroyed.
        sl.reset();
    }

    bool isIdle() const
    {
        // True only when the sync engine and each listed holder have stopped loading. The fit
        // services, the master data service and the environmental repository are not polled.
        return !sync->isSyncing() && !auth->isLoading() && !users->isLoading() && !ujiLab->isLoading() &&
               !notifications->isLoading() && !tanaman->isLoading() && !bagianSampel->isLoading() &&
               !optTargets->isLoading();
    }

    // The workspace as the only screen of the window, shown at 1366 x 768.
    DesktopShell *openShell()
    {
        // The navigator is reset to the shell, so the shell is the window's only screen.
        auto *shell = new DesktopShell;
        app->navigator()->reset(shell);
        app->resize(1366, 768);
        app->show();
        // Returns nullptr when the window is never exposed within QtTest's default wait, so
        // callers must check the result before using the shell.
        if (!QTest::qWaitForWindowExposed(app.get()))
            return nullptr;
        return shell;
    }

    // Waits until the figures the shell asks for at start have arrived.
    bool waitForDashboardData(int timeoutMs = 30000)
    {
        // qWaitFor keeps the event loop running until the lab counts and the user list have
        // loaded. It returns false if timeoutMs passes first.
        return QTest::qWaitFor([&] { return !ujiLab->isLoadingCounts() && !users->isLoading(); }, timeoutMs);
    }

    static QString screenshotPath(const QString &name)
    {
        // The folder comes from a compile-time definition. mkpath creates it when it is missing
        // and does nothing when it exists.
        const QString folder = QStringLiteral(TORVELA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }
};
