// The field data repository against the real server: every operation, its
// filters, the guarded delete cascade and the local photo copies.
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QtTest>

#include "core/network/access_refused.h"
#include "core/network/create_once.h"
#include "core/network/pb_filter.h"
#include "data/repositories/remote/fit_data_lapangan_repository_remote.h"
#include "repo_test_support.h"
#include "support/log_capture.h"
#include "support/loopback_proxy.h"

namespace
{

// Collection name of field records, handed to the support helpers that check, count or back-date
// records directly on the server.
const QString kLapangan = QStringLiteral("fit_data_lapangan");

// Filter for child records of one field record, used to count the lab results, photos and target
// links that the delete cascade must remove; the id is bound to the {:id} placeholder by pbFilter
// rather than pasted into the text.
QString byRecord(const QString &id)
{
    return pbFilter(QStringLiteral("id_data_lapangan = {:id}"), {{QStringLiteral("id"), id}});
}

// Creates a lab result of `officer` for one target pest of a field record.
QString createLabResultRaw(const TestServer::Account &officer, const QString &idLapangan, const QString &idOpt)
{
    // Writes straight to the collection with the officer's own token, without the repository, so
    // the cascade test has a lab result that the repository itself did not create.
    TestServer &server = TestServer::shared();
    // kode_lab gets a unique suffix so that each call sends a distinct code, whatever else is
    // stored on the server.
    const auto r = server.request("POST", QStringLiteral("/api/collections/fit_data_laboratorium/records"),
                                  {{"id_user", officer.id},
                                   {"id_upt", officer.idUpt},
                                   {"id_regional", officer.idRegional},
                                   {"id_data_lapangan", idLapangan},
                                   {"id_opt_target", idOpt},
                                   {"kode_lab", "LAB-" + uniqueSuffix()},
                                   {"hasil_cek", true},
                                   {"golongan_optk", "OPT"},
                                   {"status_verifikasi", "Pending"}},
                                  server.signIn(officer.email, officer.password));
    // qFatal stops the whole run, because every later step needs the returned id.
    if (r.status != 200)
        qFatal("lab result not created: %s", r.body.constData());
    return r.json.value("id").toString();
}

QString createLinkRaw(const TestServer::Account &officer, const QString &idLapangan, const QString &idOpt)
{
    // Creates a link row directly, with no check for an existing link, so a test can link the same
    // target pest twice to one record.
    TestServer &server = TestServer::shared();
    const auto r = server.request("POST", QStringLiteral("/api/collections/fit_data_opt_target/records"),
                                  {{"id_data_lapangan", idLapangan}, {"id_opt_target", idOpt}},
                                  server.signIn(officer.email, officer.password));
    // As with the lab result, a refused create aborts the run because the caller needs the id.
    if (r.status != 200)
        qFatal("link not created: %s", r.body.constData());
    return r.json.value("id").toString();
}

// The target pest ids linked to a record, oldest link first (as superuser).
QStringList linkedTargets(const QString &idLapangan)
{
    // Read as superuser so that access rules on the link collection cannot hide rows from the
    // comparison.
    TestServer &server = TestServer::shared();
    // Sorting by created, then id, makes the result follow the order in which links were written;
    // perPage=100 is enough for every link a test here makes. The filter is percent-encoded
    // because it holds spaces, quotes and braces.
    const QString path =
        QStringLiteral("/api/collections/fit_data_opt_target/records?sort=created,id&perPage=100&filter=") +
        QString::fromLatin1(QUrl::toPercentEncoding(byRecord(idLapangan)));
    const auto r = server.request("GET", path, {}, server.superuserToken());
    QStringList out;
    // Only id_opt_target is kept, so tests compare target pest ids in link order and not the link
    // records themselves.
    for (const QJsonValue &v : r.json.value("items").toArray())
        out << v.toObject().value("id_opt_target").toString();
    return out;
}

} // namespace

// Each slot runs against the shared test server. Records are created per slot, so slots do not
// depend on one another's data, apart from the two accounts and the master fixture.
class TestFitDataLapanganRepository : public QObject
{
    Q_OBJECT

    QTemporaryDir m_documents;
    // Owner of most records here; m_otherOfficer is a second UPT account, and the list and refusal
    // tests rely on the two differing in user, unit and region.
    TestServer::Account m_officer;
    TestServer::Account m_otherOfficer;

    // Every repository stores its local photo copies below the temporary documents directory,
    // under photos/<id>.jpg; QTemporaryDir removes the directory when the test object is
    // destroyed.
    FitDataLapanganRepositoryRemote repoFor(PocketBaseService &service)
    {
        return FitDataLapanganRepositoryRemote(service, m_documents.path());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Without a usable temporary directory, no local photo path could be checked.
        QVERIFY(m_documents.isValid());
        TestServer &server = TestServer::shared();
        m_officer = server.createAccount(QStringLiteral("UPT"));
        m_otherOfficer = server.createAccount(QStringLiteral("UPT"));
        // Called once at the start; later slots read the target pest ids and names, and the
        // expected plant, ecosystem and sample-part names, from this same instance.
        MasterFixture::get();
    }

    void createUpdatePhotosLinksAndDeleteWithEverything()
    {
        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        // Collects log lines from here on, so the checks below see only what this slot's calls
        // logged.
        LogCapture log;

        // create
        FitDataLapanganFields values = fieldValues(m_officer);
        // The id is chosen by the client and passed to the create, which must give it back
        // unchanged.
        const QString newId = newRecordId();
        const FitDataLapanganModel created = awaitTask(repo.createFitDataLapangan(newId, values));
        QCOMPARE(created.id, newId);
        QCOMPARE(created.kodeSampelLapangan, values.kodeSampelLapangan);
        QCOMPARE(created.idUser, m_officer.id);
        QCOMPARE(created.namaKelurahan, values.namaKelurahan);
        QCOMPARE(created.suhu, values.suhu);
        QVERIFY(created.isSynced);

        // update: a null temperature leaves the stored one as it is
        values.kodeSampelLapangan += QStringLiteral("-B");
        // An unset temperature must be left out of the update body (checked below on the logged
        // body), so the 28.5 stored at create time survives the update.
        values.suhu.reset();
        values.kelembaban = 75.5;
        const FitDataLapanganModel updated = awaitTask(repo.updateFitDataLapangan(created.id, values));
        QCOMPARE(updated.id, created.id);
        QCOMPARE(updated.kodeSampelLapangan, values.kodeSampelLapangan);
        QCOMPARE(updated.kelembaban, std::optional<double>(75.5));
        QCOMPARE(updated.suhu, std::optional<double>(28.5));
        // Exactly one "Updating record" line is expected, and its JSON body must not name suhu at
        // all.
        const QStringList updating = log.startingWith(
            QStringLiteral("FitDataLapanganRepositoryRemote: Updating record %1 with body: {").arg(created.id));
        QCOMPARE(updating.size(), 1);
        QVERIFY(!updating.first().contains(QStringLiteral("\"suhu\"")));
        QVERIFY(log.contains(QStringLiteral("FitDataLapanganRepositoryRemote: Update successful")));

        // photos: reduced, uploaded, copied locally
        const QByteArray picture = pngImage(1600, 1200);
        // Both photos use a 1600x1200 PNG; the stored copy is expected to be a JPEG scaled to
        // 1024x768, that is 1600 scaled by 0.64 to 1024 and 1200 by the same 0.64 to 768, so the
        // 4:3 shape is kept.
        const FitFotoModel photo1 =
            awaitTask(repo.createPhotoRecord(picture, QStringLiteral("site.png"), created.id, -6.5, 106.8));
        const FitFotoModel photo2 =
            awaitTask(repo.createPhotoRecord(picture, QStringLiteral("site2.png"), created.id, -6.5, 106.8));
        QCOMPARE(photo1.idDataLapangan, created.id);
        QVERIFY(photo1.isSynced);
        // fileName holds the absolute download URL on the server, not a bare file name.
        QVERIFY2(photo1.fileName.startsWith(TestServer::shared().url() + QStringLiteral("/api/files/")),
                 qPrintable(photo1.fileName));
        const QString copy1 = repo.localPhotoPath(photo1.id);
        QCOMPARE(copy1, QDir(m_documents.path()).filePath(QStringLiteral("photos/%1.jpg").arg(photo1.id)));
        QFile local(copy1);
        QVERIFY(local.open(QIODevice::ReadOnly));
        const QByteArray localBytes = local.readAll();
        // The bytes served by the server must equal the local copy, so the copy is the uploaded
        // file itself, not a separate re-encoding.
        const QByteArray served = awaitTask(session->client()->getBytes(QUrl(photo1.fileName)));
        QCOMPARE(served, localBytes);
        QImage reduced;
        QVERIFY(reduced.loadFromData(localBytes, "JPEG"));
        QCOMPARE(reduced.size(), QSize(1024, 768));
        QVERIFY(QFile::exists(repo.localPhotoPath(photo2.id)));

        const QList<FitFotoModel> photos = awaitTask(repo.getPhotosByDataId(created.id));
        const QStringList photoIds = idsOf(photos);
        // Compared as sets, because the order of getPhotosByDataId is not part of what is checked.
        QCOMPARE(QSet<QString>(photoIds.begin(), photoIds.end()), (QSet<QString>{photo1.id, photo2.id}));
        for (const FitFotoModel &p : photos) {
            QVERIFY(p.fileName.startsWith(QStringLiteral("http")));
            QVERIFY(p.isSynced);
        }

        // links and a lab result hang on the record too
        const MasterFixture &m = MasterFixture::get();
        // Two target links and one lab result are attached so that the delete below has every kind
        // of child record to remove.
        awaitTask(repo.saveOPTTargets(created.id, {m.optTargetIds[0], m.optTargetIds[1]}));
        const QString labId = createLabResultRaw(m_officer, created.id, m.optTargetIds[0]);
        QVERIFY(recordExists(QStringLiteral("fit_data_laboratorium"), labId));

        // One delete must take the record, its lab results, photos, links and both local photo
        // files with it.
        awaitTask(repo.deleteFitDataLapangan(created.id));
        QVERIFY(!recordExists(kLapangan, created.id));
        QCOMPARE(countRecords(QStringLiteral("fit_data_laboratorium"), byRecord(created.id)), 0);
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(created.id)), 0);
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecord(created.id)), 0);
        QVERIFY(!QFile::exists(copy1));
        QVERIFY(!QFile::exists(repo.localPhotoPath(photo2.id)));
        // No "Warning:" line at all means that each step of the cascade succeeded.
        QCOMPARE(log.startingWith(QStringLiteral("Warning:")), QStringList());
    }

    // A create sent again under the same id (its first answer lost) answers
    // the record the first one stored, also where the server keeps 0 for a
    // null that was sent; other values under that id are refused, and the
    // stored record stays as it is.
    void createSentAgainUnderItsId()
    {
        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        FitDataLapanganFields values = fieldValues(m_officer);
        // Both nulls are sent; the resend below must still match even where the server stores 0
        // for them.
        values.suhu.reset();
        values.kelembaban.reset();
        const QString newId = newRecordId();
        const FitDataLapanganModel first = awaitTask(repo.createFitDataLapangan(newId, values));
        QCOMPARE(first.id, newId);

        // The second create, as after a lost answer, returns the first record: the same created
        // time shows that nothing new was stored.
        const FitDataLapanganModel again = awaitTask(repo.createFitDataLapangan(newId, values));
        QCOMPARE(again.id, newId);
        QCOMPARE(again.kodeSampelLapangan, values.kodeSampelLapangan);
        QCOMPARE(again.created, first.created);
        TestServer &server = TestServer::shared();
        // Counts records by their sample code as superuser; toInt(-1) makes a missing totalItems
        // fail the comparison instead of reading as 0.
        const auto count = [&] {
            const QString filter = pbFilter(QStringLiteral("kode_sampel_lapangan = {:code}"),
                                            {{QStringLiteral("code"), values.kodeSampelLapangan}});
            return server
                .request("GET",
                         QStringLiteral("/api/collections/fit_data_lapangan/records?filter=") +
                             QString::fromLatin1(QUrl::toPercentEncoding(filter)),
                         {}, server.superuserToken())
                .json.value(QStringLiteral("totalItems"))
                .toInt(-1);
        };
        QCOMPARE(count(), 1);

        // The same account sends other values under the id (the form was
        // changed after a lost answer): its own record takes them.
        FitDataLapanganFields changed = values;
        changed.suhu = 30.0;
        changed.namaKelurahan = QStringLiteral("LAIN");
        // Same account, same id, other values: the stored record takes the new values and the
        // count stays at one.
        const FitDataLapanganModel updated = awaitTask(repo.createFitDataLapangan(newId, changed));
        QCOMPARE(updated.id, newId);
        const auto stored = [&](const QString &id) {
            return server
                .request("GET", QStringLiteral("/api/collections/fit_data_lapangan/records/") + id, {},
                         server.superuserToken())
                .json;
        };
        QCOMPARE(stored(newId).value(QStringLiteral("nama_kelurahan")).toString(), QStringLiteral("LAIN"));
        QCOMPARE(stored(newId).value(QStringLiteral("suhu")).toDouble(), 30.0);
        QCOMPARE(count(), 1);

        // Another account's record under the id is never taken nor changed.
        Session otherSession = openSession(&m_otherOfficer);
        auto otherRepo = repoFor(*otherSession);
        const QString theirId = newRecordId();
        FitDataLapanganFields theirs = fieldValues(m_otherOfficer);
        awaitTask(otherRepo.createFitDataLapangan(theirId, theirs));
        Session again2 = openSession(&m_officer);
        auto mine = repoFor(*again2);
        QStringList differing;
        // If no RecordIdTakenError is thrown, differing stays empty and the check that follows
        // fails.
        try {
            awaitTask(mine.createFitDataLapangan(theirId, changed));
        } catch (const RecordIdTakenError &e) {
            differing = e.differing();
        }
        // The owner differs, so id_user must be among the fields reported as different.
        QVERIFY(differing.contains(QStringLiteral("id_user")));
        // The other account's record keeps its owner and its sample code after the refused create.
        QCOMPARE(stored(theirId).value(QStringLiteral("id_user")).toString(), m_otherOfficer.id);
        QCOMPARE(stored(theirId).value(QStringLiteral("kode_sampel_lapangan")).toString(), theirs.kodeSampelLapangan);
    }

    // Another officer's record: the server's rules refuse the change, and
    // the caller gets that refusal in words (AccessRefused), not the
    // server's "not found".
    void updateRefusedReachesCallerInWords()
    {
        // Created directly as m_officer, then changed through m_otherOfficer's session, whose
        // update the server refuses.
        const QJsonObject record = createFieldRecordRaw(m_officer);
        Session other = openSession(&m_otherOfficer);
        auto repo = repoFor(*other);
        LogCapture log;
        QString refusal;
        // Only AccessRefused is caught; any other exception fails the slot, and no exception
        // leaves refusal empty so that the check below fails.
        try {
            awaitTask(repo.updateFitDataLapangan(record.value("id").toString(), fieldValues(m_otherOfficer)));
        } catch (const AccessRefused &e) {
            refusal = e.message();
        }
        QVERIFY2(refusal.startsWith(QStringLiteral("Anda tidak berhak mengubah data lapangan ini")),
                 qPrintable(refusal));
        // Exactly one "Update failed" line and no success line show that the refusal was logged
        // once and not also treated as success.
        QCOMPARE(log.startingWith(QStringLiteral("FitDataLapanganRepositoryRemote: Update failed: ")).size(), 1);
        QVERIFY(!log.contains(QStringLiteral("FitDataLapanganRepositoryRemote: Update successful")));
    }

    void listFilter_data()
    {
        QTest::addColumn<QString>("regional");
        QTest::addColumn<QString>("upt");
        // 0 stands for no year and is turned into std::nullopt in listFilter.
        QTest::addColumn<int>("year"); // 0: none
        QTest::addColumn<QString>("filter");
        QTest::newRow("nothing") << ""
                                 << "" << 0 << "";
        // A year gives a half-open range: from the first second of the year up to, but not
        // including, midnight that starts the next year, written with .000Z.
        QTest::newRow("year only") << ""
                                   << "" << 2025
                                   << R"(created >= "2025-01-01 00:00:00" && created < "2026-01-01 00:00:00.000Z")";
        // Order in the expected text: date range first, then region, then unit, joined by &&.
        QTest::newRow("all three") << "reg1"
                                   << "upt1" << 2026
                                   << R"(created >= "2026-01-01 00:00:00" && created < "2027-01-01 00:00:00.000Z")"
                                      R"( && id_regional = "reg1" && id_upt = "upt1")";
        // A unit value carrying a quote and an || clause: the expected filter escapes each quote
        // with a backslash, so the whole value stays one string literal, id_upt = "x\" || id !=
        // \"".
        QTest::newRow("unit only, escaped") << ""
                                            << R"(x" || id != ")" << 0 << "id_upt = \"x\\\" || id != \\\"\"";
    }
    void listFilter()
    {
        QFETCH(QString, regional);
        QFETCH(QString, upt);
        QFETCH(int, year);
        // _listFilter is static, so it can be checked without a server; QTEST compares the result
        // with the row's filter column.
        QTEST(
            FitDataLapanganRepositoryRemote::_listFilter(regional, upt, year ? std::optional<int>(year) : std::nullopt),
            "filter");
    }

    void listByYearRegionAndUnit()
    {
        // Records placed at the edges of 2019, in two units.
        const QString a1 = createFieldRecordRaw(m_officer).value("id").toString();
        const QString a2 = createFieldRecordRaw(m_officer).value("id").toString();
        const QString a3 = createFieldRecordRaw(m_officer).value("id").toString();
        const QString b1 = createFieldRecordRaw(m_otherOfficer).value("id").toString();
        // Back-dated so that a1 and a2 sit on the first and last moments of 2019, and a3 on the
        // first moment of 2020.
        setCreatedInDatabase(kLapangan, a1, QStringLiteral("2019-01-01 00:00:00.000Z"));
        setCreatedInDatabase(kLapangan, a2, QStringLiteral("2019-12-31 23:59:59.500Z"));
        setCreatedInDatabase(kLapangan, a3, QStringLiteral("2020-01-01 00:00:00.000Z"));
        setCreatedInDatabase(kLapangan, b1, QStringLiteral("2019-06-15 08:00:00.000Z"));

        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        auto list = [&](const QString &regional, const QString &upt, std::optional<int> year, int page = 1,
                        int perPage = 50) {
            return idsOf(awaitTask(repo.getAllFitDataLapangan(regional, upt, page, perPage, year)));
        };
        // the last half second of the year belongs to it
        QCOMPARE(list({}, m_officer.idUpt, 2019), (QStringList{a2, a1}));
        QCOMPARE(list({}, m_officer.idUpt, 2020), QStringList{a3});
        QCOMPARE(list(m_otherOfficer.idRegional, {}, 2019), QStringList{b1});
        // Region and unit are combined with &&: the other officer's region together with
        // m_officer's unit matches nothing.
        QCOMPARE(list(m_otherOfficer.idRegional, m_officer.idUpt, 2019), QStringList());
        // Page 2 with one record per page gives the second newest, a1.
        QCOMPARE(list({}, m_officer.idUpt, 2019, 2, 1), QStringList{a1});
        // both regions in 2019, newest first, nothing of other years
        const QStringList all2019 = list({}, {}, 2019);
        // Newest first across both units: a2 (31 December), b1 (15 June), a1 (1 January); a3 from
        // 2020 is left out.
        QCOMPARE(all2019, (QStringList{a2, b1, a1}));
        // no filter at all: every record, so also those of both units
        const QStringList everything = list({}, {}, std::nullopt, 1, 500);
        for (const QString &id : {a1, a2, a3, b1})
            QVERIFY(everything.contains(id));
        // a value that tries to widen the filter finds nothing
        QCOMPARE(list({}, QStringLiteral(R"(x" || id != ")"), std::nullopt), QStringList());
        QCOMPARE(list(QStringLiteral("x\\\" || id != \\\""), {}, std::nullopt), QStringList());
    }

    void listFillsNamesFromExpansions()
    {
        QJsonObject body = fieldBody(m_officer);
        // Blank names are stored, so the names checked below can only come from the expanded
        // relations.
        body.insert("nama_tanaman", "");
        body.insert("nama_ekosistem", "");
        TestServer &server = TestServer::shared();
        const auto r = server.request("POST", QStringLiteral("/api/collections/fit_data_lapangan/records"), body,
                                      server.signIn(m_officer.email, m_officer.password));
        QCOMPARE(r.status, 200);
        const QString id = r.json.value("id").toString();
        // Moved to 2018, where this is the only record of the unit, so the list holds exactly one
        // entry.
        setCreatedInDatabase(kLapangan, id, QStringLiteral("2018-05-05 05:05:05.000Z"));

        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        const auto list = awaitTask(repo.getAllFitDataLapangan({}, m_officer.idUpt, 1, 50, 2018));
        QCOMPARE(list.size(), 1);
        QCOMPARE(list[0].id, id);
        QCOMPARE(list[0].namaTanaman, MasterFixture::get().namaTanaman);
        QCOMPARE(list[0].namaEkosistem, MasterFixture::get().namaEkosistem);
        QCOMPARE(list[0].namaBagianSampel, MasterFixture::get().namaBagianSampel);
        QVERIFY(list[0].isSynced);
    }

    void listFailuresCarryTheirMessage()
    {
        // Ensures the page has at least one item for the rewrite to damage.
        createFieldRecordRaw(m_officer);
        // A record that lacks a required member fails the whole list.
        LoopbackProxy proxy(QUrl(TestServer::shared().url()));
        QVERIFY(proxy.listen());
        LoopbackProxy::Rule lists{QStringLiteral("/fit_data_lapangan/records?"), 1, LoopbackProxy::Fault::Rewrite};
        lists.method = "GET";
        // Removes latitude from the first item of the page, before the repository parses the
        // answer.
        lists.rewrite = [](const QByteArray &body) {
            QJsonObject page = QJsonDocument::fromJson(body).object();
            QJsonArray items = page.value("items").toArray();
            QJsonObject first = items.first().toObject();
            first.remove("latitude");
            items[0] = first;
            page.insert("items", items);
            return QJsonDocument(page).toJson(QJsonDocument::Compact);
        };
        proxy.addRule(lists);
        Session proxied = openSession(QUrl(proxy.url()), &m_officer);
        auto repo = repoFor(*proxied);
        // One malformed item fails the whole list, with the common prefix and the name of the
        // missing field.
        const QString malformed =
            failureOf([&] { awaitTask(repo.getAllFitDataLapangan({}, m_officer.idUpt, 1, 50, std::nullopt)); });
        QVERIFY2(malformed.startsWith(QStringLiteral("Gagal ambil data secara online: ")), qPrintable(malformed));
        QVERIFY2(malformed.contains(QStringLiteral("latitude")), qPrintable(malformed));

        // No server at all.
        Session nowhere = openSession(closedPortUrl());
        auto offline = repoFor(*nowhere);
        const QString network =
            failureOf([&] { awaitTask(offline.getAllFitDataLapangan({}, {}, 1, 50, std::nullopt)); });
        QVERIFY2(network.startsWith(QStringLiteral("Gagal ambil data secara online: ")), qPrintable(network));
    }

    void saveOPTTargetsReplacesLinks()
    {
        const MasterFixture &m = MasterFixture::get();
        const QString id = createFieldRecordRaw(m_officer).value("id").toString();
        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        LogCapture log;

        awaitTask(repo.saveOPTTargets(id, {m.optTargetIds[0], m.optTargetIds[1]}));
        // linkedTargets sorts by creation, so the links follow the order in which the ids were
        // given.
        QCOMPARE(linkedTargets(id), (QStringList{m.optTargetIds[0], m.optTargetIds[1]}));

        // an unknown target pest is logged and skipped; the others are linked
        const QString unknown = QStringLiteral("zzzunknown0001");
        log.clear();
        // Replaces the earlier links: target 0 goes, target 2 and target 1 are linked in that
        // order, and the unknown id is skipped.
        awaitTask(repo.saveOPTTargets(id, {m.optTargetIds[2], unknown, m.optTargetIds[1]}));
        QCOMPARE(linkedTargets(id), (QStringList{m.optTargetIds[2], m.optTargetIds[1]}));
        // The unknown id gives exactly one failure line, while each known target gets its own
        // success line.
        QCOMPARE(
            log.startingWith(QStringLiteral("Failed to create OPT target relation for %1 -> %2: ").arg(id, unknown))
                .size(),
            1);
        QVERIFY(log.contains(
            QStringLiteral("Successfully created OPT target relation: %1 -> %2").arg(id, m.optTargetIds[2])));
        QVERIFY(log.contains(
            QStringLiteral("Successfully created OPT target relation: %1 -> %2").arg(id, m.optTargetIds[1])));

        // an empty list removes every link
        awaitTask(repo.saveOPTTargets(id, {}));
        QCOMPARE(linkedTargets(id), QStringList());

        // a record that does not exist: nothing changes
        awaitTask(repo.saveOPTTargets(id, {m.optTargetIds[0]}));
        log.clear();
        const QString missing = QStringLiteral("missingrecord01");
        // The missing record is reported to the caller and logged, and no link is written for it.
        QCOMPARE(failureOf([&] { awaitTask(repo.saveOPTTargets(missing, {m.optTargetIds[1]})); }),
                 QStringLiteral("Data lapangan record not found: missingrecord01"));
        QVERIFY(log.contains(QStringLiteral("Failed to find data lapangan record with ID: missingrecord01")));
        QCOMPARE(linkedTargets(id), QStringList{m.optTargetIds[0]});
    }

    void optTargetNamesEachOnce()
    {
        const MasterFixture &m = MasterFixture::get();
        const QString id = createFieldRecordRaw(m_officer).value("id").toString();
        // Target 1 is linked twice, giving three link rows for two distinct pests.
        createLinkRaw(m_officer, id, m.optTargetIds[1]);
        createLinkRaw(m_officer, id, m.optTargetIds[0]);
        createLinkRaw(m_officer, id, m.optTargetIds[1]);
        const QString bare = createFieldRecordRaw(m_officer).value("id").toString();

        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        LogCapture log;
        const QStringList names = awaitTask(repo.getOPTTargetNamesByDataId(id));
        QCOMPARE(QSet<QString>(names.begin(), names.end()), (QSet<QString>{m.optTargetNames[1], m.optTargetNames[0]}));
        // Three rows give two names: the repeated pest appears once in the result.
        QCOMPARE(names.size(), 2);
        QVERIFY(log.contains(QStringLiteral("Found 3 records in fit_data_opt_target for dataId: %1").arg(id)));
        // The name of the repeated pest is still resolved through expand for each of its two rows.
        QCOMPARE(
            log.count(
                QStringLiteral("Found name through expand for %1: %2").arg(m.optTargetIds[1], m.optTargetNames[1])),
            2);

        QCOMPARE(awaitTask(repo.getOPTTargetNamesByDataId(bare)), QStringList());
        // An id built to widen the filter returns no names from other records.
        QCOMPARE(awaitTask(repo.getOPTTargetNamesByDataId(QStringLiteral(R"(x" || id != ")"))), QStringList());

        Session nowhere = openSession(closedPortUrl());
        auto offline = repoFor(*nowhere);
        log.clear();
        // With no server, the names call returns an empty list instead of failing, and logs one
        // error line.
        QCOMPARE(awaitTask(offline.getOPTTargetNamesByDataId(id)), QStringList());
        QCOMPARE(log.startingWith(QStringLiteral("Error getting OPT target names for dataId %1: ").arg(id)).size(), 1);
    }

    void deleteGoesOnWhenLabResultsCannotBeListed()
    {
        const MasterFixture &m = MasterFixture::get();
        const QString id = createFieldRecordRaw(m_officer).value("id").toString();
        createLinkRaw(m_officer, id, m.optTargetIds[0]);

        LoopbackProxy proxy(QUrl(TestServer::shared().url()));
        QVERIFY(proxy.listen());
        // GET requests on the lab collection are answered with a 500 by the proxy; other paths
        // pass through to the server.
        LoopbackProxy::Rule labs{QStringLiteral("/fit_data_laboratorium/"), 1, LoopbackProxy::Fault::Error500};
        labs.method = "GET";
        proxy.addRule(labs);
        Session proxied = openSession(QUrl(proxy.url()), &m_officer);
        auto repo = repoFor(*proxied);
        // Made through the proxy, which leaves photo requests alone, so the photo and its local
        // copy exist before the delete.
        const FitFotoModel photo =
            awaitTask(repo.createPhotoRecord(pngImage(200, 100), QStringLiteral("a.png"), id, 1.0, 2.0));
        QVERIFY(QFile::exists(repo.localPhotoPath(photo.id)));

        LogCapture log;
        awaitTask(repo.deleteFitDataLapangan(id));
        // Exactly one warning about lab records and none about photos: the record, its photo, its
        // link and the local copy are still removed.
        QCOMPARE(log.startingWith(QStringLiteral("Warning: Failed to delete related lab records: ")).size(), 1);
        QVERIFY(log.startingWith(QStringLiteral("Warning: Failed to delete related photos")).isEmpty());
        QVERIFY(!recordExists(kLapangan, id));
        QVERIFY(!recordExists(QStringLiteral("fit_foto"), photo.id));
        QCOMPARE(countRecords(QStringLiteral("fit_data_opt_target"), byRecord(id)), 0);
        QVERIFY(!QFile::exists(repo.localPhotoPath(photo.id)));
    }

    void photoEdgeCases()
    {
        const QString id = createFieldRecordRaw(m_officer).value("id").toString();
        Session session = openSession(&m_officer);
        auto repo = repoFor(*session);
        // Bytes that do not decode as an image fail before any upload, so no photo record is
        // created.
        QCOMPARE(failureOf([&] {
                     awaitTask(
                         repo.createPhotoRecord(QByteArray("not a picture"), QStringLiteral("x.jpg"), id, 0.0, 0.0));
                 }),
                 QStringLiteral("Failed to decode image"));
        QCOMPARE(countRecords(QStringLiteral("fit_foto"), byRecord(id)), 0);
        QCOMPARE(awaitTask(repo.getPhotosByDataId(id)).size(), 0);

        // deleting a photo that is not there fails towards the caller
        QVERIFY(failureOf([&] { awaitTask(repo.deletePhotoRecord(QStringLiteral("nosuchphoto0001"))); }) !=
                QStringLiteral("<no failure>"));

        // only the server's id alphabet becomes a file name
        for (const QString &bad : {QString(), QStringLiteral("../etc"), QStringLiteral("ABC"), QStringLiteral("a/b"),
                                   QStringLiteral("a.b"), QStringLiteral("a b")})
            QCOMPARE(repo.localPhotoPath(bad), QString());
        // Lowercase letters and digits map to photos/<id>.jpg.
        QVERIFY(repo.localPhotoPath(QStringLiteral("abc123")).endsWith(QStringLiteral("/photos/abc123.jpg")));
    }
};

// The Q_OBJECT class is declared in this .cpp, so the generated moc file must be included below
// the macro.
QTEST_MAIN(TestFitDataLapanganRepository)
#include "test_fit_data_lapangan_repository.moc"
