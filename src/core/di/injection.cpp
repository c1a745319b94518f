#include "core/di/injection.h"

#include "core/network/pocketbase_service.h"
#include "core/utils/app_log.h"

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
    // Objects built later may use earlier ones: destroy newest first.
    while (!m_creationOrder.empty())
        m_creationOrder.pop_back();
}

QCoro::Task<void> setupDependencyInjection()
{
    // The registration order is fixed; objects built here may look up any
    // entry registered before them. Rows, in order:
    //   PocketBaseService (singleton), SyncService (lazy), VandraNotificationService (lazy),
    //   MasterDataService (lazy), DatabaseService (singleton), UserRepository (lazy),
    //   FitDataLapanganRepository (lazy), EnvironmentalRepository (lazy),
    //   AdminRegionRepository (lazy), then the state holders as singletons: AuthProvider,
    //   UserProvider, EkosistemProvider, BagianSampelProvider, TanamanProvider,
    //   AdminRegionProvider, OPTTargetProvider, UjiLabProvider, FitDataLapanganProvider,
    //   NotificationProvider.
    // Each row is added below, in that order, together with its class.

    PocketBaseService &pocketBase = PocketBaseService::instance();
    co_await pocketBase.initialize();
    sl.registerSingleton<PocketBaseService>(&pocketBase);
}
