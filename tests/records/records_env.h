/*
 * Sets up a whole signed-in application for one test and tears it down again. The constructor
 * signs the backend client in before anything else is built. It then creates the local database,
 * sync engine, repositories and providers in dependency order, registers them in the global
 * locator sl and creates the root window. Tests reach the pieces through the public members. The
 * destructor closes the window, waits until every loader is idle, disposes the records provider
 * and clears sl, so the registry never points at freed objects.
 */
#pragma once

// One signed-in application as the field record screens see it: a backend
// client against the real test server, an offline database and photo folder
// in a temporary directory, the synchronisation engine, the repositories
// and the state holders those screens read, all registered in the service
// registry, and the root window. Only the keychain is kept in memory.

#include "support/await_task.h"

#include "app/my_app.h"
#include "core/di/injection.h"
#include "core/network/db_helper.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "data/database_service.h"
#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "support/test_server.h"
#include "ui/widgets/common/navigator.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Members are destroyed in reverse order of declaration. So db goes before the dir holding its
// files, and service goes before the secrets it was given.
struct RecordsEnv {
    // Passed to the service by address during initialize, so it has to outlive service; declaring
    // it first ensures that.
    MemorySecretStore secrets;
    std::unique_ptr<PocketBaseService> service;
    // Holds the offline database, the photos folder and the repository's files. It is removed with
    // its contents when the environment ends, so every environment starts with empty local data.
    QTemporaryDir dir;
    std::unique_ptr<DbHelper> db;
    std::unique_ptr<DatabaseService> store;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<FitDataLapanganRepositoryRemote> repository;
    std::unique_ptr<EnvironmentalRepositoryRemote> environment;
    std::unique_ptr<MasterDataService> masters;
    std::unique_ptr<EkosistemProvider> ekosistem;
    std::unique_ptr<TanamanProvider> tanaman;
    std::unique_ptr<BagianSampelProvider> bagianSampel;
    std::unique_ptr<OPTTargetProvider> optTargets;
    std::unique_ptr<FitDataLapanganProvider> records;
    std::unique_ptr<MyApp> app;

    // Each awaitTask blocks until its step ends, so sign-in completes before any object that uses
    // the client is created. The account must exist on the server behind url.
    RecordsEnv(const QString &url, const TestServer::Account &account)
    {
        service = std::make_unique<PocketBaseService>();
        awaitTask(service->initialize(QUrl(url), &secrets));
        awaitTask(service->client()->authWithPassword(QStringLiteral("users"), account.email, account.password,
                                                      QStringLiteral("id_upt,id_regional")));
        // The database, the repository and the photo folder all live under dir; the providers are
        // built on top of the repositories and the master data service.
        db = std::make_unique<DbHelper>(dir.path());
        store = std::make_unique<DatabaseService>(*db);
        sync = std::make_unique<SyncService>(*service, *db);
        sync->setPhotosDirectory(photosDirectory());
        repository = std::make_unique<FitDataLapanganRepositoryRemote>(*service, dir.path());
        environment = std::make_unique<EnvironmentalRepositoryRemote>(*service);
        masters = std::make_unique<MasterDataService>(*service);
        ekosistem = std::make_unique<EkosistemProvider>(*environment);
        tanaman = std::make_unique<TanamanProvider>(*environment, *masters);
        bagianSampel = std::make_unique<BagianSampelProvider>(*environment, *masters);
        optTargets = std::make_unique<OPTTargetProvider>(*environment, *masters);
        records = std::make_unique<FitDataLapanganProvider>(*repository, *sync);

        // sl is cleared first, so nothing registered by an earlier environment lingers. The
        // repository is registered under its base type FitDataLapanganRepository, which is the
        // type code asking for it uses.
        sl.reset();
        sl.registerSingleton<PocketBaseService>(service.get());
        sl.registerSingleton<SyncService>(sync.get());
        sl.registerSingleton<DatabaseService>(store.get());
        sl.registerSingleton<FitDataLapanganRepository>(static_cast<FitDataLapanganRepository *>(repository.get()));
        sl.registerSingleton<EkosistemProvider>(ekosistem.get());
        sl.registerSingleton<TanamanProvider>(tanaman.get());
        sl.registerSingleton<BagianSampelProvider>(bagianSampel.get());
        sl.registerSingleton<OPTTargetProvider>(optTargets.get());
        sl.registerSingleton<FitDataLapanganProvider>(records.get());
        // Sized to 1366 x 768, so screens and screenshots are laid out at the same desktop size in
        // every test.
        app = std::make_unique<MyApp>(new QWidget);
        app->resize(1366, 768);
    }

    // Teardown order matters: the window first, then the wait for idle loaders, and only then
    // dispose and clearing sl. The unique_ptr members are freed after this body, in reverse
    // declaration order.
    ~RecordsEnv()
    {
        app.reset();
        // Loads started without waiting must end before their holders go.
        if (!QTest::qWaitFor([&] { return isIdle(); }, 120000))
            qWarning("RecordsEnv: still busy after two minutes");
        records->dispose();
        sl.reset();
    }

    // True only when no sync is running, the records provider is neither loading nor loading more,
    // and none of the four master-data providers is loading.
    bool isIdle() const
    {
        return !sync->isSyncing() && !records->isLoading() && !records->isLoadingMore() && !ekosistem->isLoading() &&
               !tanaman->isLoading() && !bagianSampel->isLoading() && !optTargets->isLoading();
    }

    // A path under dir that is handed to sync in the constructor; this method does not create the
    // folder.
    QString photosDirectory() const { return dir.filePath(QStringLiteral("photos")); }

    // `screen` as the top of the root navigator in a shown 1366 x 768 window.
    bool show(QWidget *screen)
    {
        // Returns false if the window was not exposed in time, which is why callers wrap show in
        // QVERIFY.
        app->navigator()->push(screen);
        app->show();
        return QTest::qWaitForWindowExposed(app.get());
    }

    // Screenshots go to the folder fixed at build time, which is created on first use. name is
    // appended as given, so callers add any extension themselves; pdf_page1 relies on pdftoppm
    // adding .png.
    static QString screenshotPath(const QString &name)
    {
        const QString folder = QStringLiteral(TORVELA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }
};
