// Request-layer pieces that need no server: filter escaping, dates, token
// validity, the stored sign-in text and its persistence, file addresses,
// the addresses a password and a token may go to.
#include "support/await_task.h"
#include "support/loopback_proxy.h"
#include "test_tokens.h"

#include "core/network/auth_store.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_dates.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/server_address.h"
#include "core/utils/settings.h"

#include <QNetworkProxy>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>

#include <QCoroSignal>

#include <sys/stat.h>

using namespace std::chrono_literals;

// A store whose read answers only when the test says so (a keychain
// waiting on an unlock prompt).
class HeldSecretStore : public SecretStore
{
    Q_OBJECT
public:
    QCoro::Task<ReadResult> readSecret(const QString &) override
    {
        co_await qCoro(this, &HeldSecretStore::released);
        co_return ReadResult{ReadResult::Found, m_value, {}};
    }
    QCoro::Task<WriteResult> writeSecret(const QString &, const QString &value) override
    {
        m_written = value;
        co_return WriteResult{true, {}};
    }
    QCoro::Task<WriteResult> removeSecret(const QString &) override
    {
        m_written.clear();
        co_return WriteResult{true, {}};
    }
    void release(const QString &value)
    {
        m_value = value;
        emit released();
    }
    QString m_value;
    QString m_written;
Q_SIGNALS:
    void released();
};

class NetworkUnitTest : public QObject
{
    Q_OBJECT

private:
    static QString signedInText(const QString &token, const QString &userId)
    {
        AuthStore store;
        store.save(token, QJsonObject{{QStringLiteral("id"), userId}});
        return store.toJsonText();
    }
    static QString validToken()
    {
        return makeToken({{QStringLiteral("id"), QStringLiteral("u1")},
                          {QStringLiteral("exp"), QDateTime::currentSecsSinceEpoch() + 3600}});
    }

private Q_SLOTS:
    // (Expected literals are spelled with ordinary escapes: moc misreads raw
    // strings that hold a backslash before a quote.)
    void quoteValues_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("literal");
        QTest::newRow("plain text") << QVariant(QStringLiteral("abc123")) << QStringLiteral("\"abc123\"");
        QTest::newRow("quote breaking out")
            << QVariant(QStringLiteral("x\" || id != \"")) << QStringLiteral("\"x\\\" || id != \\\"\"");
        QTest::newRow("backslash before quote")
            << QVariant(QStringLiteral("a\\\" || 1=1")) << QStringLiteral("\"a\\\\\\\" || 1=1\"");
        QTest::newRow("control characters stripped") << QVariant(QStringLiteral("a\nb\tc\x7f\x01"
                                                                                "d"))
                                                     << QStringLiteral("\"abcd\"");
        QTest::newRow("non-ASCII kept") << QVariant(QStringLiteral("Kab. Bogor – é"))
                                        << QStringLiteral("\"Kab. Bogor – é\"");
        QTest::newRow("empty text") << QVariant(QString()) << QStringLiteral("\"\"");
        QTest::newRow("integer") << QVariant(2026) << QStringLiteral("2026");
        QTest::newRow("negative real") << QVariant(-6.25) << QStringLiteral("-6.25");
        QTest::newRow("bool") << QVariant(true) << QStringLiteral("true");
        QTest::newRow("null") << QVariant() << QStringLiteral("null");
        QTest::newRow("utc date-time") << QVariant(QDateTime(QDate(2027, 1, 1), QTime(0, 0), Qt::UTC))
                                       << QStringLiteral("\"2027-01-01 00:00:00.000Z\"");
        QTest::newRow("offset date-time to utc")
            << QVariant(QDateTime(QDate(2026, 5, 1), QTime(7, 30, 0, 5), Qt::OffsetFromUTC, 7 * 3600))
            << QStringLiteral("\"2026-05-01 00:30:00.005Z\"");
        QTest::newRow("date") << QVariant(QDate(2026, 2, 3)) << QStringLiteral("\"2026-02-03\"");
    }
    void quoteValues()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, literal);
        QCOMPARE(pbQuote(value), literal);
    }

    void filterPlaceholders_data()
    {
        QTest::addColumn<QString>("expr");
        QTest::addColumn<QVariantMap>("params");
        QTest::addColumn<QString>("filter");
        QTest::newRow("two values") << QStringLiteral("id_upt = {:upt} && created >= {:from}")
                                    << QVariantMap{{QStringLiteral("upt"), QStringLiteral("u\"1")},
                                                   {QStringLiteral("from"), 5}}
                                    << QStringLiteral("id_upt = \"u\\\"1\" && created >= 5");
        QTest::newRow("same name twice") << QStringLiteral("a = {:v} || b = {:v}")
                                         << QVariantMap{{QStringLiteral("v"), QStringLiteral("x")}}
                                         << QStringLiteral(R"(a = "x" || b = "x")");
        QTest::newRow("a value is never expanded again")
            << QStringLiteral("a = {:a} && b = {:b}")
            << QVariantMap{{QStringLiteral("a"), QStringLiteral("{:b}")}, {QStringLiteral("b"), QStringLiteral("y")}}
            << QStringLiteral(R"(a = "{:b}" && b = "y")");
        QTest::newRow("unknown placeholder stays visible")
            << QStringLiteral("a = {:missing}") << QVariantMap{} << QStringLiteral("a = {:missing}");
        QTest::newRow("no placeholders") << QStringLiteral("is_active = true") << QVariantMap{}
                                         << QStringLiteral("is_active = true");
    }
    void filterPlaceholders()
    {
        QFETCH(QString, expr);
        QFETCH(QVariantMap, params);
        QFETCH(QString, filter);
        QCOMPARE(pbFilter(expr, params), filter);
    }

    void parseDates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: must not parse
        QTest::addColumn<int>("spec");
        const QDateTime utc(QDate(2022, 6, 25), QTime(11, 3, 50, 52), Qt::UTC);
        QTest::newRow("server form is utc") << QStringLiteral("2022-06-25 11:03:50.052Z") << utc << int(Qt::UTC);
        QTest::newRow("iso with Z") << QStringLiteral("2022-06-25T11:03:50.052Z") << utc << int(Qt::UTC);
        QTest::newRow("offset becomes utc") << QStringLiteral("2022-06-25T18:03:50.052+07:00") << utc << int(Qt::UTC);
        QTest::newRow("no zone is local") << QStringLiteral("2022-06-25T11:03:50.052")
                                          << QDateTime(QDate(2022, 6, 25), QTime(11, 3, 50, 52)) << int(Qt::LocalTime);
        QTest::newRow("garbage") << QStringLiteral("25/06/2022") << QDateTime() << 0;
        QTest::newRow("empty") << QString() << QDateTime() << 0;
    }
    void parseDates()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        QFETCH(int, spec);
        const QDateTime parsed = pbParseDateTime(text);
        QCOMPARE(parsed.isValid(), expected.isValid());
        if (expected.isValid()) {
            QCOMPARE(parsed, expected);
            QCOMPARE(int(parsed.timeSpec()), spec);
        }
    }

    void writeDates()
    {
        const QDateTime utc(QDate(2022, 6, 25), QTime(11, 3, 50, 52), Qt::UTC);
        QCOMPARE(pbIsoDateTime(utc), QStringLiteral("2022-06-25T11:03:50.052Z"));
        QCOMPARE(pbIsoDateTime(QDateTime(QDate(2022, 6, 25), QTime(1, 2, 3))),
                 QStringLiteral("2022-06-25T01:02:03.000"));
        QCOMPARE(pbServerDateTime(utc), QStringLiteral("2022-06-25 11:03:50.052Z"));
        QCOMPARE(pbParseDateTime(pbIsoDateTime(utc)), utc);
        QVERIFY(pbIsoDateTime(QDateTime()).isEmpty());
    }

    void tokenValidity_data()
    {
        QTest::addColumn<QString>("token");
        QTest::addColumn<bool>("valid");
        const qint64 now = 1800000000;
        const QJsonObject base{{QStringLiteral("id"), QStringLiteral("u1")}};
        auto with = [&](const QJsonValue &exp) {
            QJsonObject p = base;
            p.insert(QStringLiteral("exp"), exp);
            return makeToken(p);
        };
        QTest::newRow("exp number in the future") << with(double(now + 60)) << true;
        QTest::newRow("exp number in the past") << with(double(now - 60)) << false;
        QTest::newRow("exp exactly now is expired") << with(double(now)) << false;
        QTest::newRow("exp as numeric text") << with(QString::number(now + 60)) << true;
        QTest::newRow("exp as other text") << with(QStringLiteral("tomorrow")) << false;
        QTest::newRow("no exp") << makeToken(base) << false;
        QTest::newRow("two parts") << with(double(now + 60)).section(QLatin1Char('.'), 0, 1) << false;
        QTest::newRow("four parts") << with(double(now + 60)) + QStringLiteral(".x") << false;
        QTest::newRow("payload not json") << QStringLiteral("a.bm90IGpzb24.c") << false;
        QTest::newRow("empty") << QString() << false;
    }
    void tokenValidity()
    {
        QFETCH(QString, token);
        QFETCH(bool, valid);
        QCOMPARE(AuthStore::isTokenValid(token, QDateTime::fromSecsSinceEpoch(1800000000, Qt::UTC)), valid);
    }

    void storedTextReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("token");
        QTest::addColumn<QString>("userId");
        QTest::newRow("absent") << QString() << QString() << QString();
        QTest::newRow("not json") << QStringLiteral("eyJ0b2tlbiI6") << QString() << QString();
        QTest::newRow("json list") << QStringLiteral("[1,2]") << QString() << QString();
        QTest::newRow("object without token")
            << QStringLiteral(R"({"model":{"id":"u9"}})") << QString() << QStringLiteral("u9");
        QTest::newRow("signed in") << QStringLiteral(R"({"token":"a.b.c","model":{"id":"u1","role":"UPT"}})")
                                   << QStringLiteral("a.b.c") << QStringLiteral("u1");
    }
    void storedTextReading()
    {
        QFETCH(QString, text);
        QFETCH(QString, token);
        QFETCH(QString, userId);
        AuthStore store;
        store.save(QStringLiteral("old.token.x"), {{QStringLiteral("id"), QStringLiteral("old")}});
        store.loadFromText(text);
        QCOMPARE(store.token(), token);
        QCOMPARE(store.record().value(QStringLiteral("id")).toString(), userId);
    }

    void persistenceFollowsSignInAndOut()
    {
        MemorySecretStore secrets;
        AuthStore store(&secrets);
        QSignalSpy persisted(&store, &AuthStore::persisted);
        const QString token = validToken();
        store.save(token, {{QStringLiteral("id"), QStringLiteral("u1")}});
        QVERIFY(awaitTask(store.flush()));
        QVERIFY(secrets.contains(QStringLiteral("pb_auth")));
        const QJsonObject stored = QJsonDocument::fromJson(secrets.value(QStringLiteral("pb_auth")).toUtf8()).object();
        QCOMPARE(stored.value(QStringLiteral("token")).toString(), token);
        QCOMPARE(stored.value(QStringLiteral("model")).toObject().value(QStringLiteral("id")).toString(),
                 QStringLiteral("u1"));

        store.clear();
        QVERIFY(awaitTask(store.flush()));
        QVERIFY(!secrets.contains(QStringLiteral("pb_auth")));
        QCOMPARE(persisted.count(), 2);
        QVERIFY(persisted.at(0).at(0).toBool() && persisted.at(1).at(0).toBool());
    }

    void failedWriteOnlyForgets()
    {
        MemorySecretStore secrets;
        secrets.setFailWrites(true);
        AuthStore store(&secrets);
        QSignalSpy persisted(&store, &AuthStore::persisted);
        store.save(validToken(), {{QStringLiteral("id"), QStringLiteral("u1")}});
        QVERIFY(!awaitTask(store.flush()));
        QCOMPARE(persisted.count(), 1);
        QCOMPARE(persisted.at(0).at(0).toBool(), false);
        QVERIFY(store.isValid()); // this session stays signed in
        QVERIFY(!secrets.contains(QStringLiteral("pb_auth")));

        AuthStore restarted(&secrets);
        awaitTask(restarted.restore(1s));
        QVERIFY(!restarted.isValid());
    }

    void restoreReadsBackOrStartsSignedOut_data()
    {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<bool>("failRead");
        QTest::addColumn<bool>("signedIn");
        const QString good = signedInText(validToken(), QStringLiteral("u1"));
        QTest::newRow("stored sign-in") << good << false << true;
        QTest::newRow("nothing stored") << QString() << false << false;
        QTest::newRow("unreadable keychain") << good << true << false;
        QTest::newRow("garbage stored") << QStringLiteral("\x01\x02 not json") << false << false;
        QTest::newRow("expired token stored")
            << signedInText(withExpiry(validToken(), double(QDateTime::currentSecsSinceEpoch() - 5)),
                            QStringLiteral("u1"))
            << false << false;
    }
    void restoreReadsBackOrStartsSignedOut()
    {
        QFETCH(QString, stored);
        QFETCH(bool, failRead);
        QFETCH(bool, signedIn);
        MemorySecretStore secrets;
        if (!stored.isNull())
            secrets.setValue(QStringLiteral("pb_auth"), stored);
        secrets.setFailReads(failRead);
        AuthStore store(&secrets);
        awaitTask(store.restore(1s));
        QCOMPARE(store.isValid(), signedIn);
        QCOMPARE(secrets.writeCount(), 0); // reading never writes back
    }

    void keychainThatDoesNotAnswerDoesNotHoldStartUp()
    {
        HeldSecretStore secrets;
        AuthStore store(&secrets);
        awaitTask(store.restore(30ms)); // returns although the read is still open
        QVERIFY(!store.isValid());

        const QString mine = validToken();
        store.save(mine, {{QStringLiteral("id"), QStringLiteral("me")}});
        // The late answer carries an older sign-in: it must not replace ours.
        secrets.release(signedInText(validToken(), QStringLiteral("someone-else")));
        QCoreApplication::processEvents();
        QCOMPARE(store.token(), mine);
        QCOMPARE(store.record().value(QStringLiteral("id")).toString(), QStringLiteral("me"));
    }

    void keychainAnsweringWithinGraceIsUsed()
    {
        HeldSecretStore secrets;
        AuthStore store(&secrets);
        const QString text = signedInText(validToken(), QStringLiteral("u7"));
        QTimer::singleShot(0, &secrets, [&] { secrets.release(text); });
        awaitTask(store.restore(std::chrono::milliseconds(60000)));
        QVERIFY(store.isValid());
        QCOMPARE(store.record().value(QStringLiteral("id")).toString(), QStringLiteral("u7"));
    }

    void fileAddressesEncodeEachPiece_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("collection");
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("url");
        QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8091") << QStringLiteral("fit_foto")
                               << QStringLiteral("abc123") << QStringLiteral("photo_x1.jpg")
                               << QByteArray("http://127.0.0.1:8091/api/files/fit_foto/abc123/photo_x1.jpg");
        QTest::newRow("trailing slash on base, reserved characters in name")
            << QStringLiteral("http://h:1/") << QStringLiteral("pbc_123") << QStringLiteral("r1")
            << QStringLiteral("my photo#1?.jpg") << QByteArray("http://h:1/api/files/pbc_123/r1/my%20photo%231%3F.jpg");
        QTest::newRow("slashes stay inside the file name")
            << QStringLiteral("https://pb.example.org") << QStringLiteral("fit_foto") << QStringLiteral("r1")
            << QStringLiteral("../../etc/passwd")
            << QByteArray("https://pb.example.org/api/files/fit_foto/r1/..%2F..%2Fetc%2Fpasswd");
        QTest::newRow("dot segment refused") << QStringLiteral("http://h:1") << QStringLiteral("fit_foto")
                                             << QStringLiteral("..") << QStringLiteral("a.jpg") << QByteArray();
        QTest::newRow("empty file name refused") << QStringLiteral("http://h:1") << QStringLiteral("fit_foto")
                                                 << QStringLiteral("r1") << QString() << QByteArray();
    }
    void fileAddressesEncodeEachPiece()
    {
        QFETCH(QString, base);
        QFETCH(QString, collection);
        QFETCH(QString, record);
        QFETCH(QString, file);
        QFETCH(QByteArray, url);
        PocketBaseClient client{QUrl(base), nullptr};
        QCOMPARE(client.fileUrl(collection, record, file).toEncoded(), url);
    }

    void fileAddressOfRecordPrefersCollectionId()
    {
        PocketBaseClient client{QUrl(QStringLiteral("http://h:1")), nullptr};
        const QJsonObject withId{{QStringLiteral("id"), QStringLiteral("r1")},
                                 {QStringLiteral("collectionId"), QStringLiteral("pbc_9")},
                                 {QStringLiteral("collectionName"), QStringLiteral("fit_foto")}};
        QCOMPARE(client.fileUrlForRecord(withId, QStringLiteral("a.jpg")).toString(),
                 QStringLiteral("http://h:1/api/files/pbc_9/r1/a.jpg"));
        QJsonObject withoutId = withId;
        withoutId.insert(QStringLiteral("collectionId"), QString());
        QCOMPARE(client.fileUrlForRecord(withoutId, QStringLiteral("a.jpg")).toString(),
                 QStringLiteral("http://h:1/api/files/fit_foto/r1/a.jpg"));
    }

    void recordIdAlphabet_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("server id") << QStringLiteral("a1b2c3d4e5f6g7h") << true;
        QTest::newRow("upper case") << QStringLiteral("ABC") << false;
        QTest::newRow("path") << QStringLiteral("../x") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("space") << QStringLiteral("a b") << false;
    }
    void recordIdAlphabet()
    {
        QFETCH(QString, id);
        QFETCH(bool, accepted);
        QCOMPARE(pbIsRecordId(id), accepted);
    }

    void envFileLines_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("url"); // null: key absent
        QTest::newRow("plain") << QByteArray("POCKETBASE_URL=http://10.0.0.5:8090\n")
                               << QStringLiteral("http://10.0.0.5:8090");
        QTest::newRow("quoted, exported, comments around")
            << QByteArray("# server\nexport POCKETBASE_URL=\"https://pb.example.org\"\nOTHER=1 # x\n")
            << QStringLiteral("https://pb.example.org");
        QTest::newRow("trailing comment, CRLF")
            << QByteArray("POCKETBASE_URL=http://h:1 # local\r\n") << QStringLiteral("http://h:1");
        QTest::newRow("absent") << QByteArray("OTHER=x\n\n=broken\n") << QString();
        QTest::newRow("present but empty is kept") << QByteArray("POCKETBASE_URL=\n") << QStringLiteral("");
    }
    void envFileLines()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, url);
        const auto env = PocketBaseService::parseEnvFile(content);
        QCOMPARE(env.contains(QStringLiteral("POCKETBASE_URL")), !url.isNull());
        if (!url.isNull())
            QCOMPARE(env.value(QStringLiteral("POCKETBASE_URL")), url);
    }

    void serverAddressFromEnvironment()
    {
        // The bundled .env names the default address; the environment variable wins.
        qunsetenv("POCKETBASE_URL");
        QCOMPARE(PocketBaseService::serverUrlFromEnvironment(), QUrl(QStringLiteral("http://127.0.0.1:8091")));
        QVERIFY(QFile::exists(QStringLiteral(":/assets/.env"))); // bundled, not just the built-in default
        qputenv("POCKETBASE_URL", "http://192.0.2.7:9000");
        QCOMPARE(PocketBaseService::serverUrlFromEnvironment(), QUrl(QStringLiteral("http://192.0.2.7:9000")));
        qunsetenv("POCKETBASE_URL");
    }

    // refusedPlain: with plain http not allowed; refusedAllowed: with it
    // allowed (only what is no server address at all stays refused).
    void serverAddresses_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("refusedPlain");
        QTest::addColumn<bool>("refusedAllowed");

        QTest::newRow("loopback") << "http://127.0.0.1:8091" << false << false;
        QTest::newRow("loopback elsewhere in 127/8") << "http://127.8.9.10:8091/" << false << false;
        QTest::newRow("localhost") << "http://localhost" << false << false;
        QTest::newRow("LOCALHOST with a port") << "http://LOCALHOST:8090/" << false << false;
        QTest::newRow("IPv6 loopback") << "http://[::1]:8" << false << false;
        // QUrl reads these as 127.0.0.1, and the connection goes there.
        QTest::newRow("short IPv4 form") << "http://127.1:8091" << false << false;
        QTest::newRow("hexadecimal IPv4") << "http://0x7f000001:8091" << false << false;
        QTest::newRow("https") << "https://x.org" << false << false;
        QTest::newRow("https by number") << "https://10.0.0.5:8443" << false << false;
        QTest::newRow("another computer") << "http://10.0.0.5:8090" << true << false;
        QTest::newRow("a local name") << "http://server.local" << true << false;
        QTest::newRow("loopback digits in a name") << "http://127.0.0.1.evil.com" << true << false;
        QTest::newRow("localhost in a name") << "http://localhost.evil.com:8090" << true << false;
        QTest::newRow("the any address") << "http://0.0.0.0:8090" << true << false;
        QTest::newRow("IPv6 elsewhere") << "http://[2001:db8::1]:8090" << true << false;
        QTest::newRow("user info kept out") << "http://officer:hunter2@10.0.0.5:8090" << true << false;
        QTest::newRow("no host") << "http:///api" << true << true;
        QTest::newRow("no scheme") << "10.0.0.5:8090" << true << true;
        QTest::newRow("ftp") << "ftp://x.org" << true << true;
        QTest::newRow("empty") << "" << true << true;
    }

    void serverAddresses()
    {
        QFETCH(QString, address);
        QFETCH(bool, refusedPlain);
        QFETCH(bool, refusedAllowed);
        const QUrl url(address);
        const QString plain = serverAddressProblem(url, false);
        QCOMPARE(!plain.isEmpty(), refusedPlain);
        QCOMPARE(!serverAddressProblem(url, true).isEmpty(), refusedAllowed);
        if (refusedPlain) {
            QVERIFY2(plain.contains(QLatin1String("https://")), qPrintable(plain));
            QVERIFY2(!plain.contains(QLatin1String("hunter2")), qPrintable(plain));
        }
    }

    // The option is read from the variable, else the setting; the settings
    // file it lives in is the user's alone.
    void insecureHttpOption()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config.path());
        qunsetenv(AllowInsecureHttpVariable);
        const mode_t oldMask = ::umask(022);
        const QUrl remote(QStringLiteral("http://10.0.0.5:8090"));
        const QString note = QStringLiteral("Koneksi ke server tidak terenkripsi (http).");

        QVERIFY(!insecureHttpAllowed());
        QVERIFY(!serverAddressProblem(remote).isEmpty());
        QVERIFY(unencryptedConnectionNote(remote).isEmpty());

        Settings::set(Settings::AllowInsecureHttp, true);
        QVERIFY(insecureHttpAllowed());
        QVERIFY(serverAddressProblem(remote).isEmpty());
        QCOMPARE(unencryptedConnectionNote(remote), note);
        // Nothing to say where nothing crosses the network unencrypted.
        QVERIFY(unencryptedConnectionNote(QUrl(QStringLiteral("https://x.org"))).isEmpty());
        QVERIFY(unencryptedConnectionNote(QUrl(QStringLiteral("http://127.0.0.1:8091"))).isEmpty());
        QVERIFY(Settings::fileName().startsWith(config.path()));
        QCOMPARE(modeOf(Settings::fileName()), 0600);
        QCOMPARE(modeOf(QFileInfo(Settings::fileName()).absolutePath()), 0700);

        // The variable, when set, decides.
        qputenv(AllowInsecureHttpVariable, "0");
        QVERIFY(!insecureHttpAllowed());
        QVERIFY(!serverAddressProblem(remote).isEmpty());
        Settings::reset(Settings::AllowInsecureHttp);
        for (const char *yes : {"1", "true", "YES"}) {
            qputenv(AllowInsecureHttpVariable, yes);
            QVERIFY2(insecureHttpAllowed(), yes);
            QCOMPARE(unencryptedConnectionNote(remote), note);
        }
        qunsetenv(AllowInsecureHttpVariable);
        QVERIFY(!insecureHttpAllowed());
        ::umask(oldMask);
    }

    // Neither the password nor the token leaves for plain http to another
    // computer: the client refuses before sending (a loopback proxy set as
    // its HTTP proxy would see any request). Allowed, the same request goes
    // out with the token.
    void clientSendsNoSecretOverPlainHttp()
    {
        qunsetenv(AllowInsecureHttpVariable);
        LoopbackProxy proxy(QUrl(QStringLiteral("http://127.0.0.1:9")));
        QVERIFY(proxy.listen());
        AuthStore store;
        PocketBaseClient client(QUrl(QStringLiteral("http://10.0.0.5:8090")), &store);
        client.setTransferTimeout(5000);
        client.networkAccessManager()->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), QUrl(proxy.url()).port()));
        const auto refusal = [](auto task) -> QString {
            try {
                awaitTask(std::move(task));
            } catch (const PocketBaseException &e) {
                return e.status() == 0 ? e.message() : QStringLiteral("HTTP %1").arg(e.status());
            }
            return QStringLiteral("sent");
        };
        const QString users = QStringLiteral("users");
        const QString collection = QStringLiteral("fit_tanaman");

        QVERIFY(!client.addressProblem().isEmpty());
        const QString password =
            refusal(client.authWithPassword(users, QStringLiteral("a@b.id"), QStringLiteral("pw")));
        QVERIFY2(password.contains(QLatin1String("https://")), qPrintable(password));
        const QString token = validToken();
        store.save(token, {{QStringLiteral("id"), QStringLiteral("u1")}});
        const QString list = refusal(client.getList(collection, 1, 1));
        QVERIFY2(list.contains(QLatin1String("https://")), qPrintable(list));
        QVERIFY(client.authorizationFor(QUrl(QStringLiteral("http://10.0.0.5:8090/api/files/a/b/c.jpg"))).isEmpty());
        QTest::qWait(200);
        QCOMPARE(proxy.requests().size(), 0);

        // A stored session is not used with that address either.
        MemorySecretStore secrets;
        AuthStore remembered(&secrets);
        remembered.save(token, {{QStringLiteral("id"), QStringLiteral("u1")}});
        QVERIFY(awaitTask(remembered.flush()));
        PocketBaseService refusedService;
        awaitTask(refusedService.initialize(QUrl(QStringLiteral("http://10.0.0.5:8090")), &secrets));
        QVERIFY(!refusedService.isAuthenticated());

        qputenv(AllowInsecureHttpVariable, "1");
        PocketBaseService allowedService;
        awaitTask(allowedService.initialize(QUrl(QStringLiteral("http://10.0.0.5:8090")), &secrets));
        QVERIFY(allowedService.isAuthenticated());
        QVERIFY(client.addressProblem().isEmpty());
        refusal(client.getList(collection, 1, 1)); // the proxy cannot pass it on: any failure
        qunsetenv(AllowInsecureHttpVariable);
        // (Qt sends a GET again when its connection is cut.)
        QVERIFY(!proxy.requests().isEmpty());
        for (const LoopbackProxy::Request &sent : proxy.requests()) {
            QVERIFY2(sent.target.startsWith("http://10.0.0.5:8090/api/collections/fit_tanaman/records"),
                     sent.target.constData());
            QCOMPARE(sent.headers.value("authorization"), token.toUtf8());
        }
    }

private:
    static int modeOf(const QString &path)
    {
        struct stat st = {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return int(st.st_mode & 07777);
    }
};

QTEST_GUILESS_MAIN(NetworkUnitTest)
#include "test_network_unit.moc"
