// The OS keychain behind the stored sign-in. Run through
// run_keychain_test.sh, which provides a bus-less run and a private
// Secret Service session.
#include "support/await_task.h"
#include "test_tokens.h"

#include "core/network/auth_store.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_keychain.h"

#include <QRandomGenerator>
#include <QtTest>

using namespace std::chrono_literals;

class KeychainTest : public QObject
{
    Q_OBJECT

private:
    static QString mode() { return qEnvironmentVariable("TORVELA_KEYCHAIN_MODE"); }

    // A fresh service name per run keeps runs apart.
    static QString serviceName()
    {
        static const QString name =
            QStringLiteral("TORVELA-test-%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        return name;
    }

    static QString validToken()
    {
        return makeToken({{QStringLiteral("id"), QStringLiteral("u1")},
                          {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600}});
    }

private Q_SLOTS:
    void initTestCase()
    {
        const QString skip = qEnvironmentVariable("TORVELA_KEYCHAIN_SKIP");
        if (!skip.isEmpty())
            QSKIP(qPrintable(skip));
        if (mode().isEmpty())
            QSKIP("run through run_keychain_test.sh");
    }

    void noSecretServiceMeansSignedOut()
    {
        if (mode() != QLatin1String("nobus"))
            QSKIP("only without a session bus");
        KeychainSecretStore keychain(serviceName());
        const auto read = awaitTask(keychain.readSecret(QStringLiteral("pb_auth")));
        QCOMPARE(read.status, SecretStore::ReadResult::Failed);
        QVERIFY(!read.error.isEmpty());

        // Start-up goes on signed out; a sign-in works but is not remembered.
        PocketBaseService service;
        awaitTask(service.initialize(QUrl(QStringLiteral("http://127.0.0.1:1")), &keychain));
        QVERIFY(service.isInitialized());
        QVERIFY(!service.isAuthenticated());
        service.authStore()->save(validToken(), {{QStringLiteral("id"), QStringLiteral("u1")}});
        QVERIFY(service.isAuthenticated());
        QVERIFY(!awaitTask(service.authStore()->flush()));
    }

    void secretsRoundTrip()
    {
        if (mode() != QLatin1String("session"))
            QSKIP("needs the private Secret Service session");
        KeychainSecretStore keychain(serviceName());
        const QString key = QStringLiteral("roundtrip");
        QCOMPARE(awaitTask(keychain.readSecret(key)).status, SecretStore::ReadResult::NotFound);

        const QString value = QStringLiteral(R"({"token":"a.b.c","model":{"name":"Ñoño ✓"}})");
        const auto written = awaitTask(keychain.writeSecret(key, value));
        QVERIFY2(written.ok, qPrintable(written.error));
        const auto read = awaitTask(keychain.readSecret(key));
        QCOMPARE(read.status, SecretStore::ReadResult::Found);
        QCOMPARE(read.value, value);

        QVERIFY(awaitTask(keychain.removeSecret(key)).ok);
        QCOMPARE(awaitTask(keychain.readSecret(key)).status, SecretStore::ReadResult::NotFound);
        QVERIFY(awaitTask(keychain.removeSecret(key)).ok); // removing nothing is fine
    }

    void signInSurvivesRestartInKeychain()
    {
        if (mode() != QLatin1String("session"))
            QSKIP("needs the private Secret Service session");
        const QString token = validToken();
        {
            KeychainSecretStore keychain(serviceName());
            PocketBaseService first;
            awaitTask(first.initialize(QUrl(QStringLiteral("http://127.0.0.1:1")), &keychain));
            QVERIFY(!first.isAuthenticated());
            first.authStore()->save(token, {{QStringLiteral("id"), QStringLiteral("u1")}});
            QVERIFY(awaitTask(first.authStore()->flush()));
        }
        {
            KeychainSecretStore keychain(serviceName());
            PocketBaseService second;
            awaitTask(second.initialize(QUrl(QStringLiteral("http://127.0.0.1:1")), &keychain));
            QVERIFY(second.isAuthenticated());
            QCOMPARE(second.authStore()->token(), token);
            QCOMPARE(second.currentUserId().value_or(QString()), QStringLiteral("u1"));
            second.authStore()->clear();
            QVERIFY(awaitTask(second.authStore()->flush()));
        }
        KeychainSecretStore keychain(serviceName());
        QCOMPARE(awaitTask(keychain.readSecret(QStringLiteral("pb_auth"))).status, SecretStore::ReadResult::NotFound);
    }
};

QTEST_GUILESS_MAIN(KeychainTest)
#include "test_keychain.moc"
