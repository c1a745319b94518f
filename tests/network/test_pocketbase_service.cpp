// The request layer and PocketBaseService against a real torvela-server.
#include "support/await_task.h"
#include "support/loopback_proxy.h"
#include "test_tokens.h"

#include "core/network/auth_store.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"
#include "support/test_server.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QSet>
#include <QtTest>

#include <memory>

// Runs the request layer and PocketBaseService against a live shared test server. Each test builds
// its service through startService, which awaits initialize on the server's address or a proxy's,
// and a MemorySecretStore stands in for the keychain so a stored sign-in can be read directly or
// restored by a later service. initTestCase must run first: it creates the officer account and
// three lookup records whose ids fieldRecordBody puts into every field record. m_kode is bumped
// before each new sample code so records on the shared server never share a code. Tests that must
// watch or spoil traffic put a LoopbackProxy in front of the server, then assert on the requests
// it recorded or on the exception the client raised.
class PocketBaseServiceTest : public QObject
{
    Q_OBJECT

private:
    // Not owned: it points at TestServer::shared(), set once in initTestCase and used by every
    // slot.
    TestServer *m_server = nullptr;
    TestServer::Account m_officer;
    // Ids of the lookup records created as superuser in initTestCase; fieldRecordBody needs all
    // three for the server to accept a field record.
    QString m_ekosistem, m_tanaman, m_bagian;
    // Always incremented before use, so the first generated code ends in 1 and each later one
    // (e.g. "FOTO-1", then "INJ-2") is unique within the run.
    int m_kode = 0;

    // An empty url means the shared server's own address; a proxy url sends every request through
    // that proxy. secrets is a raw pointer, so each caller declares its store before the service,
    // letting the store outlive it.
    std::unique_ptr<PocketBaseService> startService(SecretStore *secrets, const QString &url = {})
    {
        auto service = std::make_unique<PocketBaseService>();
        // awaitTask blocks until initialize completes, so a token already held in secrets is
        // restored before the caller asks isAuthenticated.
        awaitTask(service->initialize(QUrl(url.isEmpty() ? m_server->url() : url), secrets));
        return service;
    }

    // The last argument names the relations to expand, which is what puts the id_upt record under
    // model.expand in the stored sign-in.
    std::unique_ptr<PocketBaseService> signedInService(MemorySecretStore &secrets)
    {
        auto service = startService(&secrets);
        awaitTask(service->client()->authWithPassword(QStringLiteral("users"), m_officer.email, m_officer.password,
                                                      QStringLiteral("id_upt,id_regional")));
        return service;
    }

    // Only kode varies between records; the location values are fixed. Dropping a required field
    // from this body, as serverValidationReachesCaller does, produces a server validation error.
    QJsonObject fieldRecordBody(const QString &kode) const
    {
        return QJsonObject{
            {QStringLiteral("kode_sampel_lapangan"), kode},
            {QStringLiteral("latitude"), -6.595},
            {QStringLiteral("longitude"), 106.8166},
            {QStringLiteral("id_user"), m_officer.id},
            {QStringLiteral("id_upt"), m_officer.idUpt},
            {QStringLiteral("id_regional"), m_officer.idRegional},
            {QStringLiteral("id_provinsi"), QStringLiteral("32")},
            {QStringLiteral("nama_provinsi"), QStringLiteral("JAWA BARAT")},
            {QStringLiteral("id_kabupaten"), QStringLiteral("32.01")},
            {QStringLiteral("nama_kabupaten"), QStringLiteral("KABUPATEN BOGOR")},
            {QStringLiteral("id_kecamatan"), QStringLiteral("32.01.01")},
            {QStringLiteral("nama_kecamatan"), QStringLiteral("CIBINONG")},
            {QStringLiteral("id_kelurahan"), QStringLiteral("32.01.01.1001")},
            {QStringLiteral("nama_kelurahan"), QStringLiteral("PONDOK RAJEG")},
            {QStringLiteral("id_ekosistem"), m_ekosistem},
            {QStringLiteral("id_tanaman"), m_tanaman},
            {QStringLiteral("id_bagian_sampel"), m_bagian},
            {QStringLiteral("suhu"), 28.5},
        };
    }

    // Returns the record as the server stored it, including the id the server assigned.
    QJsonObject createFieldRecord(PocketBaseService &service, const QString &kode)
    {
        return awaitTask(service.createRecord(QStringLiteral("fit_data_lapangan"), fieldRecordBody(kode)));
    }

    // Deterministic image: the same seed gives the same bytes, and different seeds give different
    // pixels, so a replaced file can be told apart. At x=0, y=0 seed 42 gives qRgb(42,42,42) and
    // seed 7 gives qRgb(7,7,7).
    static QByteArray pngBytes(int seed)
    {
        QImage image(24, 16, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb((x * 11 + seed) % 256, (y * 17 + seed) % 256, (x * y + seed) % 256));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        // The PNG encoding is written into bytes through the buffer; downloads are compared
        // against these exact bytes to show the server hands back the file unchanged.
        image.save(&buffer, "PNG");
        return bytes;
    }

private Q_SLOTS:
    // A failed QVERIFY here aborts the whole run, which is intended: without these ids no field
    // record can be created.
    void initTestCase()
    {
        m_server = &TestServer::shared();
        // A fresh account per run, so its email and password are known to the tests that sign in
        // with them.
        m_officer = m_server->createAccount(QStringLiteral("User"));
        QVERIFY(!m_officer.id.isEmpty());
        // value("id") yields an empty string if creation failed, which the check at the end of
        // this method catches.
        m_ekosistem = m_server
                          ->createRecordAsSuperuser(QStringLiteral("fit_ekosistem"),
                                                    {{QStringLiteral("name"), QStringLiteral("Sawah")}})
                          .value(QStringLiteral("id"))
                          .toString();
        m_tanaman = m_server
                        ->createRecordAsSuperuser(QStringLiteral("fit_tanaman"),
                                                  {{QStringLiteral("nama_umum"), QStringLiteral("Padi")},
                                                   {QStringLiteral("status_asal"), QStringLiteral("lokal")}})
                        .value(QStringLiteral("id"))
                        .toString();
        m_bagian = m_server
                       ->createRecordAsSuperuser(QStringLiteral("fit_bagian_sampel"),
                                                 {{QStringLiteral("name"), QStringLiteral("Daun")}})
                       .value(QStringLiteral("id"))
                       .toString();
        QVERIFY(!m_ekosistem.isEmpty() && !m_tanaman.isEmpty() && !m_bagian.isEmpty());
    }

    // Both a local instance and the process-wide instance() must refuse; nothing in this class
    // initializes instance().
    void useBeforeInitializeFails()
    {
        const QString expected = QStringLiteral("PocketBase not initialized. Call initialize() first.");
        PocketBaseService service;
        for (PocketBaseService *s : {&service, &PocketBaseService::instance()}) {
            try {
                s->client();
                QFAIL("client() answered before initialize()");
            } catch (const AppException &e) {
                QCOMPARE(e.message(), expected);
                // toString is the message prefixed with "Exception: ".
                QCOMPARE(e.toString(), QStringLiteral("Exception: ") + expected);
            }
            // The sign-in queries do not throw before initialize; they answer as signed out.
            QVERIFY(!s->isAuthenticated());
            QVERIFY(!s->currentUserId().has_value());
        }
        // The failure happens inside the task, and awaitTask rethrows it to the caller.
        QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(service.getRecords(QStringLiteral("fit_ekosistem"))));
        try {
            awaitTask(service.createRecord(QStringLiteral("fit_ekosistem"), {{QStringLiteral("name"), "x"}}));
            QFAIL("createRecord ran before initialize()");
        } catch (const AppException &e) {
            QCOMPARE(e.message(), expected);
        }
    }

    void signInIsRememberedAcrossRestart()
    {
        MemorySecretStore secrets;
        {
            auto first = startService(&secrets);
            QVERIFY(!first->isAuthenticated());
            const QJsonObject answer = awaitTask(first->client()->authWithPassword(
                QStringLiteral("users"), m_officer.email, m_officer.password, QStringLiteral("id_upt,id_regional")));
            QVERIFY(first->isAuthenticated());
            QCOMPARE(first->currentUserId().value_or(QString()), m_officer.id);
            // flush is awaited so the write has reached secrets before "pb_auth" is read straight
            // from the store below.
            QVERIFY(awaitTask(first->authStore()->flush()));

            // The stored value is JSON text holding the token and the user record, with the
            // expanded relations kept under model.expand.
            const QJsonObject stored =
                QJsonDocument::fromJson(secrets.value(QStringLiteral("pb_auth")).toUtf8()).object();
            QCOMPARE(stored.value(QStringLiteral("token")).toString(),
                     answer.value(QStringLiteral("token")).toString());
            const QJsonObject model = stored.value(QStringLiteral("model")).toObject();
            QCOMPARE(model.value(QStringLiteral("id")).toString(), m_officer.id);
            QCOMPARE(model.value(QStringLiteral("expand"))
                         .toObject()
                         .value(QStringLiteral("id_upt"))
                         .toObject()
                         .value(QStringLiteral("id"))
                         .toString(),
                     m_officer.idUpt);
        }

        // A restart: a new service over the same keychain.
        auto second = startService(&secrets);
        // The second service restores the sign-in during initialize, from the store alone, without
        // any new sign-in request.
        QVERIFY(second->isAuthenticated());
        QCOMPARE(second->currentUserId().value_or(QString()), m_officer.id);
        // The restored token is accepted: a list only signed-in users may read.
        const auto ekosistem = awaitTask(second->getRecords(QStringLiteral("fit_ekosistem")));
        QVERIFY(!ekosistem.isEmpty());

        // Signing out removes the stored value; the next start is signed out.
        second->authStore()->clear();
        QVERIFY(awaitTask(second->authStore()->flush()));
        // clear followed by flush deletes the key outright rather than writing an empty value.
        QVERIFY(!secrets.contains(QStringLiteral("pb_auth")));
        QVERIFY(!second->currentUserId().has_value());
        auto third = startService(&secrets);
        QVERIFY(!third->isAuthenticated());
    }

    // Two rows run the same body: one stores the fresh token, the other the same token with its
    // expiry moved into the past.
    void expiredTokenIsNotSent_data()
    {
        QTest::addColumn<bool>("expired");
        QTest::newRow("valid token sent") << false;
        QTest::newRow("expired token withheld") << true;
    }
    void expiredTokenIsNotSent()
    {
        QFETCH(bool, expired);
        const QString token = m_server->signIn(m_officer.email, m_officer.password);
        QVERIFY(!token.isEmpty());
        // The expired row keeps the token but with an expiry a minute before now, so only the
        // expiry differs between the two rows.
        const QString stored = expired ? withExpiry(token, double(QDateTime::currentSecsSinceEpoch() - 60)) : token;
        AuthStore writer;
        // AuthStore is used only to produce the JSON text a service would have stored, which the
        // new service then restores at start.
        writer.save(stored, m_officer.record);
        MemorySecretStore secrets;
        secrets.setValue(QStringLiteral("pb_auth"), writer.toJsonText());

        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        auto service = startService(&secrets, proxy.url());
        // An expired token leaves the service signed out, yet the user record is still held, as
        // the next check shows.
        QCOMPARE(service->isAuthenticated(), !expired);
        QCOMPARE(service->currentUserId().value_or(QString()), m_officer.id); // the record is still held

        const PbListResult page = awaitTask(service->client()->getList(QStringLiteral("fit_ekosistem"), 1, 10));
        // Exactly one request passed through the proxy, so these headers are the list call's own.
        QCOMPARE(proxy.requests().size(), 1);
        const auto &headers = proxy.requests().first().headers;
        if (expired) {
            QVERIFY(!headers.contains("authorization"));
            // fit_ekosistem is readable only by signed-in users, so a guest gets an empty page
            // rather than an error.
            QCOMPARE(page.items.size(), 0); // a guest sees nothing
        } else {
            // The header carries the raw token, with no scheme prefix.
            QCOMPARE(headers.value("authorization"), token.toUtf8());
            QVERIFY(page.items.size() >= 1);
        }
    }

    // The raw request first fetches the server's own refusal text, so the client's exception can
    // be compared against it word for word.
    void wrongPasswordGivesServerRefusal()
    {
        MemorySecretStore secrets;
        auto service = startService(&secrets);
        const QString wrong = m_officer.password + QStringLiteral("x");
        const TestServer::Reply raw =
            m_server->request("POST", QStringLiteral("/api/collections/users/auth-with-password"),
                              {{QStringLiteral("identity"), m_officer.email}, {QStringLiteral("password"), wrong}});
        QCOMPARE(raw.status, 400);
        const QString serverMessage = raw.json.value(QStringLiteral("message")).toString();
        QVERIFY(!serverMessage.isEmpty());
        try {
            awaitTask(service->client()->authWithPassword(QStringLiteral("users"), m_officer.email, wrong,
                                                          QStringLiteral("id_upt,id_regional")));
            QFAIL("a wrong password signed in");
        } catch (const PocketBaseException &e) {
            QCOMPARE(e.status(), 400);
            QCOMPARE(e.message(), serverMessage);
            QCOMPARE(e.response().value(QStringLiteral("status")).toInt(), 400);
            QVERIFY(!e.isNetworkError());
        }
        QVERIFY(!service->isAuthenticated());
        // A refused sign-in writes nothing to the secret store.
        QCOMPARE(secrets.writeCount(), 0);
    }

    void photoWithFileRoundTrips()
    {
        MemorySecretStore secrets;
        auto service = signedInService(secrets);
        const QJsonObject lapangan = createFieldRecord(*service, QStringLiteral("FOTO-%1").arg(++m_kode));
        const QByteArray image = pngBytes(42);

        // Passing a file list makes this a multipart request; the plain fields must still arrive
        // with their JSON types, as the latitude check confirms.
        const QJsonObject photo = awaitTask(service->createRecord(
            QStringLiteral("fit_foto"),
            {{QStringLiteral("id_data_lapangan"), lapangan.value(QStringLiteral("id"))},
             {QStringLiteral("latitude"), -6.5},
             {QStringLiteral("longitude"), 106.25}},
            {PbFile{QStringLiteral("file"), QStringLiteral("site photo.png"), image, QStringLiteral("image/png")}}));
        // The server chooses the stored file name, which need not equal "site photo.png", so only
        // its presence is checked.
        const QString stored = photo.value(QStringLiteral("file")).toString();
        QVERIFY(!stored.isEmpty());
        QCOMPARE(photo.value(QStringLiteral("latitude")).toDouble(), -6.5); // JSON body arrived as typed
        QCOMPARE(photo.value(QStringLiteral("id_data_lapangan")).toString(),
                 lapangan.value(QStringLiteral("id")).toString());

        // fileUrlForRecord builds the download address from the record and its stored file name;
        // the bytes fetched from it must match the upload exactly.
        const QUrl url = service->client()->fileUrlForRecord(photo, stored);
        QCOMPARE(awaitTask(service->client()->getBytes(url)), image);

        // The photo value builds the same address from the collection name.
        const FitFotoModel model = FitFotoModel::fromRecord(photo);
        QCOMPARE(model.fileName, stored);
        const QString modelUrl = model.getImageUrl(service->baseUrl().toString());
        QVERIFY(modelUrl.contains(QStringLiteral("/api/files/fit_foto/")));
        QCOMPARE(awaitTask(service->client()->getBytes(QUrl(modelUrl))), image);

        // Replacing the file through a multipart update.
        const QByteArray second = pngBytes(7);
        const QJsonObject updated = awaitTask(service->client()->update(
            QStringLiteral("fit_foto"), photo.value(QStringLiteral("id")).toString(),
            {{QStringLiteral("latitude"), -6.75}},
            {PbFile{QStringLiteral("file"), QStringLiteral("second.png"), second, QStringLiteral("image/png")}}));
        QCOMPARE(updated.value(QStringLiteral("latitude")).toDouble(), -6.75);
        const QString secondName = updated.value(QStringLiteral("file")).toString();
        // A replacement file gets a new stored name, so the old and new names differ.
        QVERIFY(secondName != stored);
        QCOMPARE(awaitTask(service->client()->getBytes(service->client()->fileUrlForRecord(updated, secondName))),
                 second);
    }

    void filterValuesCannotBreakOut()
    {
        MemorySecretStore secrets;
        auto service = signedInService(secrets);
        // The code holds quotes, a backslash and URL delimiters (+ & = # % ?); each must survive
        // both filter escaping and URL encoding to match.
        const QString odd = QStringLiteral(R"(ODD-"q"\b+&=#%?-)") + QString::number(++m_kode);
        createFieldRecord(*service, odd);
        createFieldRecord(*service, QStringLiteral("INJ-%1").arg(++m_kode));
        createFieldRecord(*service, QStringLiteral("INJ-%1").arg(++m_kode));

        const auto all = awaitTask(service->getRecords(QStringLiteral("fit_data_lapangan")));
        QVERIFY(all.size() >= 3);

        // This value closes the quoted literal early and ORs in a condition that is true for every
        // record.
        const QString hostile = QStringLiteral(R"(x" || id != ")");
        PbListOptions raw;
        // Pasted in raw, the filter becomes kode_sampel_lapangan = "x" || id != "", which matches
        // everything; the count equals the full list, showing the danger.
        raw.filter = QStringLiteral("kode_sampel_lapangan = \"") + hostile + QStringLiteral("\"");
        QCOMPARE(awaitTask(service->client()->getFullList(QStringLiteral("fit_data_lapangan"), raw)).size(),
                 all.size());

        PbListOptions escaped;
        // pbFilter replaces {:kode} with an escaped literal, so the whole hostile text is compared
        // as a single value; no record has that code, hence 0.
        escaped.filter =
            pbFilter(QStringLiteral("kode_sampel_lapangan = {:kode}"), {{QStringLiteral("kode"), hostile}});
        QCOMPARE(awaitTask(service->client()->getFullList(QStringLiteral("fit_data_lapangan"), escaped)).size(), 0);

        // Quotes, backslashes and URL delimiters in a value still find exactly their record.
        PbListOptions exact;
        exact.filter = pbFilter(QStringLiteral("kode_sampel_lapangan = {:kode}"), {{QStringLiteral("kode"), odd}});
        const auto found = awaitTask(service->client()->getFullList(QStringLiteral("fit_data_lapangan"), exact));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().value(QStringLiteral("kode_sampel_lapangan")).toString(), odd);
    }

    void listsPageUntilShortPage()
    {
        MemorySecretStore secrets;
        auto service = signedInService(secrets);
        const QString prefix = QStringLiteral("PAGE%1-").arg(++m_kode);
        QSet<QString> created;
        for (int i = 0; i < 5; ++i)
            created.insert(
                createFieldRecord(*service, prefix + QString::number(i)).value(QStringLiteral("id")).toString());

        PbListOptions opts;
        // The ~ operator with the prefix plus a trailing '%' wildcard matches only the five codes
        // created just above.
        opts.filter =
            pbFilter(QStringLiteral("kode_sampel_lapangan ~ {:p}"), {{QStringLiteral("p"), prefix + QLatin1Char('%')}});
        opts.sort = QStringLiteral("kode_sampel_lapangan");

        // Batch 2 reads pages of 2, 2 and 1; batch 5 fills its first page exactly, so the loop
        // must not stop early or fetch duplicates; batch 1000 gets everything in one short page.
        for (int batch : {2, 5, 1000}) {
            const auto items =
                awaitTask(service->client()->getFullList(QStringLiteral("fit_data_lapangan"), opts, batch));
            QSet<QString> ids;
            for (const auto &item : items)
                ids.insert(item.value(QStringLiteral("id")).toString());
            QCOMPARE(ids, created);
            QCOMPARE(items.size(), 5);
        }

        // Page 2 at two per page, sorted by code, holds items 2 and 3 of 0..4, and there are
        // ceil(5/2) = 3 pages in total.
        const PbListResult page =
            awaitTask(service->client()->getList(QStringLiteral("fit_data_lapangan"), 2, 2, opts));
        QCOMPARE(page.page, 2);
        QCOMPARE(page.perPage, 2);
        QCOMPARE(page.totalItems, 5);
        QCOMPARE(page.totalPages, 3);
        QCOMPARE(page.items.size(), 2);
        QCOMPARE(page.items.at(0).value(QStringLiteral("kode_sampel_lapangan")).toString(),
                 prefix + QStringLiteral("2"));
    }

    void updateGetAndRemove()
    {
        MemorySecretStore secrets;
        auto service = signedInService(secrets);
        PocketBaseClient *pb = service->client();
        const QJsonObject made = createFieldRecord(*service, QStringLiteral("UPD-%1").arg(++m_kode));
        const QString id = made.value(QStringLiteral("id")).toString();
        // pbIsRecordId accepts the id the server generated.
        QVERIFY(pbIsRecordId(id));

        const QJsonObject changed =
            awaitTask(pb->update(QStringLiteral("fit_data_lapangan"), id,
                                 {{QStringLiteral("suhu"), 30.25}, {QStringLiteral("kelembaban"), 81}}));
        QCOMPARE(changed.value(QStringLiteral("suhu")).toDouble(), 30.25);

        const QJsonObject fetched =
            awaitTask(pb->getOne(QStringLiteral("fit_data_lapangan"), id, QStringLiteral("id_tanaman")));
        QCOMPARE(fetched.value(QStringLiteral("kelembaban")).toDouble(), 81.0);
        QCOMPARE(fetched.value(QStringLiteral("expand"))
                     .toObject()
                     .value(QStringLiteral("id_tanaman"))
                     .toObject()
                     .value(QStringLiteral("nama_umum"))
                     .toString(),
                 QStringLiteral("Padi"));

        // The server's record reads as a field record, its dates as UTC.
        const FitDataLapanganModel model = FitDataLapanganModel::fromJson(fetched);
        QCOMPARE(model.id, id);
        QCOMPARE(model.suhu, std::optional<double>(30.25));
        QCOMPARE(model.created.timeSpec(), Qt::UTC);
        // A creation time read in the wrong zone would be off by the zone offset, so it must fall
        // within an hour of the current UTC time.
        QVERIFY(qAbs(model.created.secsTo(QDateTime::currentDateTimeUtc())) < 3600);

        awaitTask(pb->remove(QStringLiteral("fit_data_lapangan"), id));
        try {
            awaitTask(pb->getOne(QStringLiteral("fit_data_lapangan"), id));
            QFAIL("a removed record was still found");
        } catch (const PocketBaseException &e) {
            // After removal, getOne fails with the server's 404 and a non-empty message.
            QCOMPARE(e.status(), 404);
            QVERIFY(!e.message().isEmpty());
        }
    }

    void serverValidationReachesCaller()
    {
        MemorySecretStore secrets;
        auto service = signedInService(secrets);
        QJsonObject body = fieldRecordBody(QStringLiteral("BAD-%1").arg(++m_kode));
        body.remove(QStringLiteral("kode_sampel_lapangan"));
        try {
            awaitTask(service->createRecord(QStringLiteral("fit_data_lapangan"), body));
            QFAIL("a record without its sample code was accepted");
        } catch (const PocketBaseException &e) {
            QCOMPARE(e.status(), 400);
            // The server reports its per-field errors under "data", keyed by field name.
            QVERIFY(
                e.response().value(QStringLiteral("data")).toObject().contains(QStringLiteral("kode_sampel_lapangan")));
        }
    }

    // A captive portal or a broken proxy answers in the server's place: a
    // 2xx that is not the server's JSON, or a redirect elsewhere. Every
    // request fails as if no answer came, so that nothing is counted as
    // written without the id the server gave; the same requests through a
    // plain proxy succeed.
    void answersThatAreNotTheServersFail_data()
    {
        // There are six operations; each gets four bad answers, plus "object without id" for the
        // five record operations, plus a control row.
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("answer");
        const QStringList operations{"create", "create with a file", "update", "get one", "get list", "health"};
        for (const QString &operation : operations) {
            for (const char *answer : {"HTML page", "redirect", "empty", "JSON array"})
                QTest::addRow("%s, %s", qPrintable(operation), answer) << operation << QString::fromLatin1(answer);
            // The health answer carries no id, so the missing-id case does not apply to it.
            if (operation != QLatin1String("health"))
                QTest::addRow("%s, object without id", qPrintable(operation)) << operation << "object without id";
            QTest::addRow("%s, the server's answer", qPrintable(operation)) << operation << "the server's answer";
        }
    }
    void answersThatAreNotTheServersFail()
    {
        QFETCH(QString, operation);
        QFETCH(QString, answer);
        MemorySecretStore secrets;
        // The record is made by a direct service, so the proxy sees only the requests under test.
        // That sign-in also fills secrets, so the proxied service starts signed in.
        const QJsonObject existing =
            createFieldRecord(*signedInService(secrets), QStringLiteral("PORTAL-%1").arg(++m_kode));
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        auto service = startService(&secrets, proxy.url());
        QVERIFY(service->isAuthenticated());
        PocketBaseClient *pb = service->client();

        const QString collection = QStringLiteral("fit_data_lapangan");
        // Rules match on path prefix: health faults hit only /api/health, and every other
        // operation hits all collection requests.
        LoopbackProxy::Rule rule{operation == QLatin1String("health") ? QStringLiteral("/api/health")
                                                                      : QStringLiteral("/api/collections/")};
        if (answer == QLatin1String("HTML page")) {
            rule.fault = LoopbackProxy::Fault::Malformed;
        } else if (answer == QLatin1String("redirect")) {
            rule.fault = LoopbackProxy::Fault::Redirect;
        } else if (answer != QLatin1String("the server's answer")) {
            rule.fault = LoopbackProxy::Fault::Rewrite;
            // The "object without id" body is a JSON object with collectionName but no id field.
            const QByteArray body = answer == QLatin1String("empty")        ? QByteArray()
                                    : answer == QLatin1String("JSON array") ? QByteArray("[]")
                                                                            : QByteArray(R"({"collectionName":"x"})");
            rule.rewrite = [body](const QByteArray &) { return body; };
        }
        if (answer != QLatin1String("the server's answer"))
            proxy.addRule(rule);

        const QString kode = QStringLiteral("PORTAL-%1").arg(++m_kode);
        const QString existingId = existing.value(QStringLiteral("id")).toString();
        // Each record operation returns an object carrying an id; the list case builds one with id
        // "list", so a single success check covers every operation.
        auto run = [&]() -> QJsonObject {
            if (operation == QLatin1String("create"))
                return awaitTask(pb->create(collection, fieldRecordBody(kode)));
            if (operation == QLatin1String("create with a file")) {
                const QJsonObject body{{QStringLiteral("id_data_lapangan"), existingId},
                                       {QStringLiteral("latitude"), -6.5},
                                       {QStringLiteral("longitude"), 106.25}};
                const QList<PbFile> files{
                    {QStringLiteral("file"), QStringLiteral("a.png"), pngBytes(7), QStringLiteral("image/png")}};
                return awaitTask(pb->create(QStringLiteral("fit_foto"), body, files));
            }
            if (operation == QLatin1String("update"))
                return awaitTask(pb->update(collection, existingId, {{QStringLiteral("suhu"), 31.5}}));
            if (operation == QLatin1String("get one"))
                return awaitTask(pb->getOne(collection, existingId));
            if (operation == QLatin1String("get list")) {
                const PbListResult page = awaitTask(pb->getList(collection, 1, 5));
                return QJsonObject{{QStringLiteral("id"), QStringLiteral("list")},
                                   {QStringLiteral("count"), int(page.items.size())}};
            }
            const QByteArray get("GET");
            // Health goes through the raw send, since no record method reaches that path.
            return awaitTask(pb->send(get, QStringLiteral("/api/health")));
        };

        if (answer == QLatin1String("the server's answer")) {
            const QJsonObject result = run();
            if (operation == QLatin1String("health"))
                QVERIFY(result.contains(QStringLiteral("message")));
            else
                QVERIFY2(!result.value(QStringLiteral("id")).toString().isEmpty(), qPrintable(operation));
            return;
        }
        try {
            run();
            QFAIL("an answer that is not the server's was taken");
        } catch (const PocketBaseException &e) {
            // The bad answer is reported as a network error, the same as no answer at all, so
            // nothing is treated as written.
            QVERIFY2(e.isNetworkError(), qPrintable(e.message()));
            QVERIFY2(e.message().contains(QStringLiteral("did not come from the server")), qPrintable(e.message()));
        }
        // The proxy did receive the request, so the failure came from the answer, not from a lost
        // connection.
        QVERIFY(!proxy.requests().isEmpty());
    }

    // "204 No Content" is the one empty answer the server gives: a removal.
    void removalAnswersWithoutContent()
    {
        MemorySecretStore secrets;
        auto service = signedInService(secrets);
        const QJsonObject made = createFieldRecord(*service, QStringLiteral("DEL-%1").arg(++m_kode));
        LoopbackProxy proxy(QUrl(m_server->url()));
        QVERIFY(proxy.listen());
        auto viaProxy = startService(&secrets, proxy.url());
        // awaitTask would rethrow if the empty 204 answer were rejected; the removal completing
        // shows it is accepted.
        awaitTask(viaProxy->client()->remove(QStringLiteral("fit_data_lapangan"), made.value("id").toString()));
        // Exactly one DELETE passed through the proxy, so the removal was neither skipped nor
        // retried.
        QCOMPARE(proxy.requestsContaining(QStringLiteral("DELETE ")).size(), 1);
    }

    void unreachableServerIsNetworkError()
    {
        MemorySecretStore secrets;
        // Nothing listens on port 1 of the loopback address, so the connection is refused and no
        // HTTP answer ever arrives.
        auto service = startService(&secrets, QStringLiteral("http://127.0.0.1:1"));
        try {
            awaitTask(service->getRecords(QStringLiteral("fit_ekosistem")));
            QFAIL("a request to a closed port succeeded");
        } catch (const PocketBaseException &e) {
            // Status 0 marks a failure with no HTTP status at all.
            QCOMPARE(e.status(), 0);
            QVERIFY(e.isNetworkError());
            QVERIFY(!e.message().isEmpty());
        }
    }
};

// QtTest runs initTestCase first, then each slot in declaration order, once per row of its _data
// function.
QTEST_GUILESS_MAIN(PocketBaseServiceTest)
#include "test_pocketbase_service.moc"
