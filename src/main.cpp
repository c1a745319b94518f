#include <QApplication>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTextStream>
#include <QTimer>

#include <optional>

#include <QCoroTask>

#include "app/command_line.h"
#include "app/export_command.h"
#include "app/local_copy_lock.h"
#include "app/my_app.h"
#include "app/pdf_command.h"
#include "app/single_instance.h"
#include "app/sync_command.h"
#include "core/di/injection.h"
#include "core/network/db_helper.h"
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

namespace
{

// Brings the SQLite driver up once so the first real open later does not
// pay for loading it.
void loadSqlite()
{
    const QString name = QStringLiteral("torvela_sqlite_probe");
    {
        QSqlDatabase probe = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        probe.setDatabaseName(QStringLiteral(":memory:"));
        if (probe.open())
            probe.close();
        else
            TLOG << "SQLite could not be loaded: " << probe.lastError().text();
    }
    QSqlDatabase::removeDatabase(name);
}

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

QCoro::Task<void> startUp()
{
    // The registry first: everything after it looks its services up there.
    try {
        co_await setupDependencyInjection();
    } catch (const std::exception &e) {
        TLOG << "Start-up failed: " << e.what();
        QCoreApplication::exit(1);
        co_return;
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
}

} // namespace

int main(int argc, char *argv[])
{
    // --help, --version and the headless verbs run before any window or
    // display is touched.
    if (const std::optional<int> code = CommandLine::handleInfoOption(argc, argv, TORVELA_VERSION))
        return *code;
    if (isExportCommand(argc, argv))
        return runExportCommand(argc, argv);
    if (PdfCommand::matches(argc, argv))
        return PdfCommand::run(argc, argv);
    if (SyncCommand::matches(argc, argv))
        return SyncCommand::run(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TORVELA"));
    QApplication::setOrganizationName(QStringLiteral("TORVELA"));
    QApplication::setApplicationVersion(QStringLiteral(TORVELA_VERSION));
    // The installed desktop entry: its name and icon for the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("org.torvela.Torvela"));

    // One window per user: a second start hands its arguments to the
    // running one, which comes to the front, and ends here. Headless verbs
    // run beside a window.
    const QStringList arguments = QCoreApplication::arguments();
    {
        auto *instance = new SingleInstance(QString(), &app);
        switch (instance->start(arguments)) {
        case SingleInstance::Role::Secondary:
            return 0;
        case SingleInstance::Role::Failed:
            QTextStream(stderr) << "TORVELA is already running but does not answer.\n";
            return 1;
        case SingleInstance::Role::Primary:
            QObject::connect(instance, &SingleInstance::activated, &app, [](const QStringList &) {
                if (MyApp *root = MyApp::instance()) {
                    root->showNormal();
                    root->raise();
                    root->activateWindow();
                }
            });
            break;
        }
    }

    // The window has the local copy: `torvela sync` refuses to run beside it.
    auto *localCopy = new LocalCopyLock(DbHelper::defaultDirectory(), &app);
    localCopy->lockWhenFree();

    loadSqlite();

    // Start-up runs inside the event loop so that the keychain and the
    // network are awaited without blocking anything.
    QTimer::singleShot(0, &app, [] { startUp(); });
    const int code = app.exec();
    sl.reset();
    return code;
}
