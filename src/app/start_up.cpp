#include "app/start_up.h"

#include "app/my_app.h"
#include "core/di/injection.h"
#include "core/network/pocketbase_service.h"
#include "core/services/push_messaging.h"
#include "core/services/realtime_push_messaging.h"
#include "core/services/vandra_notification_service.h"
#include "core/utils/app_log.h"
#include "data/database_service.h"
#include "providers/auth_provider.h"
#include "providers/registry_notification_host.h"
#include "providers/role_rules.h"
#include "ui/app_routes.h"

#include <QCoreApplication>
#include <QTimer>

namespace
{

QCoro::Task<void> openLocalDatabase()
{
    try {
        co_await DatabaseService::instance().database();
    } catch (const std::exception &e) {
        TLOG << "Local database could not be opened: " << e.what();
    }
}

QCoro::Task<void> startNotifications()
{
    try {
        co_await sl.get<VandraNotificationService>().initNotifications();
    } catch (const std::exception &e) {
        TLOG << "Notification initialization failed: " << e.what();
    }
}

// Push messages come over the server's realtime channel when the server
// answers; otherwise the "unavailable" service stays in place and the
// application runs on without them. A remembered sign-in joins its role's
// topic here, a fresh one at sign-in.
QCoro::Task<void> startPushAndNotifications()
{
    PocketBaseService &pocketBase = PocketBaseService::instance();
    PocketBaseClient *client = pocketBase.isInitialized() ? pocketBase.client() : nullptr;
    QObject *owner = qApp;
    co_await RealtimePushMessaging::installForStartUp(client, owner);

    co_await startNotifications();

    try {
        AuthProvider *auth = sl.tryGet<AuthProvider>();
        const QString topic = auth ? RoleRules::pushTopicForRole(auth->currentRole()) : QString();
        if (!topic.isEmpty())
            co_await sl.get<VandraNotificationService>().subscribeToTopic(topic);
    } catch (const std::exception &e) {
        TLOG << "Push topic subscription failed: " << e.what();
    }
}

} // namespace

QCoro::Task<MyApp *> startApplication()
{
    // The registry first: everything after it looks its services up there.
    try {
        co_await setupDependencyInjection();
    } catch (const std::exception &e) {
        TLOG << "Start-up failed: " << e.what();
        co_return nullptr;
    }

    // A tapped lab result notification opens its detail over the root
    // navigator.
    if (auto *host = dynamic_cast<RegistryNotificationHost *>(sl.tryGet<NotificationHost>()))
        AppRoutes::installLabDetailOpener(*host);
    // Push messages and notifications start alongside the first frames;
    // a failure only means no push messages.
    startPushAndNotifications();

    // The application root: theme, state holders, root navigator, splash.
    auto *root = new MyApp;
    root->setAttribute(Qt::WA_DeleteOnClose);
    root->show();
    TLOG << "TORVELA started";

    // After the first frame: open (create, upgrade or seed) the local
    // database without waiting for it.
    QTimer::singleShot(0, root, [] { openLocalDatabase(); });
    co_return root;
}
