#include "core/di/injection.h"

#include "core/network/db_helper.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_service.h"
#include "core/services/connection_service.h"
#include "core/services/location_service.h"
#include "core/services/pending_upload_sync.h"
#include "core/services/vandra_notification_service.h"
#include "core/utils/app_log.h"
#include "data/database_service.h"
#include "data/repositories/local/admin_region_repository_offline.h"
#include "data/repositories/local/environmental_repository_offline.h"
#include "data/repositories/local/fit_data_lapangan_local_store.h"
#include "data/repositories/local/fit_data_lapangan_repository_offline.h"
#include "data/repositories/master_data_service.h"
#include "data/repositories/remote/admin_region_repository_remote.h"
#include "data/repositories/remote/environmental_repository_remote.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "features/fit/services/fit_arahan_service.h"
#include "features/fit/services/fit_laporan_pemantauan_service.h"
#include "features/fit/services/fit_metoda_service.h"
#include "features/fit/services/fit_rumusan_service.h"
#include "providers/admin_region_provider.h"
#include "providers/auth_provider.h"
#include "providers/bagian_sampel_provider.h"
#include "providers/ekosistem_provider.h"
#include "providers/fit_data_lapangan_provider.h"
#include "providers/notification_provider.h"
#include "providers/opt_target_provider.h"
#include "providers/registry_notification_host.h"
#include "providers/tanaman_provider.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"

#include <algorithm>

ServiceRegistry sl;

ServiceRegistry::~ServiceRegistry()
{
    reset();
}

void ServiceRegistry::add(const std::type_info &type, const QString &name, Entry entry)
{
    const std::type_index key(type);
    if (m_entries.count(key))
        throw AppException(QStringLiteral("ServiceRegistry: %1 is already registered").arg(name));
    entry.name = name;
    if (entry.object)
        m_creationOrder.push_back(entry.object);
    m_entries.emplace(key, std::move(entry));
    m_registrationOrder.push_back(key);
}

void *ServiceRegistry::resolve(const std::type_info &type, const QString &name)
{
    const auto it = m_entries.find(std::type_index(type));
    if (it == m_entries.end())
        throw AppException(QStringLiteral("ServiceRegistry: %1 is not registered").arg(name));
    Entry &entry = it->second;
    if (!entry.object) {
        // The factory may look up other entries; the map does not move
        // existing elements on insertion, but take a copy of the factory so
        // the entry can be found again safely afterwards.
        auto factory = entry.factory;
        std::shared_ptr<void> made = factory();
        auto again = m_entries.find(std::type_index(type));
        if (again == m_entries.end())
            throw AppException(QStringLiteral("ServiceRegistry: %1 was dropped while being built").arg(name));
        if (!again->second.object) {
            again->second.object = made;
            m_creationOrder.push_back(std::move(made));
        }
        return again->second.object.get();
    }
    return entry.object.get();
}

void ServiceRegistry::reset()
{
    m_entries.clear();
    m_registrationOrder.clear();
    // Objects built later may use earlier ones: destroy newest first.
    while (!m_creationOrder.empty())
        m_creationOrder.pop_back();
}

QCoro::Task<void> setupDependencyInjection()
{
    // The registration order is fixed; objects built here may look up any
    // entry registered before them. The state holders at the end are built at
    // once, so the lazy services and repositories they take are created during
    // registration; only VandraNotificationService stays unbuilt until main()
    // asks for it.
    PocketBaseService &pocketBase = PocketBaseService::instance();
    co_await pocketBase.initialize();
    sl.registerSingleton<PocketBaseService>(&pocketBase);

    sl.registerLazySingleton<SyncService>([] {
        auto sync = std::make_unique<SyncService>(sl.get<PocketBaseService>(), DbHelper::instance());
        sync->setNotifierLookup([]() -> SyncNotifier * { return sl.tryGet<VandraNotificationService>(); });
        return sync;
    });
    sl.registerLazySingleton<VandraNotificationService>([] { return std::make_unique<VandraNotificationService>(); });
    sl.registerLazySingleton<NotificationHost>([] { return std::make_unique<RegistryNotificationHost>(); });
    sl.registerLazySingleton<MasterDataService>(
        [] { return std::make_unique<MasterDataService>(sl.get<PocketBaseService>()); });
    sl.registerSingleton<DatabaseService>(&DatabaseService::instance());
    // The platform's position source, unless one was registered before
    // start-up (a stand-in on a machine without one).
    if (!sl.isRegistered<LocationService>())
        sl.registerSingleton<LocationService>(&QtLocationService::instance());

    sl.registerLazySingleton<UserRepository>(
        [] { return std::make_unique<UserRepositoryRemote>(sl.get<PocketBaseService>()); });
    // Records captured without a connection wait in the local database;
    // the field data repository reads and changes them until they are
    // uploaded.
    sl.registerLazySingleton<FitDataLapanganLocalStore>([] {
        SyncService &sync = sl.get<SyncService>();
        auto store = std::make_unique<FitDataLapanganLocalStore>(DbHelper::instance(), sync.photosDirectory());
        store->setUploadedIdLookup([&sync](const QString &idLap) { return sync.uploadedServerId(idLap); });
        store->setAccountLookup([] { return sl.get<PocketBaseService>().currentUserId().value_or(QString()); });
        return store;
    });
    sl.registerLazySingleton<FitDataLapanganRepository>([] {
        return std::make_unique<FitDataLapanganRepositoryOffline>(
            std::make_unique<FitDataLapanganRepositoryRemote>(sl.get<PocketBaseService>()),
            sl.get<FitDataLapanganLocalStore>());
    });
    // The master lists come from the server, or from the local copy while
    // it gives no answer: a start without a connection can still capture.
    sl.registerLazySingleton<EnvironmentalRepository>([] {
        return std::make_unique<EnvironmentalRepositoryOffline>(
            std::make_unique<EnvironmentalRepositoryRemote>(sl.get<PocketBaseService>()), DbHelper::instance());
    });
    sl.registerLazySingleton<AdminRegionRepository>([] {
        return std::make_unique<AdminRegionRepositoryOffline>(
            std::make_unique<AdminRegionRepositoryRemote>(sl.get<PocketBaseService>()), DbHelper::instance());
    });
    // One shared service per kind of surveillance document.
    sl.registerLazySingleton<FitArahanService>(
        [] { return std::make_unique<FitArahanService>(sl.get<PocketBaseService>().client()); });
    sl.registerLazySingleton<FitRumusanService>(
        [] { return std::make_unique<FitRumusanService>(sl.get<PocketBaseService>().client()); });
    sl.registerLazySingleton<FitMetodaService>(
        [] { return std::make_unique<FitMetodaService>(sl.get<PocketBaseService>().client()); });
    sl.registerLazySingleton<FitLaporanPemantauanService>(
        [] { return std::make_unique<FitLaporanPemantauanService>(sl.get<PocketBaseService>().client()); });

    sl.registerSingleton<AuthProvider>(std::make_unique<AuthProvider>(sl.get<UserRepository>()));
    sl.registerSingleton<UserProvider>(std::make_unique<UserProvider>(sl.get<UserRepository>(), sl.get<SyncService>()));
    sl.registerSingleton<EkosistemProvider>(std::make_unique<EkosistemProvider>(sl.get<EnvironmentalRepository>()));
    sl.registerSingleton<BagianSampelProvider>(
        std::make_unique<BagianSampelProvider>(sl.get<EnvironmentalRepository>(), sl.get<MasterDataService>()));
    sl.registerSingleton<TanamanProvider>(
        std::make_unique<TanamanProvider>(sl.get<EnvironmentalRepository>(), sl.get<MasterDataService>()));
    sl.registerSingleton<AdminRegionProvider>(std::make_unique<AdminRegionProvider>(sl.get<AdminRegionRepository>()));
    sl.registerSingleton<OPTTargetProvider>(
        std::make_unique<OPTTargetProvider>(sl.get<EnvironmentalRepository>(), sl.get<MasterDataService>()));
    sl.registerSingleton<UjiLabProvider>(
        std::make_unique<UjiLabProvider>(sl.get<PocketBaseService>(), sl.get<SyncService>()));
    sl.registerSingleton<FitDataLapanganProvider>(
        std::make_unique<FitDataLapanganProvider>(sl.get<FitDataLapanganRepository>(), sl.get<SyncService>()));
    // Waiting records are listed for the account that captured them.
    sl.get<FitDataLapanganProvider>().follow(sl.get<AuthProvider>());
    sl.registerSingleton<NotificationProvider>(std::make_unique<NotificationProvider>(sl.get<DatabaseService>()));
    // Each account that signs in on this computer sees only its own.
    sl.get<NotificationProvider>().follow(sl.get<AuthProvider>());

    // Once the server answers again after a save found it out of reach, the
    // waiting records go up by themselves.
    ConnectionService::instance().setServerProbe([]() -> QCoro::Task<bool> {
        const QByteArray method("GET");
        const QString path = QStringLiteral("/api/health");
        bool answered = true;
        try {
            co_await sl.get<PocketBaseService>().client()->send(method, path);
        } catch (const PocketBaseException &e) {
            answered = !e.isNetworkError();
        }
        co_return answered;
    });
    sl.registerSingleton<PendingUploadSync>(std::make_unique<PendingUploadSync>(
        ConnectionService::instance(), sl.get<SyncService>(), DbHelper::instance()));
}
