// The dashboard, profile and settings pages against a real torvela-server
// with demo data (the profile page behind a recording proxy, so the tests
// see what it sent).
#include "desktop_env.h"
#include "support/loopback_proxy.h"

#include "data/models/fit_dashboard_model.h"
#include "providers/role_rules.h"
#include "ui/desktop/pages/dashboard_desktop_page.h"
#include "ui/desktop/pages/profile_desktop_page.h"
#include "ui/desktop/pages/settings_desktop_page.h"
#include "ui/desktop/widgets/desktop_elided_label.h"
#include "ui/desktop/widgets/desktop_sync_dialog.h"
#include "ui/widgets/common/labeled_text_field.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/status_badge.h"

#include <QChartView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QUuid>

namespace
{

// Returns the label's text, or "<no name>" when no such label exists. A missing label then shows
// up in the QCOMPARE output instead of causing a null dereference.
QString text(QWidget *root, const QString &name)
{
    auto *label = root->findChild<QLabel *>(name);
    return label ? label->text() : QStringLiteral("<no %1>").arg(name);
}

// Finds the card named "card_" plus key, then its "cardValue" label. Neither lookup is checked for
// null.
QString cardValue(QWidget *page, const QString &key)
{
    return page->findChild<QWidget *>(QStringLiteral("card_") + key)
        ->findChild<QLabel *>(QStringLiteral("cardValue"))
        ->text();
}

// Takes the object name as a C string and converts it with fromLatin1.
LabeledTextField *field(QWidget *page, const char *name)
{
    return page->findChild<LabeledTextField *>(QString::fromLatin1(name));
}

QPushButton *button(QWidget *root, const QString &name)
{
    return root->findChild<QPushButton *>(name);
}

// Returns the first child dialog that is not finished, searching the children recursively.
// Finished dialogs that still exist are skipped. Returns nullptr when none is open.
DesktopSyncDialog *syncDialog(QWidget *window)
{
    for (DesktopSyncDialog *dialog : window->findChildren<DesktopSyncDialog *>()) {
        if (!dialog->isFinished())
            return dialog;
    }
    return nullptr;
}

// The PATCH bodies the client sent for the user record `id`.
QList<QJsonObject> profileUpdates(const LoopbackProxy &proxy, const QString &id)
{
    // The bodies are kept in the order in which the proxy recorded the requests.
    QList<QJsonObject> bodies;
    for (const LoopbackProxy::Request &r : proxy.requests()) {
        // A request counts when its method is PATCH and its target contains the record path with
        // this id. A body that is not a JSON object parses to an empty object.
        if (r.method == "PATCH" && r.target.contains(("/api/collections/users/records/" + id).toUtf8()))
            bodies << QJsonDocument::fromJson(r.body).object();
    }
    return bodies;
}

} // namespace

// One server, started once in initTestCase, serves every test function. The dashboard and sync
// tests talk to it directly. The profile tests go through m_proxy, which records what they send.
class DesktopPagesTest : public QObject
{
    Q_OBJECT

private:
    // Started once for the whole run and kept until the test object is destroyed.
    std::unique_ptr<TestServer> m_server;
    // One account per role, created in initTestCase and reused. A test that changes an account's
    // password creates its own account instead.
    QHash<QString, TestServer::Account> m_accounts; // by role
    // Forwards to the server's URL and records each request. A DesktopEnv given m_proxy->url()
    // sends its traffic through it.
    std::unique_ptr<LoopbackProxy> m_proxy;

    // A dashboard page on its own window at `width`.
    static std::unique_ptr<DashboardDesktopPage> dashboardAt(int width, QList<DesktopMenuRoute> *routes = nullptr)
    {
        // The navigation callback appends each route to routes when a list was given, and ignores
        // it otherwise.
        auto page = std::make_unique<DashboardDesktopPage>([routes](DesktopMenuRoute r) {
            if (routes)
                routes->append(r);
        });
        page->resize(width, 900);
        page->show();
        // Returns null if the window is never exposed, so callers check the page with QVERIFY
        // before using it.
        if (!QTest::qWaitForWindowExposed(page.get()))
            return nullptr;
        return page;
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = std::make_unique<TestServer>(TestServer::Options{{QStringLiteral("--no-regions")}});
        QString error;
        // On failure, start fills error, which then becomes the failure message.
        QVERIFY2(m_server->start(&error), qPrintable(error));
        // One account for each of the five roles.
        for (const QString &role : {Roles::Superuser, Roles::Pusat, Roles::Regional, Roles::Upt, Roles::User})
            m_accounts.insert(role, m_server->createAccount(role));
        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        // The proxy must be listening before any test uses its URL.
        QVERIFY(m_proxy->listen());
    }

    void cleanupTestCase() { sl.reset(); }

    // ---- dashboard ----

    void dashboard_cardColumnsFollowTheWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("columns");
        QTest::addColumn<bool>("beside");
        // The rows set these thresholds: four columns from 1000 up, two from 760 to 999, and one
        // below 760. The two panels sit side by side from 1040 up. At 1800, the layout matches the
        // one at 1200.
        QTest::newRow("1200: one row of four") << 1200 << 4 << true;
        QTest::newRow("1086 (a 1366 window): one row of four") << 1086 << 4 << true;
        QTest::newRow("900: two rows of two") << 900 << 2 << false;
        QTest::newRow("700: four rows") << 700 << 1 << false;
        QTest::newRow("1040: panels side by side") << 1040 << 4 << true;
        QTest::newRow("1039: panels stacked") << 1039 << 4 << false;
        QTest::newRow("1000") << 1000 << 4 << false;
        QTest::newRow("999") << 999 << 2 << false;
        QTest::newRow("760") << 760 << 2 << false;
        QTest::newRow("759") << 759 << 1 << false;
        QTest::newRow("1800: capped at 1320") << 1800 << 4 << true;
    }

    void dashboard_cardColumnsFollowTheWidth()
    {
        QFETCH(int, width);
        QFETCH(int, columns);
        QFETCH(bool, beside);
        // The environment signs in as the Pusat account. The page is built on its own by
        // dashboardAt, not inside a shell.
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        auto page = dashboardAt(width);
        QVERIFY(page);
        QCOMPARE(page->cardColumnCount(), columns);

        // The cards form rows of `columns`, of one compact height, each
        // wide enough for its title and figure.
        QSet<int> rows;
        for (const QString &key : {QStringLiteral("totalUsers"), QStringLiteral("totalA1"),
                                   QStringLiteral("a2Internal"), QStringLiteral("a2External")}) {
            QWidget *card = page->findChild<QWidget *>(QStringLiteral("card_") + key);
            QVERIFY(card->isVisible());
            rows.insert(card->y());
            // All cards share the height DashboardDesktopPage::CardHeight, whatever the width.
            QCOMPARE(card->height(), DashboardDesktopPage::CardHeight);
            QVERIFY2(card->width() >= card->minimumSizeHint().width(),
                     qPrintable(QStringLiteral("%1 < %2").arg(card->width()).arg(card->minimumSizeHint().width())));
        }
        // The number of distinct card tops is the number of rows: 4/4 = 1, 4/2 = 2, 4/1 = 4.
        QCOMPARE(rows.size(), 4 / columns);
        // Nothing overlaps the cards: the grid takes the height its rows need.
        QWidget *grid = page->findChild<QWidget *>(QStringLiteral("dashboardCards"));
        QWidget *last = page->findChild<QWidget *>(QStringLiteral("card_a2External"));
        // The grid's height reaches at least the last card's bottom edge, so nothing laid out
        // below the grid can cover it.
        QVERIFY(grid->height() >= last->geometry().bottom());

        QCOMPARE(page->isDistributionBesideQuickActions(), beside);
        QWidget *distribution = page->findChild<QWidget *>(QStringLiteral("distributionPanel"));
        QWidget *quick = page->findChild<QWidget *>(QStringLiteral("quickActionsPanel"));
        if (beside) {
            QCOMPARE(quick->y(), distribution->y());
            QVERIFY(quick->x() > distribution->geometry().right());
            QVERIFY(distribution->width() > quick->width()); // 5 : 3
        } else {
            // When stacked, the quick actions panel starts below the distribution panel's bottom
            // edge.
            QVERIFY(quick->y() > distribution->geometry().bottom());
        }
    }

    void dashboard_pusatSeesTheServersFiguresAndDistribution()
    {
        const TestServer::Account pusat = m_accounts.value(Roles::Pusat);
        const QString token = m_server->signIn(pusat.email, pusat.password);
        // Reads the same figures straight from the server, with a token of the same account. This
        // gives the values the page must show.
        const auto stats = m_server->request(
            "GET", QStringLiteral("/api/collections/fit_dashboard_view/records?perPage=1"), {}, token);
        const auto distribution = m_server->request(
            "GET", QStringLiteral("/api/collections/fit_opt_distribution_view/records?perPage=500"), {}, token);
        // One record per page is enough, since only the totalItems count is used.
        const auto users =
            m_server->request("GET", QStringLiteral("/api/collections/users/records?perPage=1"), {}, token);
        QCOMPARE(stats.status, 200);
        QCOMPARE(distribution.status, 200);
        QCOMPARE(users.status, 200);
        QList<QJsonObject> rows;
        for (const QJsonValue &row : distribution.json.value(QStringLiteral("items")).toArray())
            rows << row.toObject();
        // FitDashboardModel::fromJson builds the expected figures from the first stats record and
        // all the distribution rows.
        const FitDashboardModel expected =
            FitDashboardModel::fromJson(stats.json.value(QStringLiteral("items")).toArray().first().toObject(), rows);
        const int totalUsers = users.json.value(QStringLiteral("totalItems")).toInt();
        // The checks below need at least one distribution item in the demo data.
        QVERIFY2(!expected.optDistribution.isEmpty(), "the demo data has findings");
        qInfo("Server: users %d, A1 %d, A2 internal %d, A2 external %d, %d pests", totalUsers, expected.totalA1,
              expected.totalA2Internal, expected.totalA2External, int(expected.optDistribution.size()));

        DesktopEnv env(m_server->url(), pusat);
        // openShell returns null on failure.
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        // Waits until the dashboard's counts and distribution have been loaded.
        QVERIFY(env.waitForDashboardData());
        // The page on top of the shell's navigator is the dashboard.
        QWidget *page = shell->pageNavigator()->top();

        QCOMPARE(text(page, QStringLiteral("heroTitle")), QStringLiteral("Dashboard Surveilans FIT"));
        QCOMPARE(text(page, QStringLiteral("badgeUsers")), QStringLiteral("Users: %1").arg(totalUsers));
        QCOMPARE(text(page, QStringLiteral("badgeA1")), QStringLiteral("A1: %1").arg(expected.totalA1));
        QCOMPARE(text(page, QStringLiteral("badgeA2Internal")),
                 QStringLiteral("A2 Internal: %1").arg(expected.totalA2Internal));
        QCOMPARE(cardValue(page, QStringLiteral("totalUsers")), QString::number(totalUsers));
        QCOMPARE(cardValue(page, QStringLiteral("totalA1")), QString::number(expected.totalA1));
        QCOMPARE(cardValue(page, QStringLiteral("a2Internal")), QString::number(expected.totalA2Internal));
        QCOMPARE(cardValue(page, QStringLiteral("a2External")), QString::number(expected.totalA2External));

        // One chart section and one legend row per item, in the server's
        // order, each pair in the same colour.
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("distributionChart"))->isVisible());
        auto *view = page->findChild<QChartView *>(QStringLiteral("distributionChartView"));
        auto *series = qobject_cast<QPieSeries *>(view->chart()->series().first());
        // The chart animates for 150 ms.
        QCOMPARE(view->chart()->animationDuration(), 150);
        const auto legend = page->findChildren<QWidget *>(QStringLiteral("legendRow"));
        QCOMPARE(series->count(), expected.optDistribution.size());
        QCOMPARE(legend.size(), expected.optDistribution.size());
        // For each item i in server order: the slice value and label give the total, the legend
        // shows the full name and the count, and the dot and the slice share one colour. fullText
        // is compared so that eliding the visible name cannot affect the check.
        for (int i = 0; i < expected.optDistribution.size(); ++i) {
            const OptDistributionItem &item = expected.optDistribution[i];
            QCOMPARE(series->slices()[i]->value(), double(item.total));
            QCOMPARE(series->slices()[i]->label(), QString::number(item.total));
            QCOMPARE(legend[i]->findChild<DesktopElidedLabel *>(QStringLiteral("legendName"))->fullText(),
                     item.namaOptk);
            QCOMPARE(legend[i]->findChild<QLabel *>(QStringLiteral("legendCount"))->text(),
                     QString::number(item.total));
            const QColor colour =
                legend[i]->findChild<QLabel *>(QStringLiteral("legendDot"))->property("dotColor").value<QColor>();
            // distributionColor takes the item count as well as the index, so colours depend on
            // how many items there are.
            QCOMPARE(colour, DashboardDesktopPage::distributionColor(i, int(expected.optDistribution.size())));
            QCOMPARE(series->slices()[i]->color(), colour);
        }

        // "Refresh Data" reloads both figures; meanwhile they read "...".
        QTest::mouseClick(button(page, QStringLiteral("refreshButton")), Qt::LeftButton);
        // The loading state is set at the click itself, before any reply, so it is checked without
        // waiting.
        QVERIFY(env.ujiLab->isLoadingCounts());
        QCOMPARE(text(page, QStringLiteral("badgeA1")), QStringLiteral("A1: ..."));
        QVERIFY(page->findChild<QWidget *>(QStringLiteral("distributionLoading"))->isVisible());
        // After the reload the server's data is unchanged, so the figures match the earlier ones.
        QVERIFY(env.waitForDashboardData());
        QCOMPARE(cardValue(page, QStringLiteral("totalA1")), QString::number(expected.totalA1));
        QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("legendRow")).size(), expected.optDistribution.size());
    }

    void dashboard_withoutDistributionShowsTheEmptyText()
    {
        // The page loads nothing itself: before any load the holder is empty.
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Regional));
        // A Regional page built without a shell. Nothing loads the figures, so the page shows its
        // empty state.
        auto page = dashboardAt(1200);
        QVERIFY(page);
        QVERIFY(page->findChild<QLabel *>(QStringLiteral("distributionEmpty"))->isVisible());
        QCOMPARE(text(page.get(), QStringLiteral("distributionEmpty")), QStringLiteral("Belum ada data OPT"));
        // The card for A1 reads "0" before any load.
        QCOMPARE(cardValue(page.get(), QStringLiteral("totalA1")), QStringLiteral("0"));
        QVERIFY(!page->findChild<QWidget *>(QStringLiteral("distributionChart"))->isVisible());
    }

    void dashboard_distributionColours()
    {
        // The programme's five colours first.
        const QList<QRgb> expected{0xFF003B46, 0xFFF57C00, 0xFF388E3C, 0xFF66A5AD, 0xFF07575B};
        // With ten items, the first five indices give these colours in this order.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(DashboardDesktopPage::distributionColor(i, 10), QColor::fromRgba(expected[i]));
        // Neighbours in the ring never share a colour, and the last item's
        // can be told from the first one's (not the fifth dark teal beside
        // the first); up to ten items have ten colours.
        auto distance = [](const QColor &a, const QColor &b) {
            return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
        };
        // For each count from 2 to 25: every item differs from its next one, including last
        // against first through (i + 1) % count. First and last differ by a summed RGB distance of
        // at least 96. There are at least min(count, 10) - 1 distinct colours, so 25 items need at
        // least 9.
        for (int count = 2; count <= 25; ++count) {
            QSet<QRgb> seen;
            for (int i = 0; i < count; ++i) {
                const QColor colour = DashboardDesktopPage::distributionColor(i, count);
                const QColor next = DashboardDesktopPage::distributionColor((i + 1) % count, count);
                QVERIFY2(colour != next, qPrintable(QStringLiteral("%1 of %2").arg(i).arg(count)));
                seen.insert(colour.rgba());
            }
            const QColor first = DashboardDesktopPage::distributionColor(0, count);
            const QColor last = DashboardDesktopPage::distributionColor(count - 1, count);
            QVERIFY2(distance(first, last) >= 96, qPrintable(QStringLiteral("%1 items").arg(count)));
            QVERIFY(int(seen.size()) >= qMin(count, 10) - 1);
        }
        // With exactly five items, the first and fifth colours are at least 96 apart.
        QVERIFY(distance(DashboardDesktopPage::distributionColor(0, 5),
                         DashboardDesktopPage::distributionColor(4, 5)) >= 96);
    }

    void dashboard_quickActionsFollowTheRole_data()
    {
        QTest::addColumn<QString>("role");
        QTest::addColumn<QStringList>("titles");
        const QStringList all{QStringLiteral("Entri Sampling"), QStringLiteral("Tambah User"),
                              QStringLiteral("Lihat Peta"), QStringLiteral("Daftar Uji Lab"),
                              QStringLiteral("Sync Data")};
        // The list without "Tambah User", which sits at index 1.
        QStringList withoutUser = all;
        withoutUser.removeAt(1);
        QTest::newRow("Superuser") << Roles::Superuser << all;
        QTest::newRow("UPT") << Roles::Upt << all;
        QTest::newRow("Pusat") << Roles::Pusat << all;
        QTest::newRow("Regional") << Roles::Regional << withoutUser;
        QTest::newRow("User") << Roles::User << withoutUser;
    }

    void dashboard_quickActionsFollowTheRole()
    {
        QFETCH(QString, role);
        QFETCH(QStringList, titles);
        DesktopEnv env(m_server->url(), m_accounts.value(role));
        auto page = dashboardAt(1200);
        QVERIFY(page);
        QStringList shown;
        QWidget *panel = page->findChild<QWidget *>(QStringLiteral("quickActionsPanel"));
        // Only visible buttons named "quickAction_..." are counted, in the order that findChildren
        // returns them.
        for (QPushButton *tile : panel->findChildren<QPushButton *>()) {
            if (tile->objectName().startsWith(QStringLiteral("quickAction_")) && tile->isVisible())
                shown << tile->findChild<QLabel *>(QStringLiteral("quickActionTitle"))->text();
        }
        QCOMPARE(shown, titles);
        // Every button in the panel, hidden ones included, is at least 48 high.
        for (QPushButton *tile : panel->findChildren<QPushButton *>())
            QVERIFY2(tile->height() >= 48, qPrintable(tile->objectName())); // a whole tile, not a squeezed line
        QCOMPARE(text(page.get(), QStringLiteral("quickActionsPanelTitle")), QStringLiteral("Aksi Cepat"));
    }

    void dashboard_syncDialogCannotBeClosedWhileTheRunGoesOn()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Pusat));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        QWidget *page = shell->pageNavigator()->top();

        // The quick action starts a sync run and opens the sync dialog on the window.
        QTest::mouseClick(button(page, QStringLiteral("quickAction_syncData")), Qt::LeftButton);
        // The dialog is a child of the application window, so the search starts there.
        DesktopSyncDialog *dialog = syncDialog(env.app.get());
        QVERIFY(dialog);
        QVERIFY(env.sync->isSyncing());
        QCOMPARE(dialog->title(), QStringLiteral("Menyiapkan Data Master"));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("syncDialogSpinner"))->isVisible());
        // The dialog's status line shows the sync service's current status.
        QCOMPARE(dialog->statusText(), env.sync->syncStatus());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("syncDialogClose"))->isVisible());

        // Neither Escape, nor a click outside, nor a close request end it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        dialog->close();
        // After Escape, a click outside and close(), the dialog is still not finished.
        QVERIFY(!dialog->isFinished());
        // The same dialog is still the open one; none of the three attempts replaced it.
        QCOMPARE(syncDialog(env.app.get()), dialog);

        // The status line follows the run.
        QStringList statuses;
        // With the dialog as context, the connection ends when the dialog is destroyed. On each
        // status change it records what the dialog shows at that moment.
        connect(env.sync.get(), &SyncService::syncStatusChanged, dialog,
                [&](const QString &) { statuses << dialog->statusText(); });
        // A run can take up to 120 s.
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        // The dialog showed the push step at some point during the run.
        QVERIFY(statuses.contains(QStringLiteral("Pushing local data to server...")));
        QCOMPARE(dialog->title(), QStringLiteral("Sinkronisasi Sukses"));
        QCOMPARE(dialog->statusText(), QStringLiteral("Synchronization completed successfully."));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("syncDialogCheck"))->isVisible());
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("syncDialogSpinner"))->isVisible());
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("syncDialogClose"))->isVisible());
        SnackBarHost *snack = SnackBar::existingHost(env.app.get());
        // The snack bar host may not exist until the run has finished, so the null check is part
        // of the wait.
        QVERIFY(QTest::qWaitFor(
            [&] { return snack && snack->currentText() == QStringLiteral("Sinkronisasi data berhasil"); }));
        // The success message stays for 4000 ms.
        QCOMPARE(snack->currentDurationMs(), 4000);

        // A click outside still does not close it; Escape now does.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(5, 5));
        QVERIFY(!dialog->isFinished());
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isFinished());
    }

    // A waiting record of the account that the server refuses (its plant
    // does not exist): the run completes, but the dialog and the snack bar
    // name the record and the reason instead of reporting a success.
    void dashboard_syncNamesTheRecordsItLeftWaiting()
    {
        const TestServer::Account &pusat = m_accounts.value(Roles::Pusat);
        DesktopEnv env(m_server->url(), pusat);
        // The code is "TOLAK-" plus the first eight characters of a fresh UUID. The refusal line
        // can then be matched to this record alone.
        const QString code = QStringLiteral("TOLAK-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        // Waits until the local database is ready before inserting into it.
        awaitTask(env.db->database());
        // A local record marked unsynced (is_synced 0), whose id_tanaman names a plant that does
        // not exist. The server refuses it when it is pushed.
        const QVariantMap row{{QStringLiteral("id_lap"), QStringLiteral("local-refused-1")},
                              {QStringLiteral("kode_sampel_lapangan"), code},
                              {QStringLiteral("latitude"), -6.6},
                              {QStringLiteral("longitude"), 106.8},
                              {QStringLiteral("id_user"), pusat.id},
                              {QStringLiteral("id_upt"), pusat.idUpt},
                              {QStringLiteral("id_regional"), pusat.idRegional},
                              {QStringLiteral("id_tanaman"), QStringLiteral("nosuchplant0000")},
                              {QStringLiteral("created"), QStringLiteral("2026-12-14T09:00:00")},
                              {QStringLiteral("updated"), QStringLiteral("2026-12-14T09:00:00")},
                              {QStringLiteral("is_synced"), 0}};
        awaitTask(env.db->insert(QStringLiteral("fit_data_lapangan"), row));
        // The record is already in the local database when the shell opens.
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        // Waits for any run already going on to end. A click during a run opens no dialog (see
        // dashboard_syncDataDoesNothingWhileARunGoesOn), so the click below starts a fresh run.
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        QWidget *page = shell->pageNavigator()->top();

        QTest::mouseClick(button(page, QStringLiteral("quickAction_syncData")), Qt::LeftButton);
        DesktopSyncDialog *dialog = syncDialog(env.app.get());
        QVERIFY(dialog);
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        QCOMPARE(dialog->title(), QStringLiteral("Sinkronisasi Belum Lengkap"));
        // The status holds two lines: a heading, then one line for the refused record.
        const QStringList lines = dialog->statusText().split(u'\n');
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0], QStringLiteral("Sinkronisasi selesai, tetapi data berikut belum terkirim:"));
        // The record line starts with the record's code and the refusal prefix, and names the
        // field id_tanaman.
        QVERIFY2(lines[1].startsWith(code + QStringLiteral(": ditolak server: ")) &&
                     lines[1].contains(QStringLiteral("id_tanaman")),
                 qPrintable(lines[1]));
        // The run did complete, so the check mark and the close button are shown, even though the
        // title reports an incomplete sync.
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("syncDialogCheck"))->isVisible());
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("syncDialogClose"))->isVisible());
        SnackBarHost *snack = SnackBar::existingHost(env.app.get());
        const QString expected = QStringLiteral("Sinkronisasi selesai, tetapi 1 data belum terkirim: ") + code;
        QVERIFY(QTest::qWaitFor([&] { return snack && snack->currentText() == expected; }));
        // A screenshot of the window is saved, and the save must succeed.
        QVERIFY(env.app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("dashboard_sync_refused.png"))));
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isFinished());
    }

    void dashboard_syncDataDoesNothingWhileARunGoesOn()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::User));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QWidget *page = shell->pageNavigator()->top();
        // The shell's own sync button starts a run, so the quick action below is clicked while
        // that run is going on.
        QTest::mouseClick(shell->findChild<QWidget *>(QStringLiteral("syncButton")), Qt::LeftButton);
        QVERIFY(env.sync->isSyncing());
        QTest::mouseClick(button(page, QStringLiteral("quickAction_syncData")), Qt::LeftButton);
        // No dialog opens during the run started from the shell, and none opens after it ends.
        QCOMPARE(syncDialog(env.app.get()), nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        QCOMPARE(syncDialog(env.app.get()), nullptr);
    }

    // ---- profile ----

    void profile_validationMessages_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("oldPassword");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirmation");
        QTest::addColumn<QString>("nameError");
        QTest::addColumn<QString>("oldPasswordError");
        QTest::addColumn<QString>("passwordError");
        QTest::addColumn<QString>("confirmationError");
        // An empty string stands for "no message expected" in the error columns, and for an empty
        // field in the input columns.
        const QString none;
        const QString old = QStringLiteral("lama123");
        const QString emptyName = QStringLiteral("Name cannot be empty");
        const QString noOld = QStringLiteral("Password lama harus diisi");
        const QString tooShort = QStringLiteral("Password minimal 6 karakter");
        const QString noConfirmation = QStringLiteral("Konfirmasi password harus diisi");
        const QString different = QStringLiteral("Password tidak sama");
        // Each row lists four inputs, then the four messages expected. "5 characters": "12345"
        // gives the too-short message. "current password alone" is the only row with no message at
        // all, so it is the only one that saves.
        QTest::newRow("empty name") << QString() << none << none << none << emptyName << none << none << none;
        QTest::newRow("5 characters") << QStringLiteral("Budi") << old << QStringLiteral("12345")
                                      << QStringLiteral("12345") << none << none << tooShort << none;
        QTest::newRow("1 character") << QStringLiteral("Budi") << old << QStringLiteral("x") << QStringLiteral("x")
                                     << none << none << tooShort << none;
        QTest::newRow("empty confirmation") << QStringLiteral("Budi") << old << QStringLiteral("rahasia1") << QString()
                                            << none << none << none << noConfirmation;
        QTest::newRow("different confirmation") << QStringLiteral("Budi") << old << QStringLiteral("rahasia1")
                                                << QStringLiteral("rahasia2") << none << none << none << different;
        QTest::newRow("new password without the current one")
            << QStringLiteral("Budi") << QString() << QStringLiteral("rahasia1") << QStringLiteral("rahasia1") << none
            << noOld << none << none;
        QTest::newRow("current password alone is no change")
            << QStringLiteral("Budi") << old << QString() << QString() << none << none << none << none;
        // All four messages at once: each field is checked on its own, and one failure does not
        // hide another.
        QTest::newRow("everything wrong") << QString() << QString() << QStringLiteral("abc") << QStringLiteral("abd")
                                          << emptyName << noOld << tooShort << different;
    }

    void profile_validationMessages()
    {
        QFETCH(QString, name);
        QFETCH(QString, oldPassword);
        QFETCH(QString, password);
        QFETCH(QString, confirmation);
        QFETCH(QString, nameError);
        QFETCH(QString, oldPasswordError);
        QFETCH(QString, passwordError);
        QFETCH(QString, confirmationError);
        const TestServer::Account account = m_accounts.value(Roles::Upt);
        // Through the proxy, so that the test can read what the save sent.
        DesktopEnv env(m_proxy->url(), account);
        ProfileDesktopPage page;
        page.resize(1100, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Waits until the current user has loaded before the form is edited.
        QVERIFY(QTest::qWaitFor([&] { return !env.auth->isLoading(); }));
        // Drops the requests made while loading, so that only those caused by the save remain.
        m_proxy->clearRequests();

        QTest::mouseClick(button(&page, QStringLiteral("editButton")), Qt::LeftButton);
        QVERIFY(page.isEditing());
        QVERIFY(field(&page, "fieldOldPassword")->isVisible());
        field(&page, "fieldName")->lineEdit()->setText(name);
        field(&page, "fieldOldPassword")->lineEdit()->setText(oldPassword);
        field(&page, "fieldPassword")->lineEdit()->setText(password);
        field(&page, "fieldPasswordConfirm")->lineEdit()->setText(confirmation);
        // Nothing is checked while typing.
        QVERIFY(!field(&page, "fieldName")->hasError());
        // The spy starts after the typing, so it counts only the changes caused by the save click.
        QSignalSpy authChanges(env.auth.get(), &AuthProvider::changed);
        QTest::mouseClick(button(&page, QStringLiteral("saveButton")), Qt::LeftButton);
        QCOMPARE(field(&page, "fieldName")->errorText(), nameError);
        QCOMPARE(field(&page, "fieldOldPassword")->errorText(), oldPasswordError);
        QCOMPARE(field(&page, "fieldPassword")->errorText(), passwordError);
        QCOMPARE(field(&page, "fieldPasswordConfirm")->errorText(), confirmationError);
        const bool valid =
            nameError.isEmpty() && oldPasswordError.isEmpty() && passwordError.isEmpty() && confirmationError.isEmpty();
        // The valid row saves: editing ends, exactly one PATCH is sent, and it has no oldPassword
        // key, because no new password was given.
        if (valid) {
            QVERIFY(QTest::qWaitFor([&] { return !page.isEditing(); }, 15000));
            const QList<QJsonObject> sent = profileUpdates(*m_proxy, account.id);
            QCOMPARE(sent.size(), 1);
            QVERIFY(!sent.first().contains(QStringLiteral("oldPassword")));
            return;
        }
        // An update says "loading" as it starts, before anything is sent.
        QCOMPARE(authChanges.count(), 0);
        // A request the client sends after the click is answered: anything
        // the click had sent has reached the proxy by then.
        awaitTask(env.service->client()->getList(QStringLiteral("users"), 1, 1));
        // The GET is on record, so the proxy has seen the traffic that followed the click.
        QVERIFY(!m_proxy->requestsContaining(QStringLiteral("GET /api/collections/users/records?")).isEmpty());
        QVERIFY(profileUpdates(*m_proxy, account.id).isEmpty()); // nothing sent
        // A refused save keeps the form in edit mode.
        QVERIFY(page.isEditing());
    }

    void profile_savesNameAndPhone_passwordOnlyWhenGiven_data()
    {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QJsonValue>("sentHp");
        // The digits are sent as a JSON number. The leading zero of "081234567" is lost, which
        // gives 81234567.
        QTest::newRow("digits") << QStringLiteral("081234567") << QJsonValue(81234567);
        // Any non-digit character, or an empty field, sends hp as null.
        QTest::newRow("letters: sent as null") << QStringLiteral("08abc12") << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty: sent as null") << QString() << QJsonValue(QJsonValue::Null);
    }

    void profile_savesNameAndPhone_passwordOnlyWhenGiven()
    {
        QFETCH(QString, phone);
        QFETCH(QJsonValue, sentHp);
        const TestServer::Account account = m_accounts.value(Roles::User);
        DesktopEnv env(m_proxy->url(), account);
        ProfileDesktopPage page;
        page.resize(1100, 800);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(QTest::qWaitFor([&] { return !env.auth->isLoading(); }));
        m_proxy->clearRequests();

        QTest::mouseClick(button(&page, QStringLiteral("editButton")), Qt::LeftButton);
        // The data tag is part of the name, so each row writes a different name.
        const QString newName = QStringLiteral("Petugas %1").arg(QTest::currentDataTag());
        field(&page, "fieldName")->lineEdit()->setText(newName);
        field(&page, "fieldPhone")->lineEdit()->setText(phone);
        QTest::mouseClick(button(&page, QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !page.isEditing(); }, 15000));

        const QList<QJsonObject> sent = profileUpdates(*m_proxy, account.id);
        QCOMPARE(sent.size(), 1);
        QCOMPARE(sent.first().value(QStringLiteral("name")).toString(), newName);
        QCOMPARE(sent.first().value(QStringLiteral("hp")), sentHp);
        // Without a typed password, neither password key is sent.
        QVERIFY(!sent.first().contains(QStringLiteral("password")));
        QVERIFY(!sent.first().contains(QStringLiteral("passwordConfirm")));
        // After saving, the signed-in user and the avatar label show the new name.
        QCOMPARE(env.auth->currentUser()->name, newName);
        QCOMPARE(text(&page, QStringLiteral("avatarName")), newName);
        SnackBarHost *snack = SnackBar::existingHost(&page);
        QVERIFY(snack);
        QCOMPARE(snack->currentText(), QStringLiteral("Profile updated successfully"));
        QCOMPARE(snack->currentDurationMs(), 4000);
        // Edit mode has ended, so the field is read-only again.
        QVERIFY(field(&page, "fieldName")->lineEdit()->isReadOnly());
    }

    // The server changes a password only against the current one; after the
    // change the page's session goes on under the new password.
    void profile_changesThePasswordAgainstTheCurrentOne()
    {
        // A fresh account, because this test changes its password. The shared Regional account
        // keeps its own.
        const TestServer::Account account = m_server->createAccount(Roles::Regional);
        DesktopEnv env(m_proxy->url(), account);
        ProfileDesktopPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(QTest::qWaitFor([&] { return !env.auth->isLoading(); }));
        m_proxy->clearRequests();

        QTest::mouseClick(button(&page, QStringLiteral("editButton")), Qt::LeftButton);
        QVERIFY(field(&page, "fieldPassword")->isVisible());
        QVERIFY(field(&page, "fieldPassword")->isTextHidden());
        QVERIFY(field(&page, "fieldOldPassword")->isTextHidden());
        QCOMPARE(text(&page, QStringLiteral("passwordNote")),
                 QStringLiteral("Biarkan kosong jika tidak ingin mengubah password"));
        const QString newPassword = QStringLiteral("sandiBaru77");
        // The host is taken once and used for both save attempts.
        SnackBarHost *snack = SnackBar::host(&page);

        // A wrong current password: refused, the form stays as typed.
        field(&page, "fieldOldPassword")->lineEdit()->setText(QStringLiteral("bukanSandiIni"));
        field(&page, "fieldPassword")->lineEdit()->setText(newPassword);
        field(&page, "fieldPasswordConfirm")->lineEdit()->setText(newPassword);
        QTest::mouseClick(button(&page, QStringLiteral("saveButton")), Qt::LeftButton);
        // Waits up to 15 s for the failure message. The text after the prefix is not checked.
        QVERIFY(QTest::qWaitFor(
            [&] { return snack->currentText().startsWith(QStringLiteral("Failed to update profile: ")); }, 15000));
        QVERIFY(page.isEditing());
        QCOMPARE(field(&page, "fieldPassword")->lineEdit()->text(), newPassword);
        // An empty sign-in result with the new password shows that the password did not change.
        QVERIFY(m_server->signIn(account.email, newPassword).isEmpty());

        // The right one: changed, and the session goes on.
        snack->clearAll();
        // Only the current password is corrected. The new password and its confirmation stay as
        // typed.
        field(&page, "fieldOldPassword")->lineEdit()->setText(account.password);
        QTest::mouseClick(button(&page, QStringLiteral("saveButton")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !page.isEditing(); }, 15000));
        QCOMPARE(snack->currentText(), QStringLiteral("Profile updated successfully"));
        const QList<QJsonObject> sent = profileUpdates(*m_proxy, account.id);
        // The successful PATCH is the last one recorded, and it carries all three password keys.
        QCOMPARE(sent.last().value(QStringLiteral("oldPassword")).toString(), account.password);
        QCOMPARE(sent.last().value(QStringLiteral("password")).toString(), newPassword);
        QCOMPARE(sent.last().value(QStringLiteral("passwordConfirm")).toString(), newPassword);
        // The new password now signs in, and the old one no longer does.
        QVERIFY(!m_server->signIn(account.email, newPassword).isEmpty());
        QVERIFY(m_server->signIn(account.email, account.password).isEmpty());
        // The page's session survived the change: it is still signed in, and fetching the current
        // user returns the same account.
        QVERIFY(env.service->isAuthenticated());
        awaitTask(env.auth->fetchCurrentUser());
        QVERIFY(env.auth->currentUser().has_value());
        QCOMPARE(env.auth->currentUser()->id, account.id);
    }

    void profile_cancelRestoresTheStoredValues()
    {
        const TestServer::Account account = m_accounts.value(Roles::Pusat);
        DesktopEnv env(m_proxy->url(), account);
        ProfileDesktopPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(QTest::qWaitFor([&] { return !env.auth->isLoading(); }));
        const UserModel stored = *env.auth->currentUser();
        // A phone of 0 or less is shown as an empty field.
        const QString storedHp = stored.hp > 0 ? QString::number(stored.hp) : QString();
        QCOMPARE(field(&page, "fieldName")->text(), stored.name);
        QCOMPARE(field(&page, "fieldPhone")->text(), storedHp);
        QCOMPARE(field(&page, "fieldEmail")->text(), stored.email);
        // The email cannot be edited, even outside edit mode.
        QVERIFY(field(&page, "fieldEmail")->lineEdit()->isReadOnly());
        QVERIFY(field(&page, "fieldName")->lineEdit()->isReadOnly());
        QVERIFY(!field(&page, "fieldPassword")->isVisible());
        QCOMPARE(text(&page, QStringLiteral("avatarEmail")), stored.email);
        QCOMPARE(text(&page, QStringLiteral("avatarRole")), QStringLiteral("Pusat"));
        QVERIFY(!text(&page, QStringLiteral("infoUpt")).isEmpty());

        QTest::mouseClick(button(&page, QStringLiteral("editButton")), Qt::LeftButton);
        QVERIFY(!field(&page, "fieldName")->lineEdit()->isReadOnly());
        // In edit mode the email is either disabled or read-only.
        QVERIFY(!field(&page, "fieldEmail")->lineEdit()->isEnabled() ||
                field(&page, "fieldEmail")->lineEdit()->isReadOnly());
        field(&page, "fieldName")->lineEdit()->setText(QStringLiteral("Nama Sementara"));
        field(&page, "fieldPhone")->lineEdit()->setText(QStringLiteral("0899"));
        // "abc" is too short and "abd" does not match, so the save below is refused and error
        // messages appear.
        field(&page, "fieldPassword")->lineEdit()->setText(QStringLiteral("abc"));
        field(&page, "fieldPasswordConfirm")->lineEdit()->setText(QStringLiteral("abd"));
        QTest::mouseClick(button(&page, QStringLiteral("saveButton")), Qt::LeftButton); // refused: messages show
        QVERIFY(field(&page, "fieldPassword")->hasError());
        // Cancel must undo both the typed values and the messages.
        QTest::mouseClick(button(&page, QStringLiteral("cancelButton")), Qt::LeftButton);

        QVERIFY(!page.isEditing());
        QCOMPARE(field(&page, "fieldName")->text(), stored.name);
        QCOMPARE(field(&page, "fieldPhone")->text(), storedHp);
        QCOMPARE(field(&page, "fieldPassword")->text(), QString());
        QCOMPARE(field(&page, "fieldPasswordConfirm")->text(), QString());
        QVERIFY(!field(&page, "fieldPassword")->hasError());
        QVERIFY(button(&page, QStringLiteral("editButton"))->isVisible());
        QVERIFY(!button(&page, QStringLiteral("saveButton"))->isVisible());
    }

    void profile_withoutUserAsksToLogIn()
    {
        // std::nullopt gives an environment without a signed-in user.
        DesktopEnv env(m_server->url(), std::nullopt);
        ProfileDesktopPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        auto *label = page.findChild<QLabel *>(QStringLiteral("profileNoUser"));
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), QStringLiteral("Please login to view profile"));
        // Without a user, the page hides its title and shows only the log-in text.
        QVERIFY(!page.findChild<QWidget *>(QStringLiteral("pageTitle"))->isVisible());
    }

    void profile_manualSyncShowsItsDialog()
    {
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::Upt));
        ProfileDesktopPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(QTest::qWaitFor([&] { return !env.auth->isLoading(); }));

        QTest::mouseClick(button(&page, QStringLiteral("manualSyncButton")), Qt::LeftButton);
        // Here the dialog is a child of the profile page, not of a shell window.
        DesktopSyncDialog *dialog = syncDialog(&page);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Sinkronisasi Data"));
        QTest::keyClick(dialog, Qt::Key_Escape);
        // Escape does nothing while the run goes on.
        QVERIFY(!dialog->isFinished());
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("syncDialogClose"))->isVisible());
        // A second click while the run goes on opens nothing more.
        QTest::mouseClick(button(&page, QStringLiteral("manualSyncButton")), Qt::LeftButton);
        // Still exactly one dialog on the page.
        QCOMPARE(page.findChildren<DesktopSyncDialog *>().size(), 1);

        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        // The title stays, and so does the spinner; "Tutup" closes it.
        QCOMPARE(dialog->title(), QStringLiteral("Sinkronisasi Data"));
        // Unlike the dashboard's dialog, this one keeps its spinner after the run ends.
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("syncDialogSpinner"))->isVisible());
        auto *close = dialog->findChild<QPushButton *>(QStringLiteral("syncDialogClose"));
        QVERIFY(close->isVisible());
        QCOMPARE(close->text(), QStringLiteral("Tutup"));
        SnackBarHost *snack = SnackBar::existingHost(&page);
        QVERIFY(QTest::qWaitFor(
            [&] { return snack && snack->currentText() == QStringLiteral("Sinkronisasi data berhasil"); }));
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(dialog->isFinished());
    }

    void profile_failedSyncAlsoOffersTutup()
    {
        // An offline database that cannot be opened makes the run fail.
        QTemporaryDir blocked;
        // Creates an ordinary file and closes it, so the path exists as a file when the
        // environment receives it as its third argument.
        QFile file(blocked.filePath(QStringLiteral("not-a-folder")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        DesktopEnv env(m_server->url(), m_accounts.value(Roles::User), file.fileName());
        ProfileDesktopPage page;
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseClick(button(&page, QStringLiteral("manualSyncButton")), Qt::LeftButton);
        DesktopSyncDialog *dialog = syncDialog(&page);
        QVERIFY(dialog);
        // Whatever fails, the status line starts with the failure prefix.
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 120000));
        QVERIFY2(dialog->statusText().startsWith(QStringLiteral("Synchronization failed: ")),
                 qPrintable(dialog->statusText()));
        QVERIFY(dialog->findChild<QPushButton *>(QStringLiteral("syncDialogClose"))->isVisible());
        // After a failed run, Escape closes the dialog.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isFinished());
    }

    // A run that could not reach the server is a failure wherever it was
    // started: the dashboard's dialog and snack bar and the profile page's
    // snack bar say so, in red.
    void sync_serverStoppedIsShownAsAFailure()
    {
        // A server of its own, so stopping it leaves the shared m_server running for the other
        // tests.
        TestServer server(TestServer::Options{{QStringLiteral("--no-regions")}});
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        DesktopEnv env(server.url(), server.createAccount(Roles::Pusat));
        DesktopShell *shell = env.openShell();
        QVERIFY(shell);
        QVERIFY(env.waitForDashboardData());
        // Stopped after the dashboard data has loaded, so the next run cannot reach the server.
        server.stop();

        QWidget *page = shell->pageNavigator()->top();
        QTest::mouseClick(button(page, QStringLiteral("quickAction_syncData")), Qt::LeftButton);
        DesktopSyncDialog *dialog = syncDialog(env.app.get());
        QVERIFY(dialog);
        // Up to 60 s for the run to give up.
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 60000));
        QVERIFY2(dialog->statusText().startsWith(QStringLiteral("Synchronization failed: ")),
                 qPrintable(dialog->statusText()));
        QCOMPARE(dialog->title(), QStringLiteral("Sinkronisasi Gagal"));
        SnackBarHost *snack = SnackBar::existingHost(env.app.get());
        QVERIFY(QTest::qWaitFor(
            [&] { return snack && snack->currentText().startsWith(QStringLiteral("Gagal sinkronisasi: ")); }));
        // The failure is shown as an error snack bar.
        QCOMPARE(snack->currentKind(), SnackBar::Error);
        QTest::keyClick(dialog, Qt::Key_Escape);
        QVERIFY(dialog->isFinished());

        // A profile page in the same environment and against the same stopped server, so its run
        // fails too.
        ProfileDesktopPage profile;
        profile.show();
        QVERIFY(QTest::qWaitForWindowExposed(&profile));
        QTest::mouseClick(button(&profile, QStringLiteral("manualSyncButton")), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return !env.sync->isSyncing(); }, 60000));
        SnackBarHost *profileSnack = SnackBar::existingHost(&profile);
        QVERIFY(QTest::qWaitFor([&] {
            return profileSnack && profileSnack->currentText().startsWith(QStringLiteral("Gagal sinkronisasi: "));
        }));
        QCOMPARE(profileSnack->currentKind(), SnackBar::Error);
        // Nothing on the profile page's snack bar speaks of success.
        QVERIFY(!profileSnack->currentText().contains(QStringLiteral("berhasil")));
    }

    // ---- settings ----

    void settings_connectionRuleAndSave()
    {
        // Builds a fresh page each time it is called. The first call waits for exposure below; the
        // second is only read.
        auto open = [] {
            auto page = std::make_unique<SettingsDesktopPage>();
            page->resize(1000, 700);
            page->show();
            return page;
        };
        auto page = open();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        QCOMPARE(text(page.get(), QStringLiteral("pageTitle")), QStringLiteral("Settings"));
        QCOMPARE(text(page.get(), QStringLiteral("pageSubtitle")), QStringLiteral("Atur preferensi aplikasi"));
        auto option = [&](int value) {
            // Each option is named "connectionOption_" plus its value and holds a radio button
            // named "connectionRadio".
            return page->findChild<QWidget *>(QStringLiteral("connectionOption_%1").arg(value));
        };
        auto radio = [&](int value) {
            return option(value)->findChild<QRadioButton *>(QStringLiteral("connectionRadio"));
        };
        // A new page starts at rule 2, with its option marked selected.
        QCOMPARE(page->connectionRule(), 2);
        QVERIFY(radio(2)->isChecked());
        QVERIFY(option(2)->property("selected").toBool());
        QVERIFY(!option(1)->property("selected").toBool());

        // A click at (20, 20) inside the option, not on its radio button, still selects it and
        // checks its radio.
        QTest::mouseClick(option(1), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(page->connectionRule(), 1);
        QVERIFY(radio(1)->isChecked());
        QVERIFY(!radio(2)->isChecked());
        // Clicking the radio itself selects too.
        QTest::mouseClick(radio(2), Qt::LeftButton);
        QCOMPARE(page->connectionRule(), 2);

        QCOMPARE(page->findChildren<QWidget *>(QStringLiteral("settingsEntry")).size(), 4);
        // Saving shows the same Brand-kind snack bar for either rule. clearAll removes the
        // message, so the next wait sees a fresh one.
        for (int rule : {1, 2}) {
            page->setConnectionRule(rule);
            QTest::mouseClick(button(page.get(), QStringLiteral("saveSettingsButton")), Qt::LeftButton);
            SnackBarHost *snack = SnackBar::existingHost(page.get());
            QVERIFY(snack);
            QVERIFY(QTest::qWaitFor(
                [&] { return snack->currentText() == QStringLiteral("Settings saved successfully!"); }));
            QCOMPARE(snack->currentKind(), SnackBar::Brand);
            snack->clearAll();
        }

        // Not stored: a new page starts again at "Online First".
        page->setConnectionRule(1);
        // Assigning destroys the old page. The new one starts at 2, although the old one was set
        // to 1.
        page = open();
        QCOMPARE(page->connectionRule(), 2);
    }
};

QTEST_MAIN(DesktopPagesTest)
#include "test_desktop_pages.moc"
