// Push messages over the server's realtime channel, end to end: the server
// writes a message when a lab result turns critical, the client of a
// central-staff account stores and shows it, a client of another role gets
// nothing, and a client keeps its messages across a server restart.
#include "notification_fakes.h"
#include "providers/provider_fixtures.h"
#include "support/notification_host.h"

#include "core/di/injection.h"
#include "core/services/realtime_push_messaging.h"
#include "core/services/vandra_notification_service.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/auth_provider.h"
#include "providers/notification_provider.h"
#include "support/log_capture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

namespace
{

// One running application as far as push messages go: its own backend
// session, the realtime push service selected, the state holders the
// notification service looks up, and a recorder for desktop pop-ups.
struct PushClient {
    explicit PushClient(const QString &url)
        : session(ClientSession::start(url)), repository(*session->service), auth(repository),
          notifications(*store.store), push(session->service->client())
    {
        push.setReconnectDelays(200, 1000);
        PushMessaging::setInstance(&push);
        DesktopNotifier::setInstance(&notifier);
        sl.reset();
        sl.registerSingleton<VandraNotificationService>(&service);
        sl.registerSingleton<AuthProvider>(&auth);
        sl.registerSingleton<NotificationProvider>(&notifications);
        registerNotificationHost();
        notifications.follow(auth);
        awaitTask(push.initialize());
        awaitTask(service.initNotifications());
    }
    ~PushClient()
    {
        sl.reset();
        PushMessaging::setInstance(nullptr);
        DesktopNotifier::setInstance(nullptr);
    }

    void login(const TestServer::Account &account) { awaitTask(auth.login(account.email, account.password)); }

    int storedWithData(const QString &key, const QString &value)
    {
        awaitTask(notifications.fetchNotifications());
        int n = 0;
        for (const NotificationModel &m : notifications.notifications())
            n += m.data && m.data->value(key).toString() == value;
        return n;
    }

    std::unique_ptr<ClientSession> session;
    UserRepositoryRemote repository;
    AuthProvider auth;
    TempStore store;
    NotificationProvider notifications;
    RealtimePushMessaging push;
    RecordingNotifier notifier;
    VandraNotificationService service;
};

} // namespace

class RealtimePushTest : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TestServer> m_server;
    QHash<QString, TestServer::Account> m_accounts; // by role
    QString m_field;
    QString m_kode;
    QStringList m_targets;

    // A critical result saved by the lab officer through the REST API, as
    // the lab result form saves it; returns its id.
    QString saveCriticalResult()
    {
        const TestServer::Account &officer = m_accounts.value(QStringLiteral("User"));
        const QString token = m_server->signIn(officer.email, officer.password);
        const QString target = m_server
                                   ->createRecordAsSuperuser(QStringLiteral("fit_opt_target"),
                                                             {{"name", QStringLiteral("OPT %1").arg(m_targets.size())}})
                                   .value(QStringLiteral("id"))
                                   .toString();
        m_targets << target;
        const TestServer::Reply reply =
            m_server->request("POST", QStringLiteral("/api/collections/fit_data_laboratorium/records"),
                              {{"id_user", officer.id},
                               {"id_data_lapangan", m_field},
                               {"id_opt_target", target},
                               {"hasil_cek", true},
                               {"optk", true},
                               {"golongan_optk", "A2 luar daerah sebar"},
                               {"kode_lab", "LAB-RT"},
                               {"tipe_pengujian", "Mandiri"},
                               {"status_verifikasi", "Pending"}},
                              token);
        if (reply.status != 200)
            qFatal("lab result refused: %s", reply.body.constData());
        return reply.json.value(QStringLiteral("id")).toString();
    }

    // A push message written straight into the server's store, as its own
    // hooks write one.
    void pushMessage(const QString &topic, const QString &title)
    {
        m_server->createRecordAsSuperuser(QStringLiteral("push_messages"),
                                          {{QStringLiteral("topic"), topic}, {QStringLiteral("title"), title}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        qRegisterMetaType<RemoteMessage>();
        m_server = std::make_unique<TestServer>();
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        for (const QString role : {"Pusat", "User"})
            m_accounts.insert(role, m_server->createAccount(role));
        const FieldMasters masters = FieldMasters::create(*m_server, QStringLiteral("Push"));
        const QJsonObject field = createFieldRecord(*m_server, m_accounts.value(QStringLiteral("User")), masters,
                                                    QStringLiteral("02022026-BGR-TAN-007"));
        m_field = field.value(QStringLiteral("id")).toString();
        m_kode = field.value(QStringLiteral("kode_sampel_lapangan")).toString();
    }

    void cleanupTestCase() { m_server.reset(); }

    // Start-up picks the realtime channel when the server answers, and
    // stays with "unavailable" when it does not; the log says which.
    void startUpChoosesThePushService_data()
    {
        QTest::addColumn<bool>("reachable");
        QTest::newRow("server answers") << true;
        QTest::newRow("server down") << false;
    }
    void startUpChoosesThePushService()
    {
        QFETCH(bool, reachable);
        // port 9 (discard): nothing listens there on a test machine
        const QString url = reachable ? m_server->url() : QStringLiteral("http://127.0.0.1:9");
        auto session = ClientSession::start(url);
        QObject owner;
        LogCapture log;
        const bool available = awaitTask(RealtimePushMessaging::installForStartUp(session->service->client(), &owner));
        QCOMPARE(available, reachable);
        QCOMPARE(PushMessaging::instance().isAvailable(), reachable);
        QCOMPARE(log.contains(QStringLiteral("Push messaging available (server realtime channel)")), reachable);
        QCOMPARE(log.startingWith(QStringLiteral("Firebase initialization error")).size(), reachable ? 0 : 1);
        PushMessaging::setInstance(nullptr);
    }

    // A critical result reaches the central staff's client within two
    // seconds: stored and shown. A client on another role's topic receives
    // nothing.
    void criticalResultReachesCentralStaffOnly()
    {
        // the other role's client: only the push service, with its own session
        auto userSession = ClientSession::signedIn(m_server->url(), m_accounts.value(QStringLiteral("User")));
        RealtimePushMessaging userPush(userSession->service->client());
        QSignalSpy userReceived(&userPush, &PushMessaging::messageReceived);
        awaitTask(userPush.subscribeToTopic(QStringLiteral("role_User")));

        LogCapture log;
        PushClient pusat(m_server->url());
        pusat.login(m_accounts.value(QStringLiteral("Pusat")));
        QCOMPARE(pusat.push.topics(), QStringList{QStringLiteral("role_Pusat")});
        QTRY_VERIFY_WITH_TIMEOUT(pusat.push.isConnected(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(userPush.isConnected(), 10000);

        QElapsedTimer clock;
        clock.start();
        const QString idLab = saveCriticalResult();
        QTRY_VERIFY_WITH_TIMEOUT(pusat.storedWithData(QStringLiteral("id_lab"), idLab) == 1, 2000);
        QTRY_COMPARE_WITH_TIMEOUT(pusat.notifier.shown.size(), 1, 2000 - int(clock.elapsed()));

        const NotificationModel stored = pusat.notifications.notifications().first();
        QCOMPARE(stored.title, QStringLiteral("Hasil Lab Kritis: %1").arg(m_kode));
        QCOMPARE(stored.type, NotificationType::labResult);
        QCOMPARE(stored.data->value(QStringLiteral("sample_code")).toString(), m_kode);
        QCOMPARE(stored.userId, m_accounts.value(QStringLiteral("Pusat")).id);
        QCOMPARE(pusat.notifier.shown.first().title, stored.title);
        QCOMPARE(pusat.notifier.shown.first().payload, stored.id);

        // The other role got nothing, and nothing came twice: a message for
        // each topic written after the result reaches its client after
        // anything the result would have sent down the same channel.
        pushMessage(QStringLiteral("role_User"), QStringLiteral("After the result (User)"));
        pushMessage(QStringLiteral("role_Pusat"), QStringLiteral("After the result (Pusat)"));
        QTRY_COMPARE_WITH_TIMEOUT(userReceived.count(), 1, 10000);
        QCOMPARE(userReceived.first().at(0).value<RemoteMessage>().title,
                 std::optional<QString>(QStringLiteral("After the result (User)")));
        QTRY_COMPARE_WITH_TIMEOUT(pusat.notifier.shown.size(), 2, 10000);
        QCOMPARE(pusat.notifier.shown.at(1).title, QStringLiteral("After the result (Pusat)"));
    }

    // The server goes away while the client runs; a message created right
    // after it is back arrives once, and nothing arrives twice.
    void reconnectsAfterServerRestart()
    {
        PushClient pusat(m_server->url());
        pusat.login(m_accounts.value(QStringLiteral("Pusat")));
        QTRY_VERIFY_WITH_TIMEOUT(pusat.push.isConnected(), 10000);
        QSignalSpy received(&pusat.push, &PushMessaging::messageReceived);
        const QString before = saveCriticalResult();
        QTRY_VERIFY_WITH_TIMEOUT(pusat.storedWithData(QStringLiteral("id_lab"), before) == 1, 5000);

        QString error;
        QVERIFY2(m_server->restart(&error), qPrintable(error));
        const QString after = saveCriticalResult();

        QTRY_VERIFY_WITH_TIMEOUT(pusat.push.isConnected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pusat.storedWithData(QStringLiteral("id_lab"), after) == 1, 5000);
        // Another reconnect must not bring anything back. What the client
        // missed arrives in order of creation, the last message fetched
        // again included (fetched from its time on): once one written after
        // the restart is stored, anything brought back would be too.
        QVERIFY2(m_server->restart(&error), qPrintable(error));
        const QString barrier = saveCriticalResult();
        QTRY_VERIFY_WITH_TIMEOUT(pusat.push.isConnected(), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(pusat.storedWithData(QStringLiteral("id_lab"), barrier) == 1, 5000);

        QStringList ids;
        for (const QList<QVariant> &args : received)
            ids << args.at(0).value<RemoteMessage>().messageId;
        QCOMPARE(ids.size(), 3);
        QCOMPARE(QSet<QString>(ids.cbegin(), ids.cend()).size(), 3);
        QCOMPARE(pusat.notifier.shown.size(), 3);
        QCOMPARE(pusat.storedWithData(QStringLiteral("id_lab"), after), 1);
        QCOMPARE(pusat.storedWithData(QStringLiteral("id_lab"), before), 1);
    }

    // Signing out leaves the topic and closes the channel.
    void signOutLeavesTheTopic()
    {
        PushClient pusat(m_server->url());
        pusat.login(m_accounts.value(QStringLiteral("Pusat")));
        QTRY_VERIFY_WITH_TIMEOUT(pusat.push.isConnected(), 10000);
        awaitTask(pusat.auth.logout());
        QTRY_VERIFY(pusat.push.topics().isEmpty());
        QVERIFY(!pusat.push.isConnected());
        QSignalSpy received(&pusat.push, &PushMessaging::messageReceived);

        // A client still on the topic sees the message arrive: the server
        // has sent it to the topic by then.
        auto watcherSession = ClientSession::signedIn(m_server->url(), m_accounts.value(QStringLiteral("Pusat")));
        RealtimePushMessaging watcher(watcherSession->service->client());
        QSignalSpy watched(&watcher, &PushMessaging::messageReceived);
        awaitTask(watcher.subscribeToTopic(QStringLiteral("role_Pusat")));
        QTRY_VERIFY_WITH_TIMEOUT(watcher.isConnected(), 10000);
        const QString idLab = saveCriticalResult();
        const auto arrived = [&] {
            for (const QList<QVariant> &args : watched)
                if (args.at(0).value<RemoteMessage>().data.value(QStringLiteral("id_lab")).toString() == idLab)
                    return true;
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(arrived(), 10000);
        QCOMPARE(received.count(), 0);
        QCOMPARE(pusat.notifier.shown.size(), 0);
        QVERIFY(!pusat.push.isConnected());
    }
};

QTEST_GUILESS_MAIN(RealtimePushTest)
#include "test_realtime_push.moc"
