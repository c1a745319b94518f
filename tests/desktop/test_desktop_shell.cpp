// The desktop shell against a real torvela-server with demo data: the
// sidebar per role, page switching, the top bar's badge and sync button,
// logout, screenshots, and how long switching pages holds up the event loop.
#include "desktop_env.h"

#include "providers/role_rules.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/shell/desktop_menu_route.h"
#include "ui/desktop/shell/desktop_sidebar.h"
#include "ui/desktop/shell/desktop_top_bar.h"
#include "ui/screens/login_screen.h"
#include "ui/widgets/common/alert_dialog.h"

#include <QCryptographicHash>

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <QVariantAnimation>
#include <ctime>

namespace
{

// Expected sidebar labels, in order, for roles that get none of the administrative entries:
// Regional, User and no one signed in. The UPT list is built from it by inserting "Users" at index
// 2, right after "Dashboard" and "Profile".
const QStringList ForAll{
    QStringLiteral("Dashboard"),      QStringLiteral("Profile"),    QStringLiteral("My Sampling"),
    QStringLiteral("Data Hasil Lab"), QStringLiteral("Peta Sebar"), QStringLiteral("Reports"),
    QStringLiteral("Arahan"),         QStringLiteral("Pedoman"),    QStringLiteral("Laporan Pemantauan"),
    QStringLiteral("Rumusan"),        QStringLiteral("Settings"),   QStringLiteral("Help & Support"),
    QStringLiteral("Privacy Policy")};

// Expected labels for Superuser and Pusat. Against ForAll it adds "Users" at index 2, "Monitoring
// Pusat" after "Reports", and the three "Data ..." entries before "Settings"; QCOMPARE checks
// order as well as membership.
const QStringList Everything{QStringLiteral("Dashboard"),
                             QStringLiteral("Profile"),
                             QStringLiteral("Users"),
                             QStringLiteral("My Sampling"),
                             QStringLiteral("Data Hasil Lab"),
                             QStringLiteral("Peta Sebar"),
                             QStringLiteral("Reports"),
                             QStringLiteral("Monitoring Pusat"),
                             QStringLiteral("Arahan"),
                             QStringLiteral("Pedoman"),
                             QStringLiteral("Laporan Pemantauan"),
                             QStringLiteral("Rumusan"),
                             QStringLiteral("Data Bagian Sampel"),
                             QStringLiteral("Data OPT Target"),
                             QStringLiteral("Data Inang"),
                             QStringLiteral("Settings"),
                             QStringLiteral("Help & Support"),
                             QStringLiteral("Privacy Policy")};

// Collects the text of each sidebar button flagged with the sidebarEntry property, leaving out the
// logout entry. It uses isVisibleTo rather than isVisible, so a button counts when it would show
// inside the sidebar regardless of whether the window is on screen. Order comes from
// findChildren's walk of the object tree, so the expected lists only match if the buttons are
// created in menu order.
QStringList visibleLabels(DesktopSidebar *sidebar)
{
    QStringList labels;
    for (QPushButton *button : sidebar->findChildren<QPushButton *>()) {
        if (button->property("sidebarEntry").toBool() && button->objectName() != QLatin1String("sidebar_logout") &&
            button->isVisibleTo(sidebar))
            labels << button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
    }
    return labels;
}

// Looks a sidebar button up by object name, e.g. "sidebar_dashboard" or "sidebar_logout";
// findChild returns nullptr when no such button exists, and the callers dereference the result
// unchecked.
QPushButton *entry(QWidget *shell, const QString &value)
{
    return shell->findChild<QPushButton *>(QStringLiteral("sidebar_") + value);
}

} // namespace

// Lets QTest::addColumn and QFETCH carry std::optional<QString>; an empty optional is the row with
// nobody signed in.
Q_DECLARE_METATYPE(std::optional<QString>)

class DesktopShellTest : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and shared by every test function; each test builds its own
    // DesktopEnv against its url.
    std::unique_ptr<TestServer> m_server;
    // Filled once per role at start-up; value() on a missing role would give a default Account.
    QHash<QString, TestServer::Account> m_accounts; // by role

private Q_SLOTS:
    void initTestCase()
    {
        // The server is started with the "--no-regions" option; if start fails, QVERIFY2 prints
        // the error text and the whole test case stops.
        m_server = std::make_unique<TestServer>(TestServer::Options{{QStringLiteral("--no-regions")}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        for (const QString &role : {Roles::Superuser, Roles::Pusat, Roles::Regional, Roles::Upt, Roles::User})
            m_accounts.insert(role, m_server->createAccount(role));
    }

    // Resets sl once all test functions have run; the server itself stays until the test object is
    // destroyed.
    void cleanupTestCase() { sl.reset(); }

    void sidebar_showsTheEntriesOfTheRole_data()
    {
        QTest::addColumn<std::optional<QString>>("role");
        QTest::addColumn<QStringList>("expected");
        // UPT sees the common entries plus "Users" at index 2, the same place "Users" has in
        // Everything.
        QStringList forUpt = ForAll;
        forUpt.insert(2, QStringLiteral("Users"));
        QTest::newRow("Superuser") << std::optional<QString>(Roles::Superuser) << Everything;
        QTest::newRow("Pusat") << std::optional<QString>(Roles::Pusat) << Everything;
        QTest::newRow("UPT") << std::optional<QString>(Roles::Upt) << forUpt;
        QTest::newRow("Regional") << std::optional<QString>(Roles::Regional) << ForAll;
        QTest::newRow("User") << std::optional<QString>(Roles::User) << ForAll;
        QTest::newRow("nobody signed in") << std::optional<QString>() << ForAll;
    }

    void sidebar_showsTheEntriesOfTheRole()
    {
        QFETCH(std::optional<QString>, role);
        QFETCH(QStringList, expected);
        std::optional<TestServer::Account> account;
        // An account is looked up only when the row names a role, so the last row opens the shell
        // with no account.
        if (role)
            account = m_accounts.value(*role);
        DesktopEnv env(m_server->url(), account);
        DesktopShell *shell = env.openShell();
        // openShell can return null, and every later step dereferences the shell.
        QVERIFY(shell);

        QCOMPARE(visibleLabels(shell->sidebar()), expected);
        // Sizes are fixed: a 280-px sidebar and a 56-px top bar, checked for every role.
        QCOMPARE(shell->sidebar()->width(), 280);
        QCOMPARE(shell->topBar()->height(), 56);
        // Logout and the version line close the sidebar for everyone; at
        // 1366 x 768 the logout entry is on screen without scrolling.
        QPushButton *logout = entry(shell, QStringLiteral("logout"));
        QVERIFY(logout->isVisible());
        QCOMPARE(logout->text(), QStringLiteral("Logout"));
        // The resize is applied by the window system, so QTRY_COMPARE polls until the window
        // reports the new height before the logout position is measured.
        env.app->resize(1366, 768);
        QTRY_COMPARE(env.app->height(), 768);
        // Maps the logout button's bottom-left corner (0, its height) into window coordinates;
        // that y must not pass 768. The failure message prints the measured y.
        QTRY_VERIFY2(logout->mapTo(env.app.get(), QPoint(0, logout->height())).y() <= 768,
                     qPrintable(QString::number(logout->mapTo(env.app.get(), QPoint(0, logout->height())).y())));
        QVERIFY(shell->findChild<QLabel *>(QStringLiteral("sidebarVersion"))
                    ->text()
                    .startsWith(QStringLiteral("TORVELA ")));
        // The user card.
        QCOMPARE(shell->findChild<QLabel *>(QStringLiteral("drawerName"))->text(),
                 account ? account->record.value(QStringLiteral("name")).toString() : QStringLiteral("Guest User"));
        QCOMPARE(shell->findChild<QLabel *>(QStringLiteral("drawerEmail"))->text(),
                 account ? account->email : QStringLiteral("Not logged in"));
        QCOMPARE(shell->findChild<QLabel *>(QStringLiteral("drawerRole"))->text(),
                 role ? *role : QStringLiteral("Guest"));
        // One distinct icon per page entry.
        QSet<QByteArray> icons;
        // Every menu entry's button must exist for every role, even when it is hidden, because
        // entry() is dereferenced for each one. Each icon is rendered at 20 px and its raw pixels
        // are hashed with MD5 into a set, so two entries sharing an icon would leave the set one
        // short of the entry count.
        for (const DesktopMenuEntry &e : DesktopMenu::entries()) {
            const QImage image = entry(shell, e.value)->icon().pixmap(20).toImage();
            QVERIFY(!image.isNull());
            icons.insert(QCryptographicHash::hash(
                QByteArrayView(reinterpret_cast<const char *>(image.constBits()), image.sizeInBytes()),
                QCryptographicHash::Md5));
        }
        QCOMPARE(icons.size(), DesktopMenu::entries().size());
    }

    void shell_switchesPagesAndDiscardsTheOldOne()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        // The shell opens on the dashboard route with that sidebar entry checked.
        QCOMPARE(shell->currentRoute(), DesktopMenuRoute::dashboard);
        QVERIFY(entry(shell, QStringLiteral("dashboard"))->isChecked());
        // QPointer nulls itself when the dashboard is destroyed, which is how its disposal is
        // observed later.
        QPointer<QWidget> dashboard = shell->pageNavigator()->top();
        QVERIFY(qobject_cast<DashboardDesktopPage *>(dashboard));

        // A screen pushed inside the page area covers only the page area.
        QTest::mouseClick(shell->findChild<QPushButton *>(QStringLiteral("quickAction_entriSampling")), Qt::LeftButton);
        // Depth 2 is the dashboard plus the screen pushed by the entriSampling quick action.
        QCOMPARE(shell->pageNavigator()->depth(), 2);
        QPointer<QWidget> pushed = shell->pageNavigator()->top();
        QVERIFY(shell->sidebar()->isVisible());
        QVERIFY(shell->topBar()->isVisible());

        // The entry of the page already shown changes nothing.
        QTest::mouseClick(entry(shell, QStringLiteral("dashboard")), Qt::LeftButton);
        // Clicking the current route's entry leaves the stack as it was, so the pushed screen is
        // still on top.
        QCOMPARE(shell->pageNavigator()->top(), pushed.data());
        QVERIFY(entry(shell, QStringLiteral("dashboard"))->isChecked());

        // Another entry discards the page area with the pushed screen.
        QTest::mouseClick(entry(shell, QStringLiteral("profile")), Qt::LeftButton);
        QCOMPARE(shell->currentRoute(), DesktopMenuRoute::profile);
        // Depth drops back to 1, so the stack is rebuilt with only the new page and the pushed
        // screen is gone.
        QCOMPARE(shell->pageNavigator()->depth(), 1);
        QCOMPARE(shell->pageNavigator()->top()->objectName(), QStringLiteral("profilePage"));
        QVERIFY(entry(shell, QStringLiteral("profile"))->isChecked());
        QVERIFY(!entry(shell, QStringLiteral("dashboard"))->isChecked());
        // Destruction need not happen within the click, so the test polls until both guards are
        // null instead of checking at once.
        QVERIFY(QTest::qWaitFor([&] { return dashboard.isNull() && pushed.isNull(); }));

        // Coming back builds a new dashboard.
        QTest::mouseClick(entry(shell, QStringLiteral("dashboard")), Qt::LeftButton);
        // The old dashboard has been destroyed, so a DashboardDesktopPage on top here is a new
        // object.
        QVERIFY(qobject_cast<DashboardDesktopPage *>(shell->pageNavigator()->top()));

        // The dashboard's quick actions switch the shell's page.
        QTest::mouseClick(shell->findChild<QPushButton *>(QStringLiteral("quickAction_lihatPeta")), Qt::LeftButton);
        // lihatPeta leads to petaSebar; the test then returns to the dashboard so the next quick
        // action is on screen.
        QCOMPARE(shell->currentRoute(), DesktopMenuRoute::petaSebar);
        QTest::mouseClick(entry(shell, QStringLiteral("dashboard")), Qt::LeftButton);
        QTest::mouseClick(shell->findChild<QPushButton *>(QStringLiteral("quickAction_daftarUjiLab")), Qt::LeftButton);
        QCOMPARE(shell->currentRoute(), DesktopMenuRoute::dataHasilLab);
        // The sidebar's checked entry follows a route change started from inside a page, not only
        // changes made from the sidebar.
        QVERIFY(entry(shell, QStringLiteral("dataHasilLab"))->isChecked());
    }

    void topBar_badgeShowsTheUnreadCount_data()
    {
        // Each row stores unread and read counts and the expected badge text: empty at 0, the
        // exact number at 1 and 99, and "99+" from 100 on.
        QTest::addColumn<int>("unread");
        QTest::addColumn<int>("read");
        QTest::addColumn<QString>("badge");
        QTest::newRow("none") << 0 << 3 << QString();
        QTest::newRow("one") << 1 << 2 << QStringLiteral("1");
        QTest::newRow("99") << 99 << 1 << QStringLiteral("99");
        QTest::newRow("100") << 100 << 0 << QStringLiteral("99+");
        QTest::newRow("130") << 130 << 0 << QStringLiteral("99+");
    }

    void topBar_badgeShowsTheUnreadCount()
    {
        QFETCH(int, unread);
        QFETCH(int, read);
        QFETCH(QString, badge);
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::User));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        auto *label = shell->findChild<QLabel *>(QStringLiteral("notificationBadge"));
        // The badge is hidden before any notification is stored.
        QVERIFY(!label->isVisible());

        const QDateTime now = QDateTime::currentDateTime();
        // The first unread notifications (i < unread) are unread and the rest read; for the "one"
        // row, i=0 is unread and i=1 and i=2 are read. Each item is one second older than the
        // previous one, and ids run n0, n1 and so on.
        for (int i = 0; i < unread + read; ++i) {
            NotificationModel n;
            n.id = QStringLiteral("n%1").arg(i);
            n.userId = m_accounts.value(Roles::User).id;
            n.title = QStringLiteral("Sync Berhasil");
            n.body = QStringLiteral("Data berhasil disinkronisasi dengan server");
            n.type = NotificationType::syncSuccess;
            n.isRead = i >= unread;
            n.createdAt = now.addSecs(-i);
            // awaitTask waits for each add to finish, so the badge can be checked right after the
            // loop without polling.
            awaitTask(env.notifications->addNotification(n));
        }
        QCOMPARE(env.notifications->unreadCount(), unread);
        QCOMPARE(label->isVisible(), !badge.isEmpty());
        if (!badge.isEmpty()) {
            QCOMPARE(label->text(), badge);
            // Over the bell's top-right corner.
            auto *bell = shell->findChild<QWidget *>(QStringLiteral("notificationBell"));
            QCOMPARE(label->parentWidget(), bell);
            // The badge's right edge is within 4 px of the bell's right edge and its top sits at y
            // 0 of the bell.
            QVERIFY(label->geometry().right() >= bell->width() - 4);
            QCOMPARE(label->y(), 0);
        }

        // Reading them all takes the badge away.
        awaitTask(env.notifications->markAllAsRead());
        // Checked straight after the awaited task with no polling, so the badge must already be
        // hidden when markAllAsRead completes.
        QVERIFY(!label->isVisible());
    }

    void topBar_syncButtonFollowsARunStartedElsewhere()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        RotatingIconButton *button = shell->topBar()->syncButton();
        QCOMPARE(button->toolTip(), QStringLiteral("Sync Data"));
        QVERIFY(button->isEnabled());
        QVERIFY(!shell->topBar()->isRotating());

        // isSyncingChanged fires once when a run starts and once when it ends, so each run adds
        // two to the count.
        QSignalSpy runs(env.sync.get(), &SyncService::isSyncingChanged);
        // The run is started on the service, not through the button, so the button must follow the
        // service's state by itself.
        auto run = env.sync->startSync(); // as the field list or a page would
        QVERIFY(env.sync->isSyncing());
        QVERIFY(!button->isEnabled());
        QVERIFY(shell->topBar()->isRotating());
        // The button cannot start a second run.
        QTest::mouseClick(button, Qt::LeftButton);
        // The click lands on a disabled button. The wait accepts either a turned icon within 10 s
        // or a run that has already ended, so a fast sync does not fail before the animation
        // ticks.
        QVERIFY(QTest::qWaitFor([&] { return button->angle() > 0; }, 10000) || !env.sync->isSyncing());
        // The run talks to the test server, so up to 120 s are allowed for it to finish.
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        QCOMPARE(runs.count(), 2); // one start, one end: no second run
        QVERIFY(button->isEnabled());
        QVERIFY(!shell->topBar()->isRotating());
        // It stops where it is: a probe animation on the same clock runs to
        // its end, and the icon has not moved meanwhile.
        const qreal stoppedAt = button->angle();
        // A 50-ms animation driven by the same animation clock. Finishing with more than one
        // valueChanged proves frames went by, and an unchanged angle then shows the icon neither
        // kept turning nor jumped back to 0.
        QVariantAnimation probe;
        probe.setDuration(50);
        probe.setStartValue(0.0);
        probe.setEndValue(1.0);
        QSignalSpy ticks(&probe, &QVariantAnimation::valueChanged);
        QSignalSpy probeDone(&probe, &QAbstractAnimation::finished);
        probe.start();
        QVERIFY(probeDone.wait());
        QVERIFY(ticks.count() > 1);
        QCOMPARE(button->angle(), stoppedAt);

        // Idle, a click starts a run.
        QTest::mouseClick(button, Qt::LeftButton);
        // Clicking the idle button sets isSyncing at once, within the click.
        QVERIFY(env.sync->isSyncing());
        QVERIFY(shell->topBar()->isRotating());
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        // Four changes in total, start and end for each of the two runs.
        QCOMPARE(runs.count(), 4);
        QCOMPARE(env.sync->syncStatus(), QStringLiteral("Synchronization completed successfully."));
    }

    // badgeText is tested directly: negative counts give an empty text like zero, and any count of
    // 100 or more gives "99+".
    void topBar_badgeText()
    {
        const std::pair<int, QString> cases[] = {{-1, QString()},
                                                 {0, QString()},
                                                 {1, QStringLiteral("1")},
                                                 {99, QStringLiteral("99")},
                                                 {100, QStringLiteral("99+")},
                                                 {1000, QStringLiteral("99+")}};
        for (const auto &[unread, text] : cases)
            QCOMPARE(DesktopTopBar::badgeText(unread), text);
    }

    void logout_asksThenReturnsToTheLoginScreen()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Regional));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.auth->isAuthenticated());

        // The dialog opens once the rows waiting for upload are counted.
        auto clickLogout = [&]() -> AlertDialog * {
            QTest::mouseClick(entry(shell, QStringLiteral("logout")), Qt::LeftButton);
            AlertDialog *open = nullptr;
            if (!QTest::qWaitFor([&] {
                    return (open = env.app->findChild<AlertDialog *>(QStringLiteral("alertDialog"))) != nullptr;
                }))
                return nullptr;
            return open;
        };
        AlertDialog *dialog = clickLogout();
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Logout"));
        QCOMPARE(dialog->message(), QStringLiteral("Are you sure you want to logout?"));
        // The spy is attached only after the dialog is open, so it counts only auth changes caused
        // by the answer.
        QSignalSpy authChanges(env.auth.get(), &AuthProvider::changed);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("alertAction_Cancel")), Qt::LeftButton);
        // The dialog goes once its answer is handled; a sign-out would have
        // run by then and told the state holder's listeners.
        QVERIFY(QTest::qWaitFor([&] { return !env.app->findChild<AlertDialog *>(QStringLiteral("alertDialog")); }));
        QCOMPARE(authChanges.count(), 0);
        QVERIFY(env.auth->isAuthenticated());
        // After Cancel, the shell is still the top of the root navigator.
        QCOMPARE(env.app->navigator()->top(), shell);

        dialog = clickLogout();
        QVERIFY(dialog);
        // The guard nulls when the shell is destroyed, which the final wait relies on.
        QPointer<DesktopShell> guard(shell);
        QTest::mouseClick(dialog->findChild<QPushButton *>(QStringLiteral("alertAction_Logout")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return qobject_cast<LoginScreen *>(env.app->navigator()->top()) != nullptr; }));
        // Depth 1 means the shell was removed from the stack, not just covered by the login
        // screen.
        QCOMPARE(env.app->navigator()->depth(), 1);
        QVERIFY(!env.auth->currentUser());
        QVERIFY(QTest::qWaitFor([&] { return guard.isNull(); }));
    }

    void screenshots_dashboardAsPusatAndUser_andProfile()
    {
        {
            DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
            DesktopShell *shell = env.openShell();
            QVERIFY(shell);
            // Waits for the dashboard figures to load so the screenshot is not taken with empty
            // cards.
            QVERIFY(env.waitForDashboardData());
            QTest::qWait(300); // the chart's short animation
            // The bottom-edge checks below compare against 768, so they need the window at exactly
            // 1366 x 768.
            QCOMPARE(env.app->size(), QSize(1366, 768));
            QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("dashboard_pusat.png"))));
            // The first screen shows the work: the figures, the distribution
            // and every quick action lie above the window's lower edge.
            auto bottomOf = [&](const char *name) {
                QWidget *w = shell->findChild<QWidget *>(QLatin1String(name));
                // Gives the widget's bottom edge in window coordinates. A missing or hidden widget
                // yields 1 << 20 (1048576), far past 768, so it fails the check instead of
                // passing.
                return w && w->isVisible() ? w->mapTo(env.app.get(), QPoint(0, w->height())).y() : 1 << 20;
            };
            for (const char *name : {"dashboardCards", "distributionPanel", "quickActionsPanel"})
                QVERIFY2(bottomOf(name) <= 768,
                         qPrintable(QStringLiteral("%1 ends at %2").arg(name).arg(bottomOf(name))));
            // The whole scrolling column, chart included.
            QWidget *content = shell->findChild<QWidget *>(QStringLiteral("dashboardContent"));
            // grab() renders the widget at its own full size, so the image shows the whole column
            // and not only the part that fits in the viewport.
            QVERIFY(content->grab().save(DesktopEnv::screenshotPath(QStringLiteral("dashboard_pusat_content.png"))));

            QTest::mouseClick(entry(shell, QStringLiteral("profile")), Qt::LeftButton);
            // The profile page waits on the auth provider; the 50-ms wait gives it time to paint
            // before the grab.
            QVERIFY(QTest::qWaitFor([&] { return !env.auth->isLoading(); }));
            QTest::qWait(50);
            QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("profile.png"))));
        }
        {
            // A separate scope gives the User screenshot its own environment; the Pusat one is
            // destroyed at the end of the previous block.
            DesktopEnv env(m_server->url(), m_accounts.value(Roles::User));
            DesktopShell *shell = env.openShell();
            QVERIFY(shell);
            QVERIFY(env.waitForDashboardData());
            QTest::qWait(300);
            QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("dashboard_user.png"))));
        }
    }

    void switchingPages_keepsTheEventLoopResponsive()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());

        // A heartbeat on the event loop: the longest gap between two beats
        // is the longest time the loop was held up.
        QElapsedTimer clock;
        // last starts at 0 and the clock starts just before the timer, so the first gap is
        // measured from the clock's start.
        qint64 last = 0;
        qint64 longest = 0;
        QTimer heartbeat;
        // With a 1-ms interval, a gap much longer than 1 ms can only come from the event loop
        // being busy, e.g. a 120-ms gap means 120 ms without the loop reaching this timer.
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.elapsed();
            longest = qMax(longest, now - last);
            last = now;
        });
        clock.start();
        heartbeat.start();

        QStringList slowest;
        qint64 slowestSwitch = 0;
        double slowestCpu = 0; // CPU time of this process, apart from other programs on the machine
        // The second round switches to pages that were each built once before, so the figures
        // cover later builds as well as the first.
        for (int round = 0; round < 2; ++round) {
            for (const DesktopMenuEntry &e : DesktopMenu::entries()) {
                QElapsedTimer one;
                one.start();
                // std::clock counts CPU time of this process; 1000 * ticks / CLOCKS_PER_SEC gives
                // ms, e.g. 30000 ticks at a CLOCKS_PER_SEC of 1000000 is 30 ms.
                const std::clock_t cpuStart = std::clock();
                QTest::mouseClick(entry(shell, e.value), Qt::LeftButton);
                // Taken as soon as mouseClick returns, so this is the part of the switch done
                // within the click.
                const qint64 took = one.elapsed();
                slowestCpu = qMax(slowestCpu, 1000.0 * double(std::clock() - cpuStart) / CLOCKS_PER_SEC);
                if (took > slowestSwitch) {
                    slowestSwitch = took;
                    // Holds only the label of the slowest switch so far; a later, slower switch
                    // replaces it.
                    slowest = {e.label};
                }
                QCOMPARE(shell->currentRoute(), e.route);
                QVERIFY(shell->pageNavigator()->top());
                // The 40-ms pause lets deferred work and the heartbeat run between switches.
                QTest::qWait(40);
            }
        }
        heartbeat.stop();
        // The numbers are only logged; no limit is asserted on them.
        qInfo("Switching through %d pages twice: longest event-loop stall %lld ms; slowest switch %lld ms (%s), "
              "at most %.0f ms of CPU time in one switch",
              int(DesktopMenu::entries().size()), longest, slowestSwitch, qPrintable(slowest.join(QString())),
              slowestCpu);
    }
};

// QTEST_MAIN builds the application object and runs every private slot in declaration order; the
// .moc include is needed because the test class with Q_OBJECT lives in this .cpp.
QTEST_MAIN(DesktopShellTest)
#include "test_desktop_shell.moc"
