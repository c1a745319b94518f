// The test harness itself: a fresh server answers, accounts of each role can
// sign in, and the server refuses what it must refuse.
#include <QJsonArray>
#include <QtTest>

#include "support/test_server.h"

class TestServerSmoke : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void health()
    {
        // Only the status of the shared server's health route is checked; the body is not looked
        // at.
        auto r = TestServer::shared().request("GET", QStringLiteral("/api/health"));
        QCOMPARE(r.status, 200);
    }

    void accountsOfEveryRoleSignIn_data()
    {
        QTest::addColumn<QString>("role");
        // One data row per role; the row's tag is the role name, so a failure names the role that
        // broke.
        for (const char *role : {"Superuser", "Pusat", "Regional", "UPT", "User"})
            QTest::newRow(role) << QString::fromLatin1(role);
    }
    void accountsOfEveryRoleSignIn()
    {
        QFETCH(QString, role);
        auto &server = TestServer::shared();
        const auto account = server.createAccount(role);
        QVERIFY(!account.id.isEmpty());
        // The stored record must carry the requested role, so an account the server created with
        // some other role fails here.
        QCOMPARE(account.record.value("role").toString(), role);
        QVERIFY(!server.signIn(account.email, account.password).isEmpty());
        // A password with one extra character must give an empty token, which is how signIn
        // reports a refusal.
        QVERIFY(server.signIn(account.email, account.password + "x").isEmpty());
    }

    void signedOutRequestsAreRefused()
    {
        auto &server = TestServer::shared();
        const auto pusat = server.createAccount(QStringLiteral("Pusat"));
        const QString token = server.signIn(pusat.email, pusat.password);

        // Guests see nothing; the same request signed in sees the record.
        const QString path = QStringLiteral("/api/collections/fit_upt/records");
        const auto guest = server.request("GET", path);
        // A guest passes with either a refusing status or a 200 with no items, since a list can
        // answer 200 with every record filtered out.
        QVERIFY(guest.status != 200 || guest.json.value("items").toArray().isEmpty());
        const auto signedIn = server.request("GET", path, {}, token);
        QCOMPARE(signedIn.status, 200);
        // Relies on the shared server already holding at least one fit_upt record that a Pusat
        // account may read.
        QVERIFY(!signedIn.json.value("items").toArray().isEmpty());

        // Public sign-up is off.
        const QString pw = TestServer::randomPassword();
        const auto signUp = server.request(
            "POST", QStringLiteral("/api/collections/users/records"),
            {{"email", "stranger@torvela.test"}, {"password", pw}, {"passwordConfirm", pw}, {"role", "Pusat"}});
        // Any 4xx or 5xx status counts as refused; the body becomes the failure message.
        QVERIFY2(signUp.status >= 400, signUp.body.constData());
    }

    void yearlyReportViewAnswersForPusat()
    {
        auto &server = TestServer::shared();
        const auto pusat = server.createAccount(QStringLiteral("Pusat"));
        const QString token = server.signIn(pusat.email, pusat.password);
        const auto r = server.request("GET", QStringLiteral("/api/collections/view_report_2026/records"), {}, token);
        QCOMPARE(r.status, 200);
        // Only the presence of an items key is checked; an empty list still passes.
        QVERIFY(r.json.contains("items"));
    }
};

QTEST_GUILESS_MAIN(TestServerSmoke)
#include "test_server_smoke.moc"
