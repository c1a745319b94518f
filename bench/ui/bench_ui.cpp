// How long the window's event loop is held up while a person works: signing
// in through the login screen (up to the dashboard with the server's
// figures), switching through every sidebar page twice, and a
// synchronisation run with the workspace on screen, against a server with
// demo data. The baseline is the same heartbeat on an idle window measured
// in the same run; the goal is no stall above 100 ms.
#include "support/await_task.h"
#include "support/test_server.h"

#include "../bench_util.h"
#include "desktop/desktop_env.h"

#include "app/app_routes.h"
#include "ui/desktop/shell/desktop_menu_route.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/common/labeled_text_field.h"

#include <QApplication>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QTabBar>
#include <QTextStream>
#include <QtTest>

#include <cstdio>

namespace
{

QTextStream out(stdout);

void say(const QString &line)
{
    out << line << Qt::endl;
}

// Times every event delivered to a widget or object, to name the slowest one
// of a phase (nested deliveries count towards the outermost).
class TimedApplication : public QApplication
{
public:
    using QApplication::QApplication;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_depth++ > 0) {
            const bool r = QApplication::notify(receiver, event);
            --m_depth;
            return r;
        }
        QElapsedTimer t;
        t.start();
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + QStringLiteral(" event ") +
                             QString::number(int(event->type()));
        const bool r = QApplication::notify(receiver, event);
        --m_depth;
        const double ms = t.nsecsElapsed() / 1e6;
        if (ms > slowestMs) {
            slowestMs = ms;
            slowest = what;
        }
        return r;
    }

    void resetSlowest()
    {
        slowestMs = 0;
        slowest.clear();
    }

    double slowestMs = 0;
    QString slowest;

private:
    int m_depth = 0;
};

// The longest stall while `work` runs and for `settleMs` after it.
template <typename Work> double measure(Work work, int settleMs = 300)
{
    auto *timed = static_cast<TimedApplication *>(QCoreApplication::instance());
    timed->resetSlowest();
    StallMeter meter;
    meter.start();
    work();
    QTest::qWait(settleMs);
    meter.stop();
    if (timed->slowestMs > 50)
        say(QStringLiteral("    slowest event: %1, %2 ms").arg(timed->slowest).arg(timed->slowestMs, 0, 'f', 1));
    return meter.worstMs();
}

QPushButton *entry(QWidget *shell, const QString &value)
{
    return shell->findChild<QPushButton *>(QStringLiteral("sidebar_") + value);
}

// Opening the notification screen over 500 stored notifications, searching,
// switching tabs and closing it again; returns the longest stall.
double benchNotifications(DesktopEnv &env, QWidget *shell)
{
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < 500; ++i) {
        NotificationModel n;
        n.id = QStringLiteral("bench-%1").arg(i);
        n.userId = QStringLiteral("bench");
        n.title = QStringLiteral("Hasil Lab Kritis: 01012026-BGR-PAD-%1").arg(i, 3, 10, QLatin1Char('0'));
        n.body = QStringLiteral("Hasil Lab A1 terdeteksi di luar wilayah.");
        n.type = i % 3 ? NotificationType::labResult : NotificationType::syncSuccess;
        n.isRead = i % 2;
        n.createdAt = now.addSecs(-60 * i);
        awaitTask(env.notifications->addNotification(n));
    }
    auto *bell = shell->findChild<QWidget *>(QStringLiteral("notificationBell"));
    if (!bell)
        return -1;
    return measure([&] {
        QTest::mouseClick(bell, Qt::LeftButton);
        QWidget *screen = env.app->navigator()->top();
        QTest::qWait(200);
        if (auto *search = screen->findChild<QLineEdit *>(QStringLiteral("notificationSearch")))
            QTest::keyClicks(search, QStringLiteral("pad-01"));
        if (auto *tabs = screen->findChild<QTabBar *>(QStringLiteral("notificationTabs")))
            tabs->setCurrentIndex(1);
        QTest::qWait(100);
        env.app->navigator()->pop();
    });
}

} // namespace

int main(int argc, char **argv)
{
    TimedApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("torvela.debug=false"));

    TestServer server(TestServer::Options{{QStringLiteral("--no-regions")}});
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "bench_ui: %s\n", qPrintable(error));
        return 1;
    }
    const TestServer::Account pusat = server.createAccount(QStringLiteral("Pusat"));

    DesktopEnv env(server.url(), std::nullopt);
    auto *login = new LoginScreen;
    env.app->navigator()->reset(login);
    env.app->resize(1366, 768);
    env.app->show();
    if (!QTest::qWaitForWindowExposed(env.app.get())) {
        std::fputs("bench_ui: the window was not shown\n", stderr);
        return 1;
    }

    const double idle = measure([] { QTest::qWait(1000); }, 0);
    say(QStringLiteral("idle window: longest stall %1 ms").arg(idle, 0, 'f', 1));

    DesktopShell *shell = nullptr;
    const double signIn = measure([&] {
        login->findChild<LabeledTextField *>(QStringLiteral("emailField"))->lineEdit()->setText(pusat.email);
        login->findChild<LabeledTextField *>(QStringLiteral("passwordField"))->lineEdit()->setText(pusat.password);
        QTest::mouseClick(login->findChild<QPushButton *>(QStringLiteral("signInButton")), Qt::LeftButton);
        QTest::qWaitFor([&] { return (shell = qobject_cast<DesktopShell *>(env.app->navigator()->top())); }, 30000);
        if (shell)
            env.waitForDashboardData();
    });
    if (!shell) {
        std::fputs("bench_ui: signing in did not open the workspace\n", stderr);
        return 1;
    }
    say(QStringLiteral("sign-in up to the dashboard's figures: longest stall %1 ms").arg(signIn, 0, 'f', 1));

    QString slowestPage;
    double switching = 0;
    for (int round = 0; round < 2; ++round) {
        for (const DesktopMenuEntry &e : DesktopMenu::entries()) {
            QPushButton *button = entry(shell, e.value);
            if (!button || !button->isVisible())
                continue;
            const double worst = measure([&] { QTest::mouseClick(button, Qt::LeftButton); }, 60);
            if (worst > switching) {
                switching = worst;
                slowestPage = e.label;
            }
        }
    }
    say(QStringLiteral("switching through every page twice: longest stall %1 ms (%2)")
            .arg(switching, 0, 'f', 1)
            .arg(slowestPage));

    QTest::mouseClick(entry(shell, QStringLiteral("dashboard")), Qt::LeftButton);
    const double syncing = measure([&] { awaitTask(env.sync->startSync()); });
    say(QStringLiteral("synchronisation run with the workspace shown: longest stall %1 ms, status \"%2\"")
            .arg(syncing, 0, 'f', 1)
            .arg(env.sync->syncStatus()));

    const double notifications = benchNotifications(env, shell);
    say(QStringLiteral("notification screen with 500 notifications (open, search, tabs, close): longest stall %1 ms, "
                       "%2 x idle")
            .arg(notifications, 0, 'f', 1)
            .arg(notifications / std::max(1.0, idle), 0, 'f', 1));

    const double worst = std::max({signIn, switching, syncing});
    say(QStringLiteral("ui signin_stall_ms=%1 switch_stall_ms=%2 sync_stall_ms=%3 idle_stall_ms=%4 worst_vs_idle=%5")
            .arg(qRound(signIn))
            .arg(qRound(switching))
            .arg(qRound(syncing))
            .arg(idle, 0, 'f', 1)
            .arg(worst / std::max(1.0, idle), 0, 'f', 1));
    return 0;
}
