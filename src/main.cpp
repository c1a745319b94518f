#include <QApplication>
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
#include "app/private_storage.h"
#include "app/single_instance.h"
#include "app/start_up.h"
#include "app/sync_command.h"
#include "core/di/injection.h"
#include "core/network/db_helper.h"
#include "core/utils/app_log.h"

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

QCoro::Task<void> startUp()
{
    MyApp *root = co_await startApplication();
    if (!root)
        QCoreApplication::exit(1);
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

    // What the program keeps on this computer is the user's alone, before
    // anything is opened or written there.
    PrivateStorage::secure();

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
