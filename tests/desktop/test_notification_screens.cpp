// The notification screens over the workspace: tabs and search, marking
// read, deleting, reactions to a click, the age texts, the preferences and
// what they do to desktop pop-ups, and the screenshots.
#include "desktop_env.h"

#include "core/services/desktop_notifier.h"
#include "core/services/notification_preferences.h"
#include "core/services/vandra_notification_service.h"
#include "support/log_capture.h"
#include "ui/screens/app_bar_screen.h"
#include "ui/screens/fit_data_lapangan_list_screen.h"
#include "ui/screens/lab/uji_lab_screen.h"
#include "ui/screens/notification_screen.h"
#include "ui/screens/notification_settings_screen.h"
#include "ui/widgets/common/alert_dialog.h"
#include "ui/widgets/common/modal_overlay.h"
#include "ui/widgets/common/navigator.h"
#include "ui/widgets/common/notification_card.h"
#include "ui/widgets/common/snack_bar.h"
#include "ui/widgets/common/switch_row.h"

#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QToolButton>
#include <QtTest>

namespace
{

// Records pop-ups instead of showing them.
class RecordingNotifier : public DesktopNotifier
{
    Q_OBJECT
public:
    using DesktopNotifier::DesktopNotifier;
    // Keeps only the title of each pop-up and drops the other arguments; the preferences test
    // reads shown to see which kinds got through.
    void show(int, const QString &title, const QString &, const QString &) override { shown << title; }
    QStringList shown;
};

// Builds one notification for user "u1". createdAt is the current time minus ageSeconds, so 59 *
// 60 gives a notification 59 minutes old.
NotificationModel note(const QString &id, const QString &title, const QString &body, NotificationType type, bool read,
                       qint64 ageSeconds, QVariantMap data = {})
{
    NotificationModel n;
    n.id = id;
    n.userId = QStringLiteral("u1");
    n.title = title;
    n.body = body;
    n.type = type;
    n.isRead = read;
    n.data = data;
    n.createdAt = QDateTime::currentDateTime().addSecs(-ageSeconds);
    return n;
}

// Titles in list order, so comparisons check the list's sorting too.
QStringList titles(const QList<NotificationModel> &list)
{
    QStringList out;
    for (const NotificationModel &n : list)
        out << n.title;
    return out;
}

// Polls until the topmost overlay over window is an AlertDialog; qobject_cast gives null for any
// other overlay, so waiting continues. Returns nullptr on timeout.
AlertDialog *openDialog(QWidget *window)
{
    AlertDialog *dialog = nullptr;
    const bool found = QTest::qWaitFor([&] {
        dialog = qobject_cast<AlertDialog *>(ModalOverlay::topmost(window));
        return dialog != nullptr;
    });
    return found ? dialog : nullptr;
}

void answer(AlertDialog *dialog, const QString &action)
{
    // Buttons are named "alertAction_" plus their label, e.g. "alertAction_Batal".
    QPushButton *button = dialog->findChild<QPushButton *>(QStringLiteral("alertAction_") + action);
    QVERIFY2(button, qPrintable(action));
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

class NotificationScreensTest : public QObject
{
    Q_OBJECT

private:
    // Points at the shared server and is not owned by this test.
    TestServer *m_server = nullptr;
    TestServer::Account m_pusat;
    // Removed with the test object; initTestCase points user settings at it.
    QTemporaryDir m_settingsDir;

    // The workspace with the sample notifications stored, and the
    // notification screen opened from the top bar's bell.
    struct Opened {
        // Owns the environment; the screen pointer nulls itself if the screen is destroyed.
        std::unique_ptr<DesktopEnv> env;
        QPointer<NotificationScreen> screen;
    };
    // Stores five samples before the shell opens. n1 is unread at 30 s, n2 unread at 59 min, n5
    // unread at 3 h, n3 read at 25 h and n4 read at 8 days, which gives the newest-first order n1,
    // n2, n5, n3, n4 and three unread.
    Opened open()
    {
        Opened o;
        o.env = std::make_unique<DesktopEnv>(m_server->url(), m_pusat);
        const QList<NotificationModel> samples = {
            note("n1", "Hasil Lab Kritis: 15062026-BGR-PAD-001", "Hasil Lab A1 terdeteksi di luar wilayah.",
                 NotificationType::labResult, false, 30,
                 {{"type", "lab_result"}, {"id_lab", "zzzzzzzzzzzzzzz"}, {"sample_code", "15062026-BGR-PAD-001"}}),
            note("n2", "Sync Gagal", "Terjadi kesalahan saat sinkronisasi: server tidak menjawab",
                 NotificationType::syncError, false, 59 * 60),
            note("n3", "Sync Berhasil", "Data berhasil disinkronisasi dengan server", NotificationType::syncSuccess,
                 true, 25 * 3600),
            note("n4", "Tugas Baru", "Sampel baru ditugaskan kepada Anda", NotificationType::userAssigned, true,
                 8 * 24 * 3600),
            note("n5", "Pemeliharaan Sistem", "Server akan diperbarui malam ini", NotificationType::systemMaintenance,
                 false, 3 * 3600),
        };
        for (const NotificationModel &n : samples)
            awaitTask(o.env->notifications->addNotification(n));
        DesktopShell *shell = o.env->openShell();
        // On any failure the Opened is returned with a null screen, and callers stop at
        // QVERIFY(o.screen).
        if (!shell)
            return o;
        QToolButton *bell = shell->findChild<QToolButton *>(QStringLiteral("notificationBell"));
        if (!bell)
            return o;
        QTest::mouseClick(bell, Qt::LeftButton);
        // The bell pushes the screen onto the root navigator; qobject_cast gives null if something
        // else ended up on top.
        o.screen = qobject_cast<NotificationScreen *>(o.env->app->navigator()->top());
        // If loading does not finish in time the screen pointer is cleared, so the test fails at
        // its QVERIFY rather than later.
        if (o.screen && !QTest::qWaitFor([&] { return !o.env->notifications->isLoading(); }))
            o.screen.clear();
        return o;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // the preferences go to a settings folder of this test
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_settingsDir.path());
        // Both the INI and the native user-scope paths are redirected, so preferences go to the
        // temporary folder whichever format is used.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_settingsDir.path());
        m_server = &TestServer::shared();
        m_pusat = m_server->createAccount(QStringLiteral("Pusat"));
    }

    // init runs before each test function and each data row, so every case starts from default
    // preferences.
    void init() { QSettings(QSettings::UserScope, QStringLiteral("TORVELA"), QStringLiteral("TORVELA")).clear(); }

    void tabsAndSearch_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QString>("emptyText");
        // Tab 0 is all and tab 1 unread, matching NotificationScreen's tab indices as set on the
        // QTabBar.
        QTest::newRow("all") << 0 << QString()
                             << QStringList{"Hasil Lab Kritis: 15062026-BGR-PAD-001", "Sync Gagal",
                                            "Pemeliharaan Sistem", "Sync Berhasil", "Tugas Baru"}
                             << QString();
        QTest::newRow("unread") << 1 << QString()
                                << QStringList{"Hasil Lab Kritis: 15062026-BGR-PAD-001", "Sync Gagal",
                                               "Pemeliharaan Sistem"}
                                << QString();
        // "SINKRON" matches "sinkronisasi" in the bodies of n2 and n3, so search ignores case and
        // also looks at bodies, not only titles.
        QTest::newRow("search in title and body, any case")
            << 0 << "SINKRON" << QStringList{"Sync Gagal", "Sync Berhasil"} << QString();
        QTest::newRow("search on the unread tab") << 1 << "sinkron" << QStringList{"Sync Gagal"} << QString();
        QTest::newRow("nothing found") << 0 << "tidak-ada-yang-cocok" << QStringList{}
                                       << QStringLiteral("Tidak ada notifikasi");
        // "Tugas" matches only n4, which is read, so the unread tab is empty and shows its own
        // empty text.
        QTest::newRow("nothing unread found")
            << 1 << "Tugas" << QStringList{} << QStringLiteral("Tidak ada notifikasi belum dibaca");
    }
    void tabsAndSearch()
    {
        QFETCH(int, tab);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        QFETCH(QString, emptyText);
        Opened o = open();
        QVERIFY(o.screen);
        o.screen->findChild<QTabBar *>(QStringLiteral("notificationTabs"))->setCurrentIndex(tab);
        // keyClicks types one character at a time, so the filter goes through the line edit's
        // signals as if a user typed.
        QTest::keyClicks(o.screen->findChild<QLineEdit *>(QStringLiteral("notificationSearch")), search);

        QCOMPARE(titles(o.screen->visibleNotifications()), expected);
        auto *list = o.screen->findChild<QListView *>(QStringLiteral("notificationList"));
        // The view's model must hold exactly the filtered rows, not the whole list.
        QCOMPARE(list->model()->rowCount(), expected.size());
        QWidget *empty = o.screen->findChild<QWidget *>(QStringLiteral("notificationEmpty"));
        QCOMPARE(empty->isVisible(), expected.isEmpty());
        if (expected.isEmpty()) {
            QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("notificationEmptyText"))->text(), emptyText);
            // The hint under the empty text shows only when a search is active.
            QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("notificationEmptyHint"))->isVisible(),
                     !search.isEmpty());
        }
        // the badges count the whole list and its unread part
        QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("allBadge"))->text(), QStringLiteral("5"));
        QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("unreadBadge"))->text(), QStringLiteral("3"));
    }

    void markAllAsRead()
    {
        Opened o = open();
        QVERIFY(o.screen);
        auto *markAll = o.screen->findChild<QPushButton *>(QStringLiteral("markAllRead"));
        QVERIFY(markAll->isVisible());
        QTest::mouseClick(markAll, Qt::LeftButton);
        // Marking may finish after the click, so QTRY polls for the count and the button's hiding.
        QTRY_COMPARE(o.env->notifications->unreadCount(), 0);
        QTRY_VERIFY(!markAll->isVisible());
        QVERIFY(!o.screen->findChild<QLabel *>(QStringLiteral("unreadBadge"))->isVisible());
        QCOMPARE(SnackBar::host(o.screen)->currentText(), QStringLiteral("Semua notifikasi ditandai sebagai dibaca"));
        o.screen->setCurrentTab(NotificationScreen::UnreadTab);
        QCOMPARE(o.screen->findChild<QLabel *>(QStringLiteral("notificationEmptyText"))->text(),
                 QStringLiteral("Tidak ada notifikasi belum dibaca"));
        // stored, not only listed
        awaitTask(o.env->notifications->fetchNotifications());
        QCOMPARE(o.env->notifications->unreadCount(), 0);
    }

    // The bin on a card and the Delete key on the current card ask the same
    // question; "Batal" keeps the notification, "Hapus" removes it from both
    // tabs and the store.
    void deleteFromTheCardAndWithTheKey()
    {
        // The list starts as n1, n2, n5, n3, n4, so row 1 is "Sync Gagal".
        Opened o = open();
        QVERIFY(o.screen);
        auto *list = o.screen->findChild<QListView *>(QStringLiteral("notificationList"));
        QWidget *window = o.env->app.get();

        // the bin of the second card ("Sync Gagal")
        const QRect second = list->visualRect(list->model()->index(1, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, NotificationCard::deleteRect(second).center());
        AlertDialog *dialog = openDialog(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Hapus Notifikasi"));
        QPointer<AlertDialog> declined(dialog);
        answer(dialog, QStringLiteral("Batal"));
        // The dialog is deleted after its answer went to the screen; a
        // deletion (the store is open: done at once) would be done too.
        QTRY_VERIFY(declined.isNull());
        // After Batal all five notifications remain and no overlay is left over the window.
        QCOMPARE(o.env->notifications->notifications().size(), 5);
        QVERIFY(!ModalOverlay::topmost(window));

        // The list is unchanged after Batal, so the same rectangle still belongs to "Sync Gagal".
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, NotificationCard::deleteRect(second).center());
        dialog = openDialog(window);
        QVERIFY(dialog);
        answer(dialog, QStringLiteral("Hapus"));
        QTRY_COMPARE(o.env->notifications->notifications().size(), 4);
        QVERIFY(!titles(o.screen->visibleNotifications()).contains(QStringLiteral("Sync Gagal")));
        QTRY_COMPARE(SnackBar::host(o.screen)->currentText(), QStringLiteral("Notifikasi dihapus"));
        QTRY_VERIFY(!ModalOverlay::topmost(window));

        // the Delete key on the current card (the first, unread one)
        list->setFocus();
        list->setCurrentIndex(list->model()->index(0, 0));
        QTest::keyClick(list, Qt::Key_Delete);
        dialog = openDialog(window);
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Hapus Notifikasi"));
        answer(dialog, QStringLiteral("Hapus"));
        QTRY_COMPARE(o.env->notifications->notifications().size(), 3);
        o.screen->setCurrentTab(NotificationScreen::UnreadTab);
        // Three remain (n5, n3, n4) and n5 is the only unread one.
        QCOMPARE(titles(o.screen->visibleNotifications()), QStringList{"Pemeliharaan Sistem"});
        awaitTask(o.env->notifications->fetchNotifications());
        QCOMPARE(o.env->notifications->notifications().size(), 3);
    }

    // A click marks the card read and reacts by kind.
    void clickReactsByKind()
    {
        Opened o = open();
        QVERIFY(o.screen);
        // A local service is registered with sl before any card is clicked.
        VandraNotificationService service;
        sl.registerSingleton<VandraNotificationService>(&service);
        QList<LabListItemModel> opened;
        // The opener records anything passed to it and reports success; the list is checked empty
        // later, so a lab card must not go through this opener.
        notificationHost().setLabDetailOpener([&](const LabListItemModel &item) {
            opened << item;
            return true;
        });
        auto *list = o.screen->findChild<QListView *>(QStringLiteral("notificationList"));
        // Clicks a quarter of the row width left of the centre, e.g. x 200 on an 800-px row.
        auto clickRow = [&](int row) {
            const QRect rect = list->visualRect(list->model()->index(row, 0));
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center() - QPoint(rect.width() / 4, 0));
        };

        // "Sync Gagal": read, and its body on orange, on this screen
        clickRow(1);
        QTRY_COMPARE(SnackBar::host(o.screen)->currentText(),
                     QStringLiteral("Terjadi kesalahan saat sinkronisasi: server tidak menjawab"));
        QCOMPARE(SnackBar::host(o.screen)->currentKind(), SnackBar::Warning);
        // Clicking the unread "Sync Gagal" card takes the unread count from 3 to 2, and the screen
        // stays on top.
        QTRY_COMPARE(o.env->notifications->unreadCount(), 2);
        QCOMPARE(o.env->app->navigator()->top(), o.screen.data());

        // a lab card, even one about a single pushed result, opens the lab
        // work list as a screen of its own above this one: "Daftar Uji Lab"
        Navigator *root = o.env->app->navigator();
        clickRow(0);
        AppBarScreen *labs = nullptr;
        // QTRY with assignment: polls until the root navigator's top is an AppBarScreen and keeps
        // it.
        QTRY_VERIFY((labs = qobject_cast<AppBarScreen *>(root->top())));
        QCOMPARE(labs->objectName(), QStringLiteral("ujiLabListScreen"));
        QCOMPARE(labs->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Daftar Uji Lab"));
        auto *workList = qobject_cast<UjiLabScreen *>(labs->body());
        QVERIFY(workList);
        // Loading the lab list goes to the test server, so up to 20 s are allowed for it to finish
        // without error and become visible.
        QTRY_VERIFY_WITH_TIMEOUT(
            !o.env->ujiLab->isLoadingList() && o.env->ujiLab->listError().isEmpty() && workList->isVisible(), 20000);
        QVERIFY(opened.isEmpty());
        // n1 was unread, so the count drops from 2 to 1.
        QTRY_COMPARE(o.env->notifications->unreadCount(), 1);
        QTest::qWait(200);
        QVERIFY(o.env->app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("notification_daftar_uji_lab.png"))));
        labs->findChild<QToolButton *>(QStringLiteral("appBarBack"))->click();
        QTRY_COMPARE(root->top(), static_cast<QWidget *>(o.screen.data()));

        // an assignment opens the field records: "Data Lapangan"
        const int row = int(titles(o.screen->visibleNotifications()).indexOf(QStringLiteral("Tugas Baru")));
        clickRow(row);
        AppBarScreen *fields = nullptr;
        QTRY_VERIFY((fields = qobject_cast<AppBarScreen *>(root->top())));
        QCOMPARE(fields->objectName(), QStringLiteral("dataLapanganScreen"));
        QCOMPARE(fields->findChild<QLabel *>(QStringLiteral("appBarTitle"))->text(), QStringLiteral("Data Lapangan"));
        QVERIFY(qobject_cast<FitDataLapanganListScreen *>(fields->body()));
        // The field records load in the background; the screenshot waits up to 60 s for the
        // environment to go idle.
        QTRY_VERIFY_WITH_TIMEOUT(o.env->isIdle(), 60000);
        QTest::qWait(200);
        QVERIFY(o.env->app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("notification_data_lapangan.png"))));
        // Escape closes the pushed screen just as the back button did for the lab list.
        QTest::keyClick(fields, Qt::Key_Escape);
        QTRY_COMPARE(root->top(), static_cast<QWidget *>(o.screen.data()));
        QTRY_VERIFY(o.env->isIdle());
    }

    void ageTexts_data()
    {
        // Rows sit at the unit boundaries: 30 s is "just now", 59 min 5 s rounds down to 59
        // minutes, 23 h 59 min to 23 hours, and 25 h gives 1 day.
        QTest::addColumn<qint64>("ageSeconds");
        QTest::addColumn<QString>("text");
        QTest::newRow("30 s") << qint64(30) << QStringLiteral("Baru saja");
        QTest::newRow("59 min") << qint64(59 * 60 + 5) << QStringLiteral("59 menit lalu");
        QTest::newRow("23 h") << qint64(23 * 3600 + 59 * 60) << QStringLiteral("23 jam lalu");
        QTest::newRow("25 h") << qint64(25 * 3600) << QStringLiteral("1 hari lalu");
        QTest::newRow("6 days") << qint64(6 * 24 * 3600) << QStringLiteral("6 hari lalu");
    }
    void ageTexts()
    {
        QFETCH(qint64, ageSeconds);
        QFETCH(QString, text);
        // A fixed now is passed as the second argument, so the texts do not depend on the wall
        // clock.
        const QDateTime now(QDate(2026, 3, 9), QTime(12, 0));
        QCOMPARE(NotificationCard::formatTimestamp(now.addSecs(-ageSeconds), now), text);
        // a week and more: the date without leading zeros
        QCOMPARE(NotificationCard::formatTimestamp(now.addDays(-8), now), QStringLiteral("1/3/2026"));
    }

    // The preferences are kept between openings and decide which kinds pop
    // up; a kind switched off is still stored.
    void preferencesAreKeptAndApplied()
    {
        Opened o = open();
        QVERIFY(o.screen);
        // The settings screen is given the notification provider and pushed over the notification
        // screen.
        auto *settings = new NotificationSettingsScreen(o.env->notifications.get());
        o.env->app->navigator()->push(settings);
        // The stored preferences equal a default NotificationPreferences only because init cleared
        // the settings folder.
        QCOMPARE(settings->preferences(), NotificationPreferences());
        settings->findChild<SwitchRow *>(QStringLiteral("pref_labResultEnabled"))->setChecked(false);
        settings->findChild<SwitchRow *>(QStringLiteral("pref_syncSuccessEnabled"))->setChecked(true);
        QTest::mouseClick(settings->findChild<QPushButton *>(QStringLiteral("saveNotificationSettings")),
                          Qt::LeftButton);
        // Saving pops the settings screen, leaving the notification screen on top.
        QTRY_COMPARE(o.env->app->navigator()->top(), o.screen.data());
        QCOMPARE(SnackBar::host(o.screen)->currentText(), QStringLiteral("Pengaturan notifikasi disimpan"));

        // A fresh screen reads the saved values, which shows they were kept and not only held by
        // the first screen.
        auto *again = new NotificationSettingsScreen(o.env->notifications.get());
        o.env->app->navigator()->push(again);
        QVERIFY(!again->preferences().labResultEnabled);
        QVERIFY(again->preferences().syncSuccessEnabled);
        QVERIFY(!again->findChild<SwitchRow *>(QStringLiteral("pref_labResultEnabled"))->isChecked());

        RecordingNotifier notifier;
        // The recorder replaces the desktop notifier, so pop-ups are recorded instead of shown; it
        // is unset before it goes out of scope.
        DesktopNotifier::setInstance(&notifier);
        VandraNotificationService service;
        sl.registerSingleton<VandraNotificationService>(&service);
        awaitTask(service.initNotifications());
        for (const auto &[kind, title] : {std::pair{NotificationType::labResult, "switched off"},
                                          std::pair{NotificationType::syncSuccess, "switched on"},
                                          std::pair{NotificationType::labCritical, "always"}}) {
            service._showLocalNotification(
                note(QString::fromLatin1(title), QString::fromLatin1(title), "b", kind, false, 0));
        }
        DesktopNotifier::setInstance(nullptr);
        // labResult, switched off, is not shown; syncSuccess, switched on, is shown; labCritical,
        // which has no switch here, is shown too.
        QCOMPARE(notifier.shown, (QStringList{"switched on", "always"}));

        // clear all: "Hapus" empties both tabs, also after the next load
        QTest::mouseClick(again->findChild<QPushButton *>(QStringLiteral("clearAllNotifications")), Qt::LeftButton);
        AlertDialog *dialog = openDialog(o.env->app.get());
        QVERIFY(dialog);
        QCOMPARE(dialog->title(), QStringLiteral("Hapus Semua Notifikasi"));
        answer(dialog, QStringLiteral("Hapus"));
        QTRY_VERIFY(o.env->notifications->notifications().isEmpty());
        QTRY_COMPARE(SnackBar::host(again)->currentText(), QStringLiteral("Semua notifikasi dihapus"));
        awaitTask(o.env->notifications->fetchNotifications());
        // After a reload from the store the list is still empty.
        QVERIFY(o.env->notifications->notifications().isEmpty());
    }

    void screenshots()
    {
        Opened o = open();
        QVERIFY(o.screen);
        // The 100-ms waits give the screens time to paint before each grab.
        QTest::qWait(100);
        QVERIFY(o.env->app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("notifications.png"))));
        auto *settings = new NotificationSettingsScreen(o.env->notifications.get());
        o.env->app->navigator()->push(settings);
        QTest::qWait(100);
        QVERIFY(o.env->app->grab().save(DesktopEnv::screenshotPath(QStringLiteral("notification_settings.png"))));
    }
};

// QTEST_MAIN runs every private slot; the .moc include covers the Q_OBJECT classes in this file,
// RecordingNotifier included.
QTEST_MAIN(NotificationScreensTest)
#include "test_notification_screens.moc"
