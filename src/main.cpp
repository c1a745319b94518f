#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QSqlDatabase>
#include <QSqlError>
#include <QTimer>

#include <QCoroTask>

#include "core/di/injection.h"
#include "core/services/push_messaging.h"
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

// The application window until the real shell takes its place.
QMainWindow *createMainWindow()
{
    auto *window = new QMainWindow;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName(QStringLiteral("mainWindow"));
    window->setWindowTitle(QStringLiteral("TORVELA"));
    auto *label = new QLabel(QStringLiteral("TORVELA"), window);
    label->setAlignment(Qt::AlignCenter);
    window->setCentralWidget(label);
    window->resize(1366, 768);
    return window;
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

    // Push messages are optional: without them the application runs on.
    try {
        co_await PushMessaging::instance().initialize();
    } catch (const std::exception &e) {
        TLOG << "Firebase initialization error: " << e.what();
    }

    QMainWindow *window = createMainWindow();
    window->show();
    TLOG << "TORVELA started";
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TORVELA"));
    QApplication::setOrganizationName(QStringLiteral("TORVELA"));

    loadSqlite();

    // Start-up runs inside the event loop so that the keychain and the
    // network are awaited without blocking anything.
    QTimer::singleShot(0, &app, [] { startUp(); });
    const int code = app.exec();
    sl.reset();
    return code;
}
