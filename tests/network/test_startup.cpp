// The service registry, start-up registration, the push-messaging default
// and the connectivity check.
#include "support/await_task.h"

#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_service.h"
#include "core/services/connection_service.h"
#include "core/services/location_service.h"
#include "core/services/notification_host.h"
#include "core/services/pending_upload_sync.h"
#include "core/services/push_messaging.h"
#include "core/services/vandra_notification_service.h"
#include "data/database_service.h"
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
#include "providers/tanaman_provider.h"
#include "providers/uji_lab_provider.h"
#include "providers/user_provider.h"

#include <QSignalSpy>
#include <QtTest>

namespace
{

// Log shared by the helper types below: each constructor and destructor appends an event here.
// init() clears it before each test function, so a test sees only its own events.
QStringList g_events;

// The abstract type that the registry is keyed by, so the registered type differs from the
// concrete type that gets built.
struct Repository {
    virtual ~Repository() = default;
    virtual QString name() const = 0;
};

// Writes "built <tag>" on construction and "destroyed <tag>" on destruction. Tests read these
// events to check build counts, ownership and destruction order.
struct RemoteRepository : Repository {
    explicit RemoteRepository(QString tag) : tag(std::move(tag)) { g_events << QStringLiteral("built ") + this->tag; }
    ~RemoteRepository() override { g_events << QStringLiteral("destroyed ") + tag; }
    QString name() const override { return tag; }
    QString tag;
};

// Keeps only a reference to a repository it does not own, so that repository must outlive the
// holder.
struct Holder {
    explicit Holder(Repository &repo) : repo(repo) { g_events << QStringLiteral("built holder"); }
    ~Holder() { g_events << QStringLiteral("destroyed holder"); }
    Repository &repo;
};

// An empty type that no test registers, used to exercise lookups of unknown types.
struct Unregistered {
};

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { g_events.clear(); }

    // Registration stores only the factory. The test expects no build until the first get, then
    // one shared object: builds is 0 after registering and 1 after two get calls, and both
    // references have one address.
    void lazyEntriesAreBuiltOnceAtFirstLookup()
    {
        ServiceRegistry registry;
        int builds = 0;
        registry.registerLazySingleton<Repository>([&builds] {
            ++builds;
            return std::make_unique<RemoteRepository>(QStringLiteral("remote"));
        });
        QCOMPARE(builds, 0);
        QVERIFY(registry.isRegistered<Repository>());
        QVERIFY(!registry.isBuilt<Repository>());

        Repository &first = registry.get<Repository>();
        Repository &again = registry.get<Repository>();
        QCOMPARE(builds, 1);
        QCOMPARE(&first, &again);
        QCOMPARE(first.name(), QStringLiteral("remote"));
        QVERIFY(registry.isBuilt<Repository>());
    }

    // A singleton given by raw pointer is stored as given. get returns that same address, and
    // reset must not delete it, because the object lives on this function's stack and would
    // otherwise be destroyed twice.
    void singletonsAreStoredUnchanged()
    {
        ServiceRegistry registry;
        RemoteRepository outside(QStringLiteral("outside"));
        registry.registerSingleton<Repository>(&outside);
        QCOMPARE(&registry.get<Repository>(), static_cast<Repository *>(&outside));
        registry.reset(); // not owned: must survive
        // The object is still alive here, so "destroyed outside" would only appear if reset had
        // deleted it.
        QVERIFY(!g_events.contains(QStringLiteral("destroyed outside")));
    }

    // The test expects get on an unknown type to throw AppException with "not registered" in its
    // message, while tryGet returns nullptr instead of throwing.
    void unknownTypesAreProgrammingErrors()
    {
        ServiceRegistry registry;
        try {
            registry.get<Unregistered>();
            QFAIL("an unregistered type was found");
        } catch (const AppException &e) {
            QVERIFY(e.message().contains(QStringLiteral("not registered")));
        }
        QCOMPARE(registry.tryGet<Unregistered>(), nullptr);

        // The factory throws when called, and the test expects tryGet to turn that failure into
        // nullptr.
        registry.registerLazySingleton<Repository>(
            []() -> Repository * { throw AppException(QStringLiteral("boom")); });
        QCOMPARE(registry.tryGet<Repository>(), nullptr);
        // A second registration for Repository is rejected even though its lazy entry never built,
        // so a type can be registered only once.
        QVERIFY_THROWS_EXCEPTION(AppException, registry.registerSingleton<Repository>(
                                                   std::make_unique<RemoteRepository>(QStringLiteral("twice"))));
    }

    // The inner scope destroys the registry before the event log is compared.
    void entriesBuildFromEarlierEntriesAndDieInReverse()
    {
        {
            ServiceRegistry registry;
            registry.registerLazySingleton<Repository>([] { return new RemoteRepository(QStringLiteral("repo")); });
            // Like a state holder: built at once from a lazy entry registered before it.
            registry.registerSingleton<Holder>(std::make_unique<Holder>(registry.get<Repository>()));
            // Both sides have one address, so the holder refers to the very object the lazy entry
            // built, not to a copy.
            QCOMPARE(&registry.get<Holder>().repo, &registry.get<Repository>());
            QCOMPARE(registry.size(), 2);
        }
        // get<Repository> runs before the Holder is made, so the repository is built first. The
        // holder is destroyed first, so its reference never dangles during teardown.
        QCOMPARE(g_events, (QStringList{QStringLiteral("built repo"), QStringLiteral("built holder"),
                                        QStringLiteral("destroyed holder"), QStringLiteral("destroyed repo")}));
    }

    // setupDependencyInjection fills the global locator sl with the application's entries. The
    // test checks their exact set, order and which ones are built eagerly.
    void registrationBuildsEveryEntryInOrder()
    {
        // No Secret Service for this process: the keychain read fails at once.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/torvela-test-bus");
        // Gives the service a known base URL to compare against the client below.
        qputenv("POCKETBASE_URL", "http://127.0.0.1:18091");
        // awaitTask blocks until the asynchronous setup has finished, so every check below sees a
        // complete registry.
        awaitTask(setupDependencyInjection());
        PocketBaseService &service = sl.get<PocketBaseService>();
        // The locator entry and the class's own instance() are one object, so code using either
        // reaches the same service.
        QCOMPARE(&service, &PocketBaseService::instance());
        QVERIFY(service.isInitialized());
        QCOMPARE(service.client()->baseUrl(), QUrl(QStringLiteral("http://127.0.0.1:18091")));
        QVERIFY(!service.isAuthenticated());

        // Every entry, in its fixed order.
        const std::vector<std::type_index> expected = {typeid(PocketBaseService),
                                                       typeid(SyncService),
                                                       typeid(VandraNotificationService),
                                                       typeid(NotificationHost),
                                                       typeid(MasterDataService),
                                                       typeid(DatabaseService),
                                                       typeid(LocationService),
                                                       typeid(UserRepository),
                                                       typeid(FitDataLapanganLocalStore),
                                                       typeid(FitDataLapanganRepository),
                                                       typeid(EnvironmentalRepository),
                                                       typeid(AdminRegionRepository),
                                                       typeid(FitArahanService),
                                                       typeid(FitRumusanService),
                                                       typeid(FitMetodaService),
                                                       typeid(FitLaporanPemantauanService),
                                                       typeid(AuthProvider),
                                                       typeid(UserProvider),
                                                       typeid(EkosistemProvider),
                                                       typeid(BagianSampelProvider),
                                                       typeid(TanamanProvider),
                                                       typeid(AdminRegionProvider),
                                                       typeid(OPTTargetProvider),
                                                       typeid(UjiLabProvider),
                                                       typeid(FitDataLapanganProvider),
                                                       typeid(NotificationProvider),
                                                       typeid(PendingUploadSync)};
        // Both the count and the order are compared. Adding, removing or moving a registration
        // means updating this list.
        QCOMPARE(sl.size(), int(expected.size()));
        QVERIFY(sl.registrationOrder() == expected);

        // The state holders are built during registration, with the services
        // they take; the notification service waits for its first lookup.
        QVERIFY(sl.isBuilt<NotificationProvider>());
        // SyncService is built during registration, like the providers that take it.
        QVERIFY(sl.isBuilt<SyncService>());
        // The notification service stays unbuilt until the get below builds it.
        QVERIFY(!sl.isBuilt<VandraNotificationService>());
        VandraNotificationService &notifications = sl.get<VandraNotificationService>();
        QVERIFY(sl.isBuilt<VandraNotificationService>());
        QCOMPARE(&sl.get<VandraNotificationService>(), &notifications);
        // The UserRepository entry must be the remote implementation; dynamic_cast yields nullptr
        // for any other type.
        QCOMPARE(dynamic_cast<UserRepositoryRemote *>(&sl.get<UserRepository>()) != nullptr, true);
        // Field records captured without a connection wait in the local store.
        QVERIFY(dynamic_cast<FitDataLapanganRepositoryOffline *>(&sl.get<FitDataLapanganRepository>()));
        // Empties the global locator so later test functions in this process do not see these
        // entries.
        sl.reset();
    }

    // Without a platform backend, the test expects isAvailable to be false and initialize to throw
    // the fixed unavailable message. getToken yields an empty optional, and subscribing completes
    // quietly.
    void pushMessagingDefaultsToUnavailable()
    {
        PushMessaging &push = PushMessaging::instance();
        QVERIFY(!push.isAvailable());
        try {
            awaitTask(push.initialize());
            QFAIL("push messaging started on a platform without it");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), QString::fromLatin1(UnavailablePushMessaging::UnavailableMessage));
        }
        QCOMPARE(awaitTask(push.getToken()), std::optional<QString>());
        awaitTask(push.subscribeToTopic(QStringLiteral("role_UPT"))); // a no-op, no failure
    }

    // The rows run in order against one service: resolvable, unresolvable, resolvable. From the
    // second row on, the status flips each time (true→false→true).
    void connectivityFollowsNameLookup_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("connected");
        QTest::newRow("resolvable") << QStringLiteral("localhost") << true;
        // A single space is used as a host name that lookup cannot resolve.
        QTest::newRow("empty name") << QString(QLatin1Char(' ')) << false;
        QTest::newRow("again resolvable") << QStringLiteral("localhost") << true;
    }
    void connectivityFollowsNameLookup()
    {
        static ConnectionService service; // one status across the rows
        QFETCH(QString, host);
        QFETCH(bool, connected);
        // A new spy for each row counts only this row's emissions.
        QSignalSpy changes(&service, &ConnectionService::statusChanged);
        const bool before = service.isConnected();
        service.setHost(host);
        QCOMPARE(awaitTask(service.checkConnectionOnce()), connected);
        QCOMPARE(service.isConnected(), connected);
        // statusChanged is expected only on a flip. In row two, before is true and connected is
        // false, so the count is 1. If the status stays the same, the count is 0.
        QCOMPARE(changes.count(), before == connected ? 0 : 1);
    }
};

QTEST_GUILESS_MAIN(StartupTest)
#include "test_startup.moc"
