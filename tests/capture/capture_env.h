/*
 * Gives the capture-form tests one ready session against the test server: small helpers make a
 * JPEG, a unique sample code, list server records as the superuser and read one local database
 * value. CaptureMasters seeds master and region records once per test program, then fills either a
 * waiting record or the capture form with them. CaptureEnv signs the account in, builds the local
 * database, sync, repositories and state holders on top of that signed-in service, registers them
 * in `sl` and shows the root window. Teardown closes the window first, waits until every state
 * holder has finished loading, then empties the registry before the members are destroyed.
 */
#pragma once

// One signed-in field officer as the capture form sees it: a backend client
// against the real test server (or a fault proxy in front of it), the field
// data, master data and region repositories, every state holder the form
// reads, all in the service registry, and the root window. Only the
// position source is a stand-in (this machine has none), and the keychain
// is kept in memory.

#include "support/await_task.h"
#include "support/fake_location.h"
#include "support/test_server.h"

#include "app/my_app.h"
#include "core/di/injection.h"
#include "core/network/db_helper.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "core/services/connection_service.h"
#include "core/services/location_service.h"
#include "core/utils/app_exception.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"
#include "data/repositories/local/fit_data_lapangan_repository_offline.h"
#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/admin_region_repository_remote.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/admin_region_provider.h"
#include "providers/auth_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/tanaman_provider.h"
#include "ui/screens/create_fit_data_lapangan_controller.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/snack_bar.h"

#include <QBuffer>
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUuid>
#include <QtTest>

#include <QCoroSignal>
#include <QCoroTimer>

#include <memory>
#include <optional>

// A small JPEG of one colour, standing in for a camera picture.
inline QByteArray smallJpeg(QColor colour = Qt::darkGreen)
{
    // A 320 by 240 picture filled with one colour, written as JPEG at quality 90 into an in-memory
    // buffer.
    QImage image(320, 240, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 90);
    return bytes;
}

// A sample code no other test run uses.
inline QString uniqueCode(const QString &prefix)
{
    // Id128 gives 32 hex digits with no braces or dashes. Only the first 8 are kept and
    // upper-cased, so prefix "S-" gives "S-" followed by eight hex characters.
    return prefix + QUuid::createUuid().toString(QUuid::Id128).left(8).toUpper();
}

// The server's records of a collection matching `filter`, as the superuser
// lists them (up to 200).
inline QJsonArray listRecords(const QString &collection, const QString &filter)
{
    TestServer &server = TestServer::shared();
    // The filter is percent-encoded so that quotes, spaces and operators survive in the query
    // string. perPage=200 caps the answer and later pages are not fetched.
    const QString path = QStringLiteral("/api/collections/%1/records?perPage=200&filter=%2")
                             .arg(collection, QString::fromUtf8(QUrl::toPercentEncoding(filter)));
    // When the response has no "items" field, toArray on the undefined value gives an empty array.
    return server.request("GET", path, {}, server.superuserToken()).json.value(QStringLiteral("items")).toArray();
}

// One value of the local database, read through a separate connection.
inline QVariant localValue(DbHelper &db, const QString &sql, const QVariantList &args = {})
{
    // awaitTask blocks until the database task completes, so the helper can be called from plain
    // synchronous test code.
    QSqlDatabase conn = awaitTask(db.database());
    QSqlQuery q(conn);
    q.prepare(sql);
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    // A failed exec and an empty result both give an invalid QVariant, so callers cannot tell the
    // two apart. Only the first column of the first row is read.
    if (!q.exec() || !q.next())
        return {};
    return q.value(0);
}

// The master and region records of the capture tests, made once per
// test program on the shared server.
struct CaptureMasters {
    QString ekosistemId, ekosistemName;
    QString tanamanId, tanamanDisplay; // display name "{nama_umum} - {status_asal}"
    QString bagianId, bagianName;
    QStringList targetIds, targetNames;

    static const CaptureMasters &get()
    {
        // A function-local static is initialised on the first call only. Later calls, even from
        // another test case, return the same ids without touching the server again.
        static CaptureMasters m = [] {
            TestServer &server = TestServer::shared();
            auto id = [](const QJsonObject &r) { return r.value(QStringLiteral("id")).toString(); };
            CaptureMasters c;
            c.ekosistemName = QStringLiteral("Sawah Irigasi");
            c.ekosistemId = id(server.createRecordAsSuperuser(QStringLiteral("fit_ekosistem"),
                                                              {{QStringLiteral("name"), c.ekosistemName}}));
            // A second ecosystem is created but its id is not kept, so the ecosystem list has more
            // than one choice.
            server.createRecordAsSuperuser(QStringLiteral("fit_ekosistem"),
                                           {{QStringLiteral("name"), QStringLiteral("Kebun")}});
            c.tanamanId = id(server.createRecordAsSuperuser(
                QStringLiteral("fit_tanaman"), {{QStringLiteral("nama_umum"), QStringLiteral("Padi")},
                                                {QStringLiteral("nama_ilmiah"), QStringLiteral("Oryza sativa")},
                                                {QStringLiteral("status_asal"), QStringLiteral("lokal")},
                                                {QStringLiteral("tahun"), QJsonArray{QStringLiteral("2026")}}}));
            // The display string is built by hand from nama_umum "Padi" and status_asal "lokal"
            // and must match what the form lists for this plant.
            c.tanamanDisplay = QStringLiteral("Padi - lokal");
            c.bagianName = QStringLiteral("Daun");
            c.bagianId = id(server.createRecordAsSuperuser(QStringLiteral("fit_bagian_sampel"),
                                                           {{QStringLiteral("name"), c.bagianName}}));
            const QStringList names{QStringLiteral("Xanthomonas oryzae"), QStringLiteral("Fusarium oxysporum"),
                                    QStringLiteral("Ralstonia solanacearum"), QStringLiteral("Bemisia tabaci")};
            const QStringList groups{QStringLiteral("Bakteri"), QStringLiteral("Cendawan"), QStringLiteral("Bakteri"),
                                     QStringLiteral("Serangga")};
            // names and groups are parallel lists, so index 1 pairs "Fusarium oxysporum" with
            // "Cendawan". targetIds and targetNames keep that same order.
            for (int i = 0; i < names.size(); ++i) {
                c.targetIds << id(server.createRecordAsSuperuser(
                    QStringLiteral("fit_opt_target"),
                    {{QStringLiteral("name"), names[i]}, {QStringLiteral("golongan"), groups[i]}}));
                c.targetNames << names[i];
            }
            // Region ids are given explicitly so the chain 32 → 3201 → 320101 → 3201011001 links
            // each record to its parent through id_provinsi, id_kabupaten and id_kecamatan.
            // Province 33 has no children here.
            server.createRecordAsSuperuser(
                QStringLiteral("mst_provinsi"),
                {{QStringLiteral("id"), QStringLiteral("32")}, {QStringLiteral("name"), QStringLiteral("JAWA BARAT")}});
            server.createRecordAsSuperuser(QStringLiteral("mst_provinsi"),
                                           {{QStringLiteral("id"), QStringLiteral("33")},
                                            {QStringLiteral("name"), QStringLiteral("JAWA TENGAH")}});
            server.createRecordAsSuperuser(QStringLiteral("mst_kabupaten"),
                                           {{QStringLiteral("id"), QStringLiteral("3201")},
                                            {QStringLiteral("id_provinsi"), QStringLiteral("32")},
                                            {QStringLiteral("name"), QStringLiteral("KABUPATEN BOGOR")}});
            server.createRecordAsSuperuser(QStringLiteral("mst_kecamatan"),
                                           {{QStringLiteral("id"), QStringLiteral("320101")},
                                            {QStringLiteral("id_kabupaten"), QStringLiteral("3201")},
                                            {QStringLiteral("name"), QStringLiteral("CIBINONG")}});
            server.createRecordAsSuperuser(QStringLiteral("mst_kelurahan"),
                                           {{QStringLiteral("id"), QStringLiteral("3201011001")},
                                            {QStringLiteral("id_kecamatan"), QStringLiteral("320101")},
                                            {QStringLiteral("name"), QStringLiteral("PAKANSARI")}});
            return c;
        }();
        return m;
    }

    // A complete record of `account` with these masters and regions, as a
    // waiting row holds it.
    FitDataLapanganFields waitingFields(const TestServer::Account &account, const QString &code) const
    {
        // Only the fields set here differ from FitDataLapanganFields' defaults. The coordinates
        // are a rounded form of the ones fillForm types.
        FitDataLapanganFields f;
        f.idUser = account.id;
        f.idUpt = account.idUpt;
        f.idRegional = account.idRegional;
        f.latitude = -6.6;
        f.longitude = 106.8;
        f.idProvinsi = QStringLiteral("32");
        f.namaProvinsi = QStringLiteral("JAWA BARAT");
        f.idKabupaten = QStringLiteral("3201");
        f.namaKabupaten = QStringLiteral("KABUPATEN BOGOR");
        f.idKecamatan = QStringLiteral("320101");
        f.namaKecamatan = QStringLiteral("CIBINONG");
        f.idKelurahan = QStringLiteral("3201011001");
        f.namaKelurahan = QStringLiteral("PAKANSARI");
        f.idEkosistem = ekosistemId;
        f.namaEkosistem = ekosistemName;
        f.idBagianSampel = bagianId;
        f.namaBagianSampel = bagianName;
        f.idTanaman = tanamanId;
        f.kodeSampelLapangan = code;
        return f;
    }

    // Everything a valid new record needs but the weather, set through the
    // capture form: position, regions, masters, `targets` (names) and the
    // code typed by hand (the automatic code when `code` is empty).
    void fillForm(CreateFitDataLapanganController *c, const QString &code, const QStringList &targets) const
    {
        // The coordinates go in as text, the way a user types them, rather than through the
        // position source.
        c->latitudeController()->setText(QStringLiteral("-6.595038"));
        c->longitudeController()->setText(QStringLiteral("106.816635"));
        c->setProvinsi(QStringLiteral("JAWA BARAT"), QStringLiteral("32"));
        c->setKabupaten(QStringLiteral("KABUPATEN BOGOR"), QStringLiteral("3201"));
        c->setKecamatan(QStringLiteral("CIBINONG"), QStringLiteral("320101"));
        c->setKelurahan(QStringLiteral("PAKANSARI"), QStringLiteral("3201011001"));
        // Ecosystem and sample part are chosen by name and the plant by its display string. Each
        // must equal an entry seeded in get().
        c->setEkosistem(ekosistemName);
        c->setTanaman(tanamanDisplay);
        c->setBagianSampel(bagianName);
        c->setOPTTargets(targets);
        // With an empty code the manual flag is left as it is, so the controller's automatic code
        // remains in use.
        if (!code.isEmpty()) {
            c->setManualKode(true);
            c->kodeSampelController()->setText(code);
        }
    }
};

// Members are destroyed in reverse declaration order. The state holders therefore go before the
// repositories and service they reference, the database before its temporary folder, and the
// secret store last.
struct CaptureEnv {
    // The service keeps a pointer to this store, which is why it is declared before `service` and
    // outlives it.
    MemorySecretStore secrets;
    // The folder is deleted when the environment is destroyed, so local rows and documents never
    // carry over from one environment to the next.
    QTemporaryDir dir;
    std::unique_ptr<PocketBaseService> service;
    std::unique_ptr<DbHelper> db;
    std::unique_ptr<SyncService> sync;
    std::unique_ptr<UserRepositoryRemote> users;
    std::unique_ptr<FitDataLapanganRepositoryRemote> repository;
    // With `offline`: the application's field data repository, which keeps
    // records captured without a connection in the local database.
    std::unique_ptr<FitDataLapanganLocalStore> store;
    std::unique_ptr<FitDataLapanganRepositoryOffline> offlineRepository;
    std::unique_ptr<EnvironmentalRepositoryRemote> environmental;
    std::unique_ptr<AdminRegionRepositoryRemote> regions;
    std::unique_ptr<MasterDataService> masterData;
    std::unique_ptr<FakeLocationService> location;
    std::unique_ptr<AuthProvider> auth;
    std::unique_ptr<EkosistemProvider> ekosistem;
    std::unique_ptr<TanamanProvider> tanaman;
    std::unique_ptr<BagianSampelProvider> bagianSampel;
    std::unique_ptr<AdminRegionProvider> adminRegion;
    std::unique_ptr<OPTTargetProvider> optTargets;
    std::unique_ptr<FitDataLapanganProvider> records;
    std::unique_ptr<MyApp> app;
    // Not owned. It points into `app` and dangles once the destructor resets `app`.
    Navigator *navigator = nullptr;

    CaptureEnv(const QString &url, const TestServer::Account &account, bool offline = false)
    {
        // The connection check resolves a host name: here, one that always resolves.
        ConnectionService::instance().setHost(QStringLiteral("localhost"));
        service = std::make_unique<PocketBaseService>();
        // initialize must finish before sign-in, and sign-in before any repository is built,
        // because every step below uses this signed-in client.
        awaitTask(service->initialize(QUrl(url), &secrets));
        awaitTask(service->client()->authWithPassword(QStringLiteral("users"), account.email, account.password,
                                                      QStringLiteral("id_upt,id_regional")));
        // A fresh database in the temporary folder, so each environment starts with no local rows.
        db = std::make_unique<DbHelper>(dir.path());
        sync = std::make_unique<SyncService>(*service, *db);
        users = std::make_unique<UserRepositoryRemote>(*service);
        repository = std::make_unique<FitDataLapanganRepositoryRemote>(*service, dir.filePath(QStringLiteral("docs")));
        environmental = std::make_unique<EnvironmentalRepositoryRemote>(*service);
        regions = std::make_unique<AdminRegionRepositoryRemote>(*service);
        masterData = std::make_unique<MasterDataService>(*service);
        location = std::make_unique<FakeLocationService>();
        auth = std::make_unique<AuthProvider>(*users);
        ekosistem = std::make_unique<EkosistemProvider>(*environmental);
        tanaman = std::make_unique<TanamanProvider>(*environmental, *masterData);
        bagianSampel = std::make_unique<BagianSampelProvider>(*environmental, *masterData);
        adminRegion = std::make_unique<AdminRegionProvider>(*regions);
        optTargets = std::make_unique<OPTTargetProvider>(*environmental, *masterData);
        // By default the provider and the registry get the remote repository. Offline mode
        // replaces it with the offline repository that wraps the remote one and the local store.
        FitDataLapanganRepository *fieldData = repository.get();
        if (offline) {
            store = std::make_unique<FitDataLapanganLocalStore>(*db, repository->photosDirectory());
            SyncService *engine = sync.get();
            // The raw pointers stay valid because `sync` and `service` are declared before `store`
            // and are therefore destroyed after it.
            store->setUploadedIdLookup([engine](const QString &idLap) { return engine->uploadedServerId(idLap); });
            PocketBaseService *backend = service.get();
            // With no signed-in user the lookup yields an empty string instead of an empty
            // optional.
            store->setAccountLookup([backend] { return backend->currentUserId().value_or(QString()); });
            offlineRepository = std::make_unique<FitDataLapanganRepositoryOffline>(*repository, *store);
            fieldData = offlineRepository.get();
            // Uploaded photos are renamed in the folder they wait in.
            sync->setPhotosDirectory(repository->photosDirectory());
        }
        records = std::make_unique<FitDataLapanganProvider>(*fieldData, *sync);
        // The record list is tied to the auth state holder, so it reacts to that holder's account
        // changes.
        records->follow(*auth);

        // Clearing first drops the registrations of any earlier environment in the same process
        // before this one's pointers are added.
        sl.reset();
        sl.registerSingleton<PocketBaseService>(service.get());
        sl.registerSingleton<SyncService>(sync.get());
        sl.registerSingleton<UserRepository>(users.get());
        // Registered under the interface type, so code that asks the registry gets the offline or
        // the remote repository to match the mode.
        sl.registerSingleton<FitDataLapanganRepository>(fieldData);
        if (store)
            sl.registerSingleton<FitDataLapanganLocalStore>(store.get());
        sl.registerSingleton<MasterDataService>(masterData.get());
        // The registry hands out this object for every position request the form makes.
        sl.registerSingleton<LocationService>(location.get());
        sl.registerSingleton<AuthProvider>(auth.get());
        sl.registerSingleton<EkosistemProvider>(ekosistem.get());
        sl.registerSingleton<TanamanProvider>(tanaman.get());
        sl.registerSingleton<BagianSampelProvider>(bagianSampel.get());
        sl.registerSingleton<AdminRegionProvider>(adminRegion.get());
        sl.registerSingleton<OPTTargetProvider>(optTargets.get());
        sl.registerSingleton<FitDataLapanganProvider>(records.get());
        // The object name lets tests find the home screen by name.
        auto *home = new QWidget;
        home->setObjectName(QStringLiteral("homeScreen"));
        app = std::make_unique<MyApp>(home);
        navigator = app->navigator();
        // A fixed size gives screenshots the same dimensions on every run.
        app->resize(1366, 768);
        app->show();
        // A window that never becomes exposed is only reported, and the test carries on.
        if (!QTest::qWaitForWindowExposed(app.get()))
            qWarning("CaptureEnv: the window was not shown");
    }

    ~CaptureEnv()
    {
        // The window goes first so the screens stop starting new work. The wait of up to 60000 ms
        // lets providers finish loads that would otherwise still be running while they are
        // destroyed. The registry is then emptied so it holds no pointers to members that are
        // about to go.
        app.reset();
        if (!QTest::qWaitFor([&] { return isIdle(); }, 60000))
            qWarning("CaptureEnv: the state holders were still busy after a minute");
        sl.reset();
    }

    bool isIdle() const
    {
        // True only when all six data state holders have stopped loading. The auth holder is not
        // checked.
        return !records->isLoading() && !adminRegion->isLoading() && !ekosistem->isLoading() && !tanaman->isLoading() &&
               !bagianSampel->isLoading() && !optTargets->isLoading();
    }

    // snackTexts and clearSnacks use existingHost instead and do nothing when it returns null.
    SnackBarHost *snackBar() const { return SnackBar::host(app.get()); }
    // The message on show and those queued, in order.
    QStringList snackTexts() const
    {
        QStringList texts;
        // Without a host the list is empty. Otherwise the message on show comes first, followed by
        // the queued ones.
        if (SnackBarHost *host = SnackBar::existingHost(app.get())) {
            if (host->isShowing())
                texts << host->currentText();
            texts << host->pendingTexts();
        }
        return texts;
    }
    void clearSnacks() const
    {
        if (SnackBarHost *host = SnackBar::existingHost(app.get()))
            host->clearAll();
    }

    QString photosDir() const { return repository->photosDirectory(); }

    static QString screenshotPath(const QString &name)
    {
        // The folder comes from a build-time macro. mkpath creates it and any parents, and
        // succeeds when it already exists.
        const QString folder = QStringLiteral(TORVELA_SCREENSHOT_DIR);
        QDir().mkpath(folder);
        return folder + QLatin1Char('/') + name;
    }
};
