// Sign-in state and the user list against a real torvela-server.
#include "provider_fixtures.h"
#include "support/fake_push.h"
#include "support/loopback_proxy.h"
#include "test_tokens.h"

#include "core/di/injection.h"
#include "core/network/db_helper.h"
#include "core/network/sync_service.h"
#include "core/services/vandra_notification_service.h"
#include "core/utils/app_exception.h"
#include "data/repositories/remote/user_repository_remote.h"
#include "providers/auth_provider.h"
#include "providers/user_provider.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace
{

// The one message expected for every refused sign-in, whether from a wrong password, an unknown
// account or an inactive account. It carries the "Exception: " prefix that both
// AppException::toString and the provider's error() report.
const QString kLoginFailed =
    QStringLiteral("Exception: Email atau password salah, atau Anda tidak memiliki wewenang untuk mengakses ini.");

} // namespace

// Drives AuthProvider and UserProvider against the shared test server with a fake push service.
// The regional, the unit and one account per role are created once for all test functions.
class AuthUserProvidersTest : public QObject
{
    Q_OBJECT

private:
    TestServer *m_server = nullptr;
    QString m_regionalId, m_uptId;
    const QString m_regionalName = QStringLiteral("Regional Sumatera Uji");
    const QString m_uptName = QStringLiteral("UPT Medan Uji");
    // Filled once in initTestCase and read by role name; tests that change an account create their
    // own instead.
    QHash<QString, TestServer::Account> m_accounts; // by role
    FakePush m_push;
    VandraNotificationService m_notifications;

    // Reads the user record with the superuser token, bypassing the client under test, so checks
    // see what the server actually stored.
    QJsonObject serverUser(const QString &id)
    {
        return m_server
            ->request("GET", QStringLiteral("/api/collections/users/records/") + id, {}, m_server->superuserToken())
            .json;
    }

private Q_SLOTS:
    // The regional is created first because the unit needs its id, and every account needs both
    // ids. The fake push instance is installed before any test signs in, because sign-in
    // subscribes to topics.
    void initTestCase()
    {
        m_server = &TestServer::shared();
        m_regionalId = m_server->createRegional(m_regionalName);
        m_uptId = m_server->createUpt(m_uptName, m_regionalId);
        for (const QString role : {"Superuser", "Pusat", "Regional", "UPT", "User"})
            m_accounts.insert(role, m_server->createAccount(role, m_uptId, m_regionalId));
        PushMessaging::setInstance(&m_push);
        sl.registerSingleton<VandraNotificationService>(&m_notifications);
    }

    // Clears the push instance so nothing keeps pointing at m_push once the test object is gone.
    void cleanupTestCase()
    {
        sl.reset();
        PushMessaging::setInstance(nullptr);
    }

    // Resets the fake before each test, so topic checks see only that test's subscriptions and a
    // failTopics flag set by one test does not carry over to the next.
    void init()
    {
        m_push.topics.clear();
        m_push.failTopics = false;
    }

    void signInAsEachRole_data()
    {
        QTest::addColumn<QString>("role");
        for (const char *role : {"Superuser", "Pusat", "Regional", "UPT", "User"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }

    // A fresh session starts signed out. loadingSeen records isLoading at each changed signal, and
    // the expected {true, false} means exactly two emissions: one when loading starts and one when
    // it ends.
    void signInAsEachRole()
    {
        QFETCH(QString, role);
        const TestServer::Account account = m_accounts.value(role);
        auto session = ClientSession::start(m_server->url());
        UserRepositoryRemote repository(*session->service);
        AuthProvider auth(repository);
        QVERIFY(!auth.currentUser());
        QVERIFY(!auth.isAuthenticated());

        QSignalSpy changed(&auth, &AuthProvider::changed);
        QList<bool> loadingSeen;
        connect(&auth, &AuthProvider::changed, this, [&] { loadingSeen << auth.isLoading(); });
        awaitTask(auth.login(account.email, account.password));

        QVERIFY(auth.currentUser());
        QCOMPARE(auth.currentUser()->id, account.id);
        QCOMPARE(auth.currentUser()->role, role);
        QCOMPARE(auth.currentUser()->idUpt, m_uptId);
        QCOMPARE(auth.currentUser()->uptName, std::optional<QString>(m_uptName));
        QCOMPARE(auth.currentUser()->regionalName, std::optional<QString>(m_regionalName));
        QVERIFY(auth.isAuthenticated());
        QVERIFY(!auth.isLoading());
        QVERIFY(auth.error().isEmpty());
        QCOMPARE(loadingSeen, (QList<bool>{true, false}));

        // The push token lands on the user's record and the device joins the
        // role's topic.
        QCOMPARE(m_push.topics, QStringList{QStringLiteral("role_") + role});
        // The token the fake push service handed out must be the one the server now stores as
        // fcm_token.
        QCOMPARE(serverUser(account.id).value(QStringLiteral("fcm_token")).toString(), *m_push.token);

        // Signing out leaves every topic again.
        awaitTask(auth.logout());
        QVERIFY(m_push.topics.isEmpty());
    }

    // The inactive account is created here, when the rows are built, and switched off with a
    // superuser PATCH of is_active before refusedSignIn runs with it.
    void refusedSignIn_data()
    {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");

        const TestServer::Account user = m_accounts.value(QStringLiteral("User"));
        QTest::newRow("wrong password") << user.email << QStringLiteral("not-the-password");
        QTest::newRow("unknown account") << QStringLiteral("nobody@torvela.test") << user.password;

        // An account that the server does not let in ends in the same message.
        TestServer::Account inactive = m_server->createAccount(QStringLiteral("User"), m_uptId, m_regionalId);
        m_server->request("PATCH", QStringLiteral("/api/collections/users/records/") + inactive.id,
                          {{QStringLiteral("is_active"), false}}, m_server->superuserToken());
        QTest::newRow("inactive account") << inactive.email << inactive.password;
    }

    // Starts already signed in as Pusat, so the test can check that a refused sign-in keeps the
    // earlier session. The failure both throws and stays in error().
    void refusedSignIn()
    {
        QFETCH(QString, email);
        QFETCH(QString, password);
        const TestServer::Account pusat = m_accounts.value(QStringLiteral("Pusat"));
        auto session = ClientSession::signedIn(m_server->url(), pusat);
        UserRepositoryRemote repository(*session->service);
        AuthProvider auth(repository);
        // No login call is needed here: the provider already holds the user from the signed-in
        // session when it is constructed.
        QCOMPARE(auth.currentUser()->id, pusat.id);

        bool failed = false;
        try {
            awaitTask(auth.login(email, password));
        } catch (const AppException &e) {
            failed = true;
            QCOMPARE(e.toString(), kLoginFailed);
        }
        QVERIFY(failed);
        QCOMPARE(auth.error(), kLoginFailed);
        QVERIFY(!auth.isLoading());
        // The previous sign-in stays.
        QCOMPARE(auth.currentUser()->id, pusat.id);
        QVERIFY(auth.isAuthenticated());
        QVERIFY(m_push.topics.isEmpty());

        // clearError empties the stored message without touching the session.
        auth.clearError();
        QVERIFY(auth.error().isEmpty());
    }

    // The fake's subscription call fails, and the sign-in must fail with it, with the fake's
    // message in error(), rather than ignore it.
    void topicFailureFailsSignIn()
    {
        m_push.failTopics = true;
        const TestServer::Account upt = m_accounts.value(QStringLiteral("UPT"));
        auto session = ClientSession::start(m_server->url());
        UserRepositoryRemote repository(*session->service);
        AuthProvider auth(repository);
        QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(auth.login(upt.email, upt.password)));
        QCOMPARE(auth.error(), QStringLiteral("Exception: topic service down"));
        QVERIFY(!auth.isLoading());
    }

    // One keychain outlives three services, standing for three runs of the application. flush
    // waits until the session is written, so the "pb_auth" checks see the final state.
    void signOutClearsStoredSession()
    {
        const TestServer::Account upt = m_accounts.value(QStringLiteral("UPT"));
        auto keychain = std::make_unique<MemorySecretStore>();
        {
            PocketBaseService service;
            awaitTask(service.initialize(QUrl(m_server->url()), keychain.get()));
            UserRepositoryRemote repository(service);
            AuthProvider auth(repository);
            awaitTask(auth.login(upt.email, upt.password));
            QVERIFY(awaitTask(service.authStore()->flush()));
            QVERIFY(keychain->contains(QStringLiteral("pb_auth")));
        }
        {
            // A restart with the stored session is signed in before any
            // screen asks, with the unit and regional names.
            PocketBaseService service;
            awaitTask(service.initialize(QUrl(m_server->url()), keychain.get()));
            UserRepositoryRemote repository(service);
            AuthProvider auth(repository);
            // Signed in from the stored session alone, without any login call.
            QVERIFY(auth.isAuthenticated());
            QCOMPARE(auth.currentUser()->id, upt.id);
            QCOMPARE(auth.currentUser()->uptName, std::optional<QString>(m_uptName));

            QSignalSpy changed(&auth, &AuthProvider::changed);
            awaitTask(auth.logout());
            // Signing out emits changed exactly once.
            QCOMPARE(changed.count(), 1);
            QVERIFY(!auth.currentUser());
            QVERIFY(!auth.isAuthenticated());
            QVERIFY(auth.error().isEmpty());
            QVERIFY(awaitTask(service.authStore()->flush()));
            QVERIFY(!keychain->contains(QStringLiteral("pb_auth")));
        }
        {
            PocketBaseService service;
            awaitTask(service.initialize(QUrl(m_server->url()), keychain.get()));
            UserRepositoryRemote repository(service);
            AuthProvider auth(repository);
            QVERIFY(!auth.currentUser());
            QVERIFY(!auth.isAuthenticated());
        }
    }

    // withExpiry rewrites the token so that it expired 60 seconds ago, and the same record is
    // saved back with it. The user is still known, but isAuthenticated is false, so authentication
    // depends on the token's expiry and not only on a stored record.
    void expiredSessionIsNotAuthenticated()
    {
        const TestServer::Account user = m_accounts.value(QStringLiteral("User"));
        auto session = ClientSession::signedIn(m_server->url(), user);
        UserRepositoryRemote repository(*session->service);
        AuthProvider auth(repository);
        QVERIFY(auth.isAuthenticated());

        AuthStore *store = session->service->authStore();
        const QString expired =
            withExpiry(store->token(), QDateTime::currentDateTimeUtc().addSecs(-60).toSecsSinceEpoch());
        store->save(expired, store->record());
        QVERIFY(auth.currentUser());
        QVERIFY(!auth.isAuthenticated());
    }

    // Uses its own new account so that renaming it does not disturb the shared per-role accounts.
    // The superuser rename is not seen until fetchCurrentUser reloads the record.
    void profileReloadAndUpdate()
    {
        const TestServer::Account user = m_server->createAccount(QStringLiteral("User"), m_uptId, m_regionalId);
        auto session = ClientSession::signedIn(m_server->url(), user);
        UserRepositoryRemote repository(*session->service);
        AuthProvider auth(repository);

        m_server->request("PATCH", QStringLiteral("/api/collections/users/records/") + user.id,
                          {{QStringLiteral("name"), QStringLiteral("Nama Baru Admin")}}, m_server->superuserToken());
        QVERIFY(auth.currentUser()->name != QStringLiteral("Nama Baru Admin"));
        awaitTask(auth.fetchCurrentUser());
        QCOMPARE(auth.currentUser()->name, QStringLiteral("Nama Baru Admin"));
        QCOMPARE(auth.currentUser()->regionalName, std::optional<QString>(m_regionalName));

        // Only the given fields are sent; the integer hp comes back as a qint64.
        awaitTask(auth.updateProfile(
            {{QStringLiteral("name"), QStringLiteral("Nama Sendiri")}, {QStringLiteral("hp"), 812345}}));
        QCOMPARE(auth.currentUser()->name, QStringLiteral("Nama Sendiri"));
        QCOMPARE(auth.currentUser()->hp, qint64(812345));
        QCOMPARE(serverUser(user.id).value(QStringLiteral("name")).toString(), QStringLiteral("Nama Sendiri"));

        // A user may not change their own role: the failure reaches the
        // caller, and the record stays as it was.
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 awaitTask(auth.updateProfile({{QStringLiteral("role"), QStringLiteral("Pusat")}})));
        QCOMPARE(auth.error(), QStringLiteral("Exception: Gagal memperbarui data. Anda mungkin tidak memiliki "
                                              "wewenang untuk melakukan aksi ini."));
        QCOMPARE(auth.currentUser()->role, QStringLiteral("User"));
        QVERIFY(!auth.isLoading());

        // A reload that the server refuses keeps the record and does not throw.
        session->service->authStore()->save(QStringLiteral("invalid"), session->service->authStore()->record());
        // With the token replaced by "invalid", the reload is refused. That is reported only
        // through error(), and the cached user stays.
        awaitTask(auth.fetchCurrentUser());
        QCOMPARE(auth.error(), QStringLiteral("Exception: Maaf, Anda tidak memiliki akses untuk melihat detail "
                                              "pengguna ini."));
        QCOMPARE(auth.currentUser()->name, QStringLiteral("Nama Sendiri"));
    }

    // With nobody signed in, both calls return without emitting changed.
    void signedOutOperationsDoNothing()
    {
        auto session = ClientSession::start(m_server->url());
        UserRepositoryRemote repository(*session->service);
        AuthProvider auth(repository);
        QSignalSpy changed(&auth, &AuthProvider::changed);
        awaitTask(auth.fetchCurrentUser());
        awaitTask(auth.updateProfile({{QStringLiteral("name"), QStringLiteral("x")}}));
        QCOMPARE(changed.count(), 0);
    }

    // The database file is created empty in a temporary directory before DbHelper opens it, so the
    // SyncService that UserProvider listens to has a database.
    void userPagesCreationAndSyncReload()
    {
        // Pusat reads every account.
        const TestServer::Account pusat = m_accounts.value(QStringLiteral("Pusat"));
        auto session = ClientSession::signedIn(m_server->url(), pusat);
        UserRepositoryRemote repository(*session->service);
        QTemporaryDir dir;
        QFile(QDir(dir.path()).filePath(QLatin1String(DbHelper::FileName))).open(QIODevice::WriteOnly);
        DbHelper db(dir.path());
        SyncService sync(*session->service, db);
        UserProvider users(repository, sync);

        // Page 1 with 2 per page. At least 6 accounts exist: the five from initTestCase plus the
        // inactive one added for refusedSignIn, which runs earlier in declaration order.
        awaitTask(users.fetchUsersPaginated(1, 2));
        QVERIFY(users.error().isEmpty());
        QCOMPARE(users.users().size(), 2);
        const int total = users.totalItems();
        QVERIFY(total >= 6);
        QVERIFY(users.hasMore());
        const QString firstId = users.users().first().id;

        // Page 2 is appended: 4 rows, the first unchanged, and index 2 starts the new page.
        awaitTask(users.fetchUsersPaginated(2, 2));
        QCOMPARE(users.users().size(), 4);
        QCOMPARE(users.users().first().id, firstId);
        QVERIFY(users.users().at(2).id != firstId);

        // A failed page leaves the pages loaded before in place.
        awaitTask(users.fetchUsersPaginated(3, 2, QStringLiteral("no_such_field = 1")));
        QCOMPARE(users.error(),
                 QStringLiteral("Exception: Maaf, Anda tidak memiliki akses untuk melihat daftar pengguna."));
        QCOMPARE(users.users().size(), 4);
        QCOMPARE(users.totalItems(), total);
        QVERIFY(!users.isLoading());

        // The filter goes to the server unchanged.
        awaitTask(users.fetchUsersPaginated(1, 30, QStringLiteral("role = \"Regional\"")));
        QVERIFY(users.error().isEmpty());
        QVERIFY(!users.users().isEmpty());
        for (const UserModel &u : users.users())
            QCOMPARE(u.role, QStringLiteral("Regional"));

        // A new account comes first and is counted without a reload.
        awaitTask(users.fetchUsersPaginated(1, 30));
        const int before = users.totalItems();
        // A millisecond timestamp in the email keeps it unique across runs on the shared server.
        const QString email = QStringLiteral("baru-%1@torvela.test").arg(QDateTime::currentMSecsSinceEpoch());
        const QString password = TestServer::randomPassword();
        const UserModel created = awaitTask(users.createUser({{QStringLiteral("email"), email},
                                                              {QStringLiteral("password"), password},
                                                              {QStringLiteral("passwordConfirm"), password},
                                                              {QStringLiteral("name"), QStringLiteral("Pusat Baru")},
                                                              {QStringLiteral("role"), QStringLiteral("Pusat")},
                                                              {QStringLiteral("id_upt"), pusat.idUpt},
                                                              {QStringLiteral("id_regional"), pusat.idRegional},
                                                              {QStringLiteral("is_active"), true}}));
        // The new account is placed first in the list and comes back with its unit name.
        QCOMPARE(users.users().first().id, created.id);
        QCOMPARE(created.uptName, std::optional<QString>(m_uptName));
        QCOMPARE(users.totalItems(), before + 1);

        // Pusat may not create a Superuser: the failure reaches the caller.
        const int listed = users.users().size();
        // Only a role is sent, and the server refuses it. The list and count are left as they
        // were.
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 awaitTask(users.createUser({{QStringLiteral("role"), QStringLiteral("Superuser")}})));
        QCOMPARE(users.error(), QStringLiteral("Exception: Gagal membuat user baru. Silakan periksa data input Anda."));
        QCOMPARE(users.users().size(), listed);
        QCOMPARE(users.totalItems(), before + 1);

        // A successful synchronisation run refreshes the count only: the
        // list keeps its rows (userListKeepsTheLatestAnswer shows the count
        // moving).
        const int rows = users.users().size();
        // More than one row is needed because the sync refresh asks for page 1 with 1 per page;
        // had it replaced the rows, the list would shrink to 1.
        QVERIFY(rows > 1);
        awaitTask(sync.startSync());
        QVERIFY2(sync.syncStatus() == QStringLiteral("Synchronization completed successfully."),
                 qPrintable(sync.syncStatus()));
        // The refresh that the sync run starts finishes on its own, so the test waits up to 30 s
        // for loading to end.
        QTRY_VERIFY_WITH_TIMEOUT(!users.isLoading(), 30000);
        QCOMPARE(users.users().size(), rows);
        QCOMPARE(users.totalItems(), before + 1);

        // After dispose, runs no longer reach it.
        awaitTask(users.fetchUsersPaginated(1, 5));
        // After dispose, a sync run must not reach the provider. processEvents lets any queued
        // work run before changed is counted, and the list keeps the 5 rows fetched just before.
        users.dispose();
        QSignalSpy changed(&users, &UserProvider::changed);
        awaitTask(sync.startSync());
        QCoreApplication::processEvents();
        QCOMPARE(changed.count(), 0);
        QCOMPARE(users.users().size(), 5);
    }

    // The latest list request wins, whichever answer comes last; and the
    // count a synchronisation run refreshes leaves an open page's rows.
    void userListKeepsTheLatestAnswer()
    {
        const TestServer::Account pusat = m_accounts.value(QStringLiteral("Pusat"));
        // All requests go through the proxy so that single answers can be delayed.
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        auto session = ClientSession::signedIn(proxy.url(), pusat);
        UserRepositoryRemote repository(*session->service);
        QTemporaryDir dir;
        QFile(QDir(dir.path()).filePath(QLatin1String(DbHelper::FileName))).open(QIODevice::WriteOnly);
        DbHelper db(dir.path());
        SyncService sync(*session->service, db);
        UserProvider users(repository, sync);

        // The dashboard's count request goes first and answers last.
        LoopbackProxy::Rule slow{QStringLiteral("perPage=1&"), 1, LoopbackProxy::Fault::Delay};
        // Delays by 700 ms requests whose text contains "perPage=1&", which matches the one-row
        // count request below.
        slow.delayMs = 700;
        proxy.addRule(slow);
        // Started but not awaited: the 5-row request is sent after it and finishes first, so the
        // count's late answer must not replace those rows.
        QCoro::Task<void> count = users.fetchUsersPaginated(1, 1);
        awaitTask(users.fetchUsersPaginated(1, 5));
        QCOMPARE(users.users().size(), 5);
        QVERIFY(!users.isLoading());
        const int countAnswers = proxy.answeredCount();
        awaitTask(std::move(count));
        // The proxy's answer count shows that the late answer really arrived and was ignored, not
        // dropped.
        QCOMPARE(proxy.answeredCount(), countAnswers + 1); // its answer did come
        QCOMPARE(users.users().size(), 5);
        QVERIFY(!users.isLoading());
        QVERIFY(users.error().isEmpty());

        // A run while the page is open: a new account is counted, the rows stay.
        proxy.clearRules();
        // The rules are cleared so the sync run's requests are not delayed. The account is created
        // straight on the server, and the request log is cleared so that only requests made by the
        // sync run are checked.
        const int before = users.totalItems();
        m_server->createAccount(QStringLiteral("User"), m_uptId, m_regionalId);
        proxy.clearRequests();
        const SyncOutcome outcome = awaitTask(sync.startSync());
        QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));
        // The count is refreshed asynchronously after the run, hence the wait of up to 30 s; the
        // logged one-row request shows where the new count came from.
        QTRY_COMPARE_WITH_TIMEOUT(users.totalItems(), before + 1, 30000);
        QVERIFY(!proxy.requestsContaining(QStringLiteral("/users/records?page=1&perPage=1&")).isEmpty());
        QCOMPARE(users.users().size(), 5);
        QVERIFY(!users.isLoading());
    }
};

// Runs the tests under a core application without a GUI, which provides the event loop that
// awaitTask and the QTRY checks rely on.
QTEST_GUILESS_MAIN(AuthUserProvidersTest)
#include "test_auth_user_providers.moc"
