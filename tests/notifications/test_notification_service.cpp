// The notification service with the application's other parts against a
// real torvela-server: sign-in with and without push messages, the critical
// finding for central staff, the synchronisation outcome, and opening a lab
// result message.
#include "notification_fakes.h"
#include "providers/provider_fixtures.h"
#include "support/notification_host.h"

#include "core/di/injection.h"
#include "core/network/sync_service.h"
#include "core/services/vandra_notification_service.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/auth_provider.h"
#include "providers/notification_provider.h"
#include "providers/uji_lab_provider.h"
#include "support/log_capture.h"

#include <QDir>
#include <QSqlQuery>
#include <QtTest>

namespace
{

// A signed-out client with the state holders the service looks up, all
// registered as the application registers them.
struct App {
    // Members are built in declaration order, so session must precede repository (which uses its
    // service) and store must precede notifications (which uses its store). Reordering the fields
    // would hand either constructor an object that does not exist yet.
    explicit App(const QString &url)
        : session(ClientSession::start(url)), repository(*session->service), auth(repository),
          notifications(*store.store)
    {
        // Clears whatever an earlier test left in the shared registry before this App's members
        // are registered in it.
        sl.reset();
        // The registry keeps the addresses of this App's members, so any lookup through sl is
        // valid only while the App is alive.
        sl.registerSingleton<VandraNotificationService>(&service);
        sl.registerSingleton<AuthProvider>(&auth);
        sl.registerSingleton<NotificationProvider>(&notifications);
        registerNotificationHost();
        // Ties the list to the signed-in account. eachAccountSeesOnlyItsOwnNotifications depends
        // on this: sign-in shows that account's rows and sign-out empties the list.
        notifications.follow(auth);
    }
    // Waits up to 10 seconds for a pending load to settle. The qWaitFor result is discarded, so a
    // timeout here does not fail the test.
    ~App()
    {
        (void)QTest::qWaitFor([&] { return !notifications.isLoading(); }, 10000);
        // Clears the registry in the destructor body, which runs before the members it points at
        // are destroyed.
        sl.reset();
    }

    // Blocks until the sign-in task ends. Failures are not thrown here; callers read auth.error()
    // afterwards.
    void login(const TestServer::Account &account) { awaitTask(auth.login(account.email, account.password)); }

    // Declared first because the repository constructor dereferences its service.
    std::unique_ptr<ClientSession> session;
    UserRepositoryRemote repository;
    AuthProvider auth;
    // Declared before notifications because the provider is built on store.store. Its helper and
    // dir are also used directly by the synchronisation tests.
    TempStore store;
    NotificationProvider notifications;
    // Declared last, so it is destroyed first, while everything it might look up still exists.
    VandraNotificationService service;
};

// Keeps the list's order, so comparisons also check newest-first sorting.
QStringList titles(const QList<NotificationModel> &list)
{
    QStringList out;
    for (const NotificationModel &n : list)
        out << n.title;
    return out;
}

} // namespace

// Every test builds its own App against the shared server. The accounts and the lab record are
// created once in initTestCase and reused across tests.
class NotificationServiceTest : public QObject
{
    Q_OBJECT

private:
    // Points at the shared server instance; the test does not own it.
    TestServer *m_server = nullptr;
    // One account per role, created once. A test that must start with an untouched account, such
    // as the sign-in test, creates its own instead.
    QHash<QString, TestServer::Account> m_accounts; // by role
    // Id of the lab record created in initTestCase. The lab-detail test expects exactly this id
    // back from the opener.
    QString m_idLab;
    // Sample code of the field record behind that lab result, checked on the item handed to the
    // opener.
    QString m_kodeSampel;

    // Reads the user record with the superuser token and returns its fcm_token field. A missing
    // field gives an empty string, because an undefined JSON value converts to an empty QString.
    QString fcmTokenOnServer(const QString &userId)
    {
        return m_server
            ->request("GET", QStringLiteral("/api/collections/users/records/") + userId, {}, m_server->superuserToken())
            .json.value(QStringLiteral("fcm_token"))
            .toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        m_server = &TestServer::shared();
        // Creates one account per role through the server, keyed by the role text used later in
        // lookups such as m_accounts.value("UPT").
        for (const QString role : {"Pusat", "Regional", "UPT"})
            m_accounts.insert(role, m_server->createAccount(role));

        // One sample of the UPT officer with a target pest and its lab result.
        const TestServer::Account &officer = m_accounts.value(QStringLiteral("UPT"));
        const FieldMasters masters = FieldMasters::create(*m_server, QStringLiteral("Notifikasi"));
        // A target pest record. Its id links both the field record and the lab record to the same
        // target.
        const QString optTarget = recordId(m_server->createRecordAsSuperuser(
            QStringLiteral("fit_opt_target"), {{"name", "Ralstonia solanacearum"}, {"golongan", "Bakteri"}}));
        // The field record belongs to the UPT officer. Its generated sample code is kept for the
        // lab-detail comparison.
        const QJsonObject field =
            createFieldRecord(*m_server, officer, masters, QStringLiteral("01012026-BGR-TAN-001"));
        m_kodeSampel = field.value(QStringLiteral("kode_sampel_lapangan")).toString();
        // Attaches the target pest to the field record before the lab result refers to both.
        m_server->createRecordAsSuperuser(QStringLiteral("fit_data_opt_target"),
                                          {{"id_data_lapangan", recordId(field)}, {"id_opt_target", optTarget}});
        // The check date is now in ISO form, so the lab result is current whenever the suite runs.
        const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
        // Carries the officer's UPT and regional ids together with the field and target ids. When
        // the lab list is fetched for the Pusat account, this record can then be found by id.
        m_idLab = recordId(m_server->createRecordAsSuperuser(QStringLiteral("fit_data_laboratorium"),
                                                             {{"id_user", officer.id},
                                                              {"id_upt", officer.idUpt},
                                                              {"id_regional", officer.idRegional},
                                                              {"id_data_lapangan", recordId(field)},
                                                              {"id_opt_target", optTarget},
                                                              {"tgl_periksa", now},
                                                              {"kode_lab", "LAB-NOTIF-01"},
                                                              {"tipe_pengujian", "Mandiri"},
                                                              {"hasil_cek", true},
                                                              {"optk", true},
                                                              {"nama_optk", "Ralstonia solanacearum"},
                                                              {"status_verifikasi", "Pending"},
                                                              {"golongan_optk", "A1"},
                                                              {"metode_uji", "PCR (Convent)"}}));
    }

    // Resets the push instance after every test, so a row that sets no push service really has
    // none.
    void cleanup() { PushMessaging::setInstance(nullptr); }

    void signInUsesPushOnlyWhenItIsAvailable_data()
    {
        // Each row runs the same sign-in and sign-out, once without a push instance and once with
        // a FakePush.
        QTest::addColumn<bool>("pushAvailable");
        QTest::newRow("no push service") << false;
        QTest::newRow("push service") << true;
    }
    // A fresh account per row means the server's fcm_token starts empty and no topic is left over
    // from the other row.
    void signInUsesPushOnlyWhenItIsAvailable()
    {
        QFETCH(bool, pushAvailable);
        const TestServer::Account account = m_server->createAccount(QStringLiteral("UPT"));
        // Declared before the App, so it outlives it; cleanup later removes it from PushMessaging.
        FakePush push;
        if (pushAvailable)
            PushMessaging::setInstance(&push);
        // Created before the App so that messages logged during construction and sign-in are
        // captured.
        LogCapture log;
        App app(m_server->url());
        // Initialised before sign-in, in the same order as the application.
        awaitTask(app.service.initNotifications());

        app.login(account);
        QVERIFY2(app.auth.error().isEmpty(), qPrintable(app.auth.error()));
        QCOMPARE(app.auth.currentUser()->id, account.id);
        // With push, sign-in writes the FakePush device token to the user record. Without push,
        // the field stays empty.
        QCOMPARE(fcmTokenOnServer(account.id), pushAvailable ? QStringLiteral("device-token-1") : QString());
        // Sign-in subscribes to one topic named after the account's role.
        QCOMPARE(push.topics, pushAvailable ? QStringList{"role_UPT"} : QStringList{});

        // Sign-out must succeed and leave no error, whether or not a push service exists.
        awaitTask(app.auth.logout());
        QVERIFY(!app.auth.currentUser());
        QVERIFY2(app.auth.error().isEmpty(), qPrintable(app.auth.error()));
        // Polled rather than checked once, because the topic removal is only expected to have
        // finished within the wait.
        QTRY_VERIFY(push.topics.isEmpty());
        // Missing push is not treated as a failure: no critical line and no token error is logged
        // in either row.
        QVERIFY(log.startingWith(QStringLiteral("CRITICAL")).isEmpty());
        QVERIFY(log.startingWith(QStringLiteral("Error getting FCM token")).isEmpty());
    }

    void criticalFindingReachesOnlyCentralStaff_data()
    {
        // Each role plus a row where no account is signed in. The empty role is the marker for
        // that row.
        QTest::addColumn<QString>("role"); // empty: nobody signed in
        QTest::newRow("Pusat") << "Pusat";
        QTest::newRow("Regional") << "Regional";
        QTest::newRow("UPT") << "UPT";
        QTest::newRow("nobody signed in") << "";
    }
    // The notice is expected to be logged for the Pusat role in every row, but stored only when
    // the signed-in account is itself Pusat.
    void criticalFindingReachesOnlyCentralStaff()
    {
        QFETCH(QString, role);
        LogCapture log;
        App app(m_server->url());
        // The empty-role row stays signed out.
        if (!role.isEmpty())
            app.login(m_accounts.value(role));

        // Identical call in every row. Only the signed-in role changes the outcome.
        awaitTask(app.service.notifyPusatForLabResult(QStringLiteral("LAB-2026-001"), QStringLiteral("A1")));

        // The trigger line is followed by a title line and a body line. The next two checks read
        // them by position from this index.
        const int at = log.indexOf(QStringLiteral("NOTIFICATION TRIGGERED FOR ROLE: Pusat"));
        QVERIFY2(at >= 0, qPrintable(log.tail()));
        // QStringList::value returns an empty string past the end, so a log that stops early fails
        // the compare instead of crashing.
        QCOMPARE(log.lines().value(at + 1), QStringLiteral("Title: Hasil Lab Kritis: LAB-2026-001"));
        QCOMPARE(log.lines().value(at + 2), QStringLiteral("Body: Hasil Lab A1 terdeteksi di luar wilayah."));

        // For the signed-out row, value() on a missing key gives a default-constructed account,
        // and that query is expected to return nothing.
        const QList<NotificationModel> stored = awaitTask(app.store.store->getNotifications(m_accounts.value(role).id));
        if (role != QLatin1String("Pusat")) {
            QVERIFY(stored.isEmpty());
            return;
        }
        QCOMPARE(stored.size(), 1);
        const NotificationModel &n = stored.first();
        QCOMPARE(n.title, QStringLiteral("Hasil Lab Kritis: LAB-2026-001"));
        QCOMPARE(n.body, QStringLiteral("Hasil Lab A1 terdeteksi di luar wilayah."));
        QCOMPARE(n.type.value(), QStringLiteral("lab_critical"));
        QCOMPARE(n.userId, m_accounts.value(role).id);
        // The stored data names the lab-result type and the sample code passed in, not the stored
        // type lab_critical.
        QCOMPARE(n.data.value_or(QVariantMap()),
                 (QVariantMap{{"type", "lab_result"}, {"sample_code", "LAB-2026-001"}}));
        // The provider follows the signed-in account, so the new unread row shows up in its count.
        QCOMPARE(app.notifications.unreadCount(), 1);
    }

    // Two accounts on one computer and one offline database: each sees only
    // its own notifications, signing out hides them, and they are there
    // again when the same account signs in again.
    void eachAccountSeesOnlyItsOwnNotifications()
    {
        App app(m_server->url());
        const TestServer::Account &upt = m_accounts.value(QStringLiteral("UPT"));
        const TestServer::Account &pusat = m_accounts.value(QStringLiteral("Pusat"));
        // Waits for any load the last sign-in or sign-out started, then reads titles in list
        // order.
        const auto listed = [&] {
            (void)QTest::qWaitFor([&] { return !app.notifications.isLoading(); }, 10000);
            return titles(app.notifications.notifications());
        };

        app.login(upt);
        // No user id is passed, so the row is expected to go to the account signed in now.
        awaitTask(app.service.createLocalNotification(QStringLiteral("Hasil Lab Baru: S-1"), QStringLiteral("b"),
                                                      NotificationType::labResult));
        // Checked right after creation, before waiting for any reload.
        QCOMPARE(app.notifications.notifications().first().userId, upt.id);
        QCOMPARE(listed(), QStringList{"Hasil Lab Baru: S-1"});

        awaitTask(app.auth.logout());
        // Sign-out empties the visible list, although the row stays in the store.
        QCOMPARE(listed(), QStringList{});
        // Recorded while nobody is signed in: it belongs to no account.
        awaitTask(app.service.createLocalNotification(QStringLiteral("Sync Gagal"), QStringLiteral("b"),
                                                      NotificationType::syncError));
        // With nobody signed in, the new row takes the nobody() marker instead of an account id.
        QCOMPARE(app.notifications.notifications().first().userId, NotificationModel::nobody());

        app.login(pusat);
        // Pusat sees neither the UPT row nor the nobody row, so the list and the unread count
        // start empty.
        QCOMPARE(listed(), QStringList{});
        QCOMPARE(app.notifications.unreadCount(), 0);
        // The critical finding lands in the signed-in Pusat account's list.
        awaitTask(app.service.notifyPusatForLabResult(QStringLiteral("LAB-2026-009"), QStringLiteral("A1")));
        QCOMPARE(listed(), QStringList{"Hasil Lab Kritis: LAB-2026-009"});
        // What the other account's list offers cannot reach this one's rows.
        const QString uptNote = awaitTask(app.store.store->getNotifications(upt.id)).first().id;
        awaitTask(app.notifications.markAsRead(uptNote));
        awaitTask(app.notifications.deleteNotification(uptNote));
        awaitTask(app.notifications.markAllAsRead());
        // markAllAsRead covered only the Pusat row, so nothing unread remains in this list.
        QCOMPARE(app.notifications.unreadCount(), 0);

        awaitTask(app.auth.logout());
        app.login(upt);
        // The UPT row survived the delete and is still unread after the markAsRead tried from the
        // other session.
        QCOMPARE(listed(), QStringList{"Hasil Lab Baru: S-1"});
        QCOMPARE(app.notifications.unreadCount(), 1);
        // Pusat's row is stored under its own id and was marked read by markAllAsRead.
        QCOMPARE(titles(awaitTask(app.store.store->getNotifications(pusat.id))),
                 QStringList{"Hasil Lab Kritis: LAB-2026-009"});
        QVERIFY(awaitTask(app.store.store->getNotifications(pusat.id)).first().isRead);
    }

    void synchronisationOutcomesAreRecorded()
    {
        const TestServer::Account &upt = m_accounts.value(QStringLiteral("UPT"));
        App app(m_server->url());
        app.login(upt);
        // The engine works on the same offline database as the store.
        SyncService sync(*app.session->service, *app.store.helper);
        // Photos go under the temporary directory, which the TempStore owns.
        sync.setPhotosDirectory(QDir(app.store.dir.path()).filePath(QStringLiteral("photos")));
        // The notifier is resolved through the registry each time it is needed, which here yields
        // the App's service registered in the constructor.
        sync.setNotifierLookup([] { return sl.tryGet<VandraNotificationService>(); });

        // A first full run against the server. Its success is expected to leave exactly one
        // notification.
        awaitTask(sync.startSync());
        QCOMPARE(sync.syncStatus(), QStringLiteral("Synchronization completed successfully."));
        QList<NotificationModel> stored = awaitTask(app.store.store->getNotifications(upt.id));
        QCOMPARE(titles(stored), QStringList{"Sync Berhasil"});
        QCOMPARE(stored.first().body, QStringLiteral("Data berhasil disinkronisasi dengan server"));
        QCOMPARE(stored.first().type.value(), QStringLiteral("sync_success"));
        QCOMPARE(stored.first().userId, upt.id);
        // Only the key is checked; the timestamp value depends on when the run happened.
        QVERIFY(stored.first().data.value_or(QVariantMap()).contains(QStringLiteral("timestamp")));

        // A local table the run needs is gone: the run fails and says so.
        QSqlQuery drop(awaitTask(app.store.helper->database()));
        QVERIFY(drop.exec(QStringLiteral("DROP TABLE fit_opt_target")));
        awaitTask(sync.startSync());
        // The status starts with a fixed prefix followed by the error text; the message is printed
        // if the check fails.
        QVERIFY2(sync.syncStatus().startsWith(QStringLiteral("Synchronization failed: ")),
                 qPrintable(sync.syncStatus()));
        stored = awaitTask(app.store.store->getNotifications(upt.id));
        // Newest first: the failure recorded by the second run comes before the earlier success.
        QCOMPARE(titles(stored), (QStringList{"Sync Gagal", "Sync Berhasil"}));
        const NotificationModel &failed = stored.first();
        QCOMPARE(failed.type.value(), QStringLiteral("sync_error"));
        // The error text is read back from the stored data, so the body check below does not
        // depend on the exact database message.
        const QString error = failed.data.value_or(QVariantMap()).value(QStringLiteral("error")).toString();
        QVERIFY(!error.isEmpty());
        // The body is the fixed prefix followed by the same error text kept in data.
        QCOMPARE(failed.body, QStringLiteral("Terjadi kesalahan saat sinkronisasi: ") + error);
        // Both synchronisation notifications stay unread until the user opens them.
        QCOMPARE(app.notifications.unreadCount(), 2);
    }

    void openingALabResultMessageOpensItsDetail_data()
    {
        // The three rows are: a known id with a window, an unknown id, and a known id whose opener
        // reports it cannot show the screen.
        QTest::addColumn<bool>("known");       // the message names the stored lab result
        QTest::addColumn<bool>("windowReady"); // the opener can show the screen
        QTest::addColumn<bool>("expectNotFound");
        QTest::newRow("known result") << true << true << false;
        QTest::newRow("unknown result") << false << true << true;
        // The opener is still called with the found item, but its false answer produces the same
        // not-found line as an unknown id.
        QTest::newRow("no window yet") << true << false << true;
    }
    void openingALabResultMessageOpensItsDetail()
    {
        QFETCH(bool, known);
        QFETCH(bool, windowReady);
        QFETCH(bool, expectNotFound);

        LogCapture log;
        App app(m_server->url());
        app.login(m_accounts.value(QStringLiteral("Pusat")));
        SyncService sync(*app.session->service, *app.store.helper);
        // Registered so the message handler can find the lab list. The no-lab-list row of
        // openedMessageIsMarkedRead shows the lookup error logged otherwise.
        UjiLabProvider lab(*app.session->service, sync);
        sl.registerSingleton<UjiLabProvider>(&lab);
        QList<LabListItemModel> opened;
        // Records each item it receives and answers with the row's windowReady value.
        notificationHost().setLabDetailOpener([&](const LabListItemModel &item) {
            opened << item;
            return windowReady;
        });
        // A stored notification whose id matches the message id, so opening the message can mark
        // it read.
        awaitTask(app.notifications.addNotification([&] {
            NotificationModel n;
            n.id = QStringLiteral("push-1");
            n.userId = m_accounts.value(QStringLiteral("Pusat")).id;
            n.title = QStringLiteral("Hasil Lab");
            n.body = QStringLiteral("b");
            n.createdAt = QDateTime::currentDateTime();
            return n;
        }()));

        // The unknown case uses an id that names no stored lab record.
        const QString idLab = known ? m_idLab : QStringLiteral("zzzzzzzzzzzzzzz");
        RemoteMessage message;
        message.messageId = QStringLiteral("push-1");
        message.data = {{"type", "lab_result"}, {"id_lab", idLab}};
        // The list is empty before the handler runs, so any item it finds must come from a fetch
        // the handler starts.
        QVERIFY(lab.labItems().isEmpty());
        // Called directly, so no push instance is needed to deliver the opened message.
        app.service._handleMessageOpenedApp(message);

        const QString deepLink = QStringLiteral("Deep linking to Lab Detail for ID: ") + idLab;
        const QString notFound = QStringLiteral("Item not found in list after fetch");
        // The list is loaded first, then the item is looked for in it.
        QTRY_VERIFY2(!opened.isEmpty() || log.contains(notFound), qPrintable(log.tail()));
        QVERIFY(log.contains(deepLink));
        // The fetch happens in every row, including when the id is unknown.
        QVERIFY(!lab.labItems().isEmpty());
        QCOMPARE(log.contains(notFound), expectNotFound);
        if (known) {
            QCOMPARE(opened.size(), 1);
            QCOMPARE(opened.first().idLab.value_or(QString()), m_idLab);
            QCOMPARE(opened.first().kodeSampelLapangan, m_kodeSampel);
        } else {
            QVERIFY(opened.isEmpty());
        }
        // The notification is marked read in every row, whatever became of the navigation.
        QTRY_VERIFY(app.notifications.notifications().first().isRead);
    }
};

// A console application; the event loop still runs, which the QTRY waits and awaited tasks need.
QTEST_GUILESS_MAIN(NotificationServiceTest)
#include "test_notification_service.moc"
