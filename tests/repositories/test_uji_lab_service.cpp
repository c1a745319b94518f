// The lab data service and the report service against the real server:
// the join with its pairing, the views, one result for display with its
// report files, creation and verification.
#include <QJsonArray>
#include <QtTest>

#include "core/network/access_refused.h"
#include "core/network/pb_filter.h"
#include "core/utils/model_json.h"
#include "data/repositories/uji_lab_service.h"
#include "data/repositories/view_report_service.h"
#include "repo_test_support.h"
#include "support/log_capture.h"

namespace
{

// Builds the JSON body of one lab result owned by the given account. The user, UPT and regional
// ids come from that account, so the record belongs to it. hasil_cek true and status_verifikasi
// "Pending" are defaults; callers override them with insert, as the plain case sets hasil_cek to
// false and the dashboard case sets golongan_optk.
QJsonObject labBody(const TestServer::Account &officer, const QString &idLapangan, const QString &idOpt,
                    const QString &kodeLab)
{
    return QJsonObject{{"id_user", officer.id},
                       {"id_upt", officer.idUpt},
                       {"id_regional", officer.idRegional},
                       {"id_data_lapangan", idLapangan},
                       {"id_opt_target", idOpt},
                       {"kode_lab", kodeLab},
                       {"hasil_cek", true},
                       {"golongan_optk", "OPT"},
                       {"status_verifikasi", "Pending"}};
}

// Posts straight to the server's records endpoint, signed in as the given account, without going
// through the services under test. Fixtures made this way do not depend on the code being checked.
// Any status other than 200 ends the whole run through qFatal, because later tests would fail
// anyway without the record. It returns the stored record as the server sent it.
QJsonObject createRaw(const TestServer::Account &as, const QString &collection, const QJsonObject &body)
{
    TestServer &server = TestServer::shared();
    const auto r = server.request("POST", QStringLiteral("/api/collections/%1/records").arg(collection), body,
                                  server.signIn(as.email, as.password));
    if (r.status != 200)
        qFatal("%s not created: %s", qPrintable(collection), r.body.constData());
    return r.json;
}

// Linear search by field record id. The returned pointer points into the list, so it is only valid
// while that list lives unchanged. It is nullptr when no entry matches.
const AggregatedUjiLabModel *find(const QList<AggregatedUjiLabModel> &list, const QString &id)
{
    for (const auto &item : list)
        if (item.dataLapangan.id == id)
            return &item;
    return nullptr;
}

// Uses the same match as find but returns the position, or -1 when absent. Tests compare two
// positions to check order, so they first verify that both records were found.
qsizetype indexOf(const QList<AggregatedUjiLabModel> &list, const QString &id)
{
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i].dataLapangan.id == id)
            return i;
    return -1;
}

// A fixed PDF byte string used as upload content. The test downloads it again and compares it byte
// for byte.
QByteArray minimalPdf()
{
    return QByteArray("%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
                      "2 0 obj<</Type/Pages/Kids[]/Count 0>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n");
}

} // namespace

// All tests share the accounts and records made once in initTestCase, through the id fields below.
// Each test opens its own session. Counts that other tests can change are only checked as lower
// bounds or as differences.
class TestUjiLabService : public QObject
{
    Q_OBJECT

    TestServer::Account m_officer;
    // Second account, with role "Pusat". It is refused when creating a lab result but may verify
    // one.
    TestServer::Account m_pusat;
    QString m_older; // field record with links t0, t1 and two results for t0
    QString m_newer; // field record without links
    // Link between m_older and the first master OPT target; both results below point to this pair.
    QString m_linkT0;
    // Link between m_older and the second master OPT target; no result is ever made for it.
    QString m_linkT1;
    // m_firstResult and m_secondResult are created in this order, but which one counts as first is
    // decided by the server's listing order, not by creation order.
    QString m_firstResult;
    QString m_secondResult;

private Q_SLOTS:
    // Runs once before every test. Field records must exist before the links and results that
    // carry their ids.
    void initTestCase()
    {
        TestServer &server = TestServer::shared();
        m_officer = server.createAccount(QStringLiteral("UPT"));
        m_pusat = server.createAccount(QStringLiteral("Pusat"));
        const MasterFixture &m = MasterFixture::get();

        // value("id").toString() yields an empty string if the record came back without an id.
        m_older = createFieldRecordRaw(m_officer, QStringLiteral("KODE-A")).value("id").toString();
        m_newer = createFieldRecordRaw(m_officer, QStringLiteral("KODE-B")).value("id").toString();
        // Creation times are forced in the database, so m_newer is exactly one day newer however
        // quickly the two creates ran. The newest-first checks rely on this.
        setCreatedInDatabase(QStringLiteral("fit_data_lapangan"), m_older, QStringLiteral("2021-01-01 00:00:00.000Z"));
        setCreatedInDatabase(QStringLiteral("fit_data_lapangan"), m_newer, QStringLiteral("2021-01-02 00:00:00.000Z"));
        // Raw creates keep the link fixtures independent of UjiLabService.
        m_linkT0 = createRaw(m_officer, "fit_data_opt_target",
                             {{"id_data_lapangan", m_older}, {"id_opt_target", m.optTargetIds[0]}})
                       .value("id")
                       .toString();
        m_linkT1 = createRaw(m_officer, "fit_data_opt_target",
                             {{"id_data_lapangan", m_older}, {"id_opt_target", m.optTargetIds[1]}})
                       .value("id")
                       .toString();
        m_firstResult =
            createRaw(m_officer, "fit_data_laboratorium", labBody(m_officer, m_older, m.optTargetIds[0], "LAB-FIRST"))
                .value("id")
                .toString();
        // Two results for the same record and target exercise the rule that a link is paired with
        // only one of them.
        m_secondResult =
            createRaw(m_officer, "fit_data_laboratorium", labBody(m_officer, m_older, m.optTargetIds[0], "LAB-SECOND"))
                .value("id")
                .toString();
    }

    // Through the server: newer record first, newer with no links, older with its two links in
    // creation order, the first link paired with a result, the second with none.
    void aggregatedDataPairsEachLinkWithItsFirstResult()
    {
        Session session = openSession(&m_officer);
        UjiLabService service(*session);
        // Collects log lines written while the test runs; they are checked at the end.
        LogCapture log;
        const QList<AggregatedUjiLabModel> list = awaitTask(service.getAggregatedUjiLabData());

        const AggregatedUjiLabModel *older = find(list, m_older);
        const AggregatedUjiLabModel *newer = find(list, m_newer);
        QVERIFY(older && newer);
        // m_newer's forced creation time is one day later, so it must come before m_older.
        QVERIFY(indexOf(list, m_newer) < indexOf(list, m_older)); // newest first
        QCOMPARE(newer->optTargets.size(), 0);
        QCOMPARE(older->optTargets.size(), 2);
        QCOMPARE(older->optTargets[0].optTarget.id, m_linkT0);
        QCOMPARE(older->optTargets[0].optTarget.namaOptTarget,
                 std::optional<QString>(MasterFixture::get().optTargetNames[0]));
        QVERIFY(older->optTargets[0].labResult);
        // the first of the two results in the server's own order
        TestServer &server = TestServer::shared();
        // Lists every lab record as superuser to learn the server's own order. perPage=500 assumes
        // this run's records fall within one page.
        const auto all =
            server.request("GET", QStringLiteral("/api/collections/fit_data_laboratorium/records?perPage=500"), {},
                           server.superuserToken());
        QString firstInServerOrder;
        // The loop stops at whichever of the two ids the server lists first; that one is the
        // expected pair.
        for (const QJsonValue &v : all.json.value("items").toArray()) {
            const QString id = v.toObject().value("id").toString();
            if (id == m_firstResult || id == m_secondResult) {
                firstInServerOrder = id;
                break;
            }
        }
        QCOMPARE(older->optTargets[0].labResult->id, firstInServerOrder);
        QCOMPARE(older->optTargets[0].labResult->idDataLapangan, m_older);
        QVERIFY(older->optTargets[0].labResult->created.has_value());
        QCOMPARE(older->optTargets[1].optTarget.id, m_linkT1);
        QVERIFY(!older->optTargets[1].labResult);
        QCOMPARE(older->dataLapangan.kodeSampelLapangan, QStringLiteral("KODE-A"));
        QVERIFY(older->dataLapangan.isSynced);

        QVERIFY(log.contains(QStringLiteral("Uji Lab API Auth: Is authenticated = true")));
        QVERIFY(log.contains(QStringLiteral("Uji Lab API Auth: User ID = %1").arg(m_officer.id)));
        QVERIFY(log.contains(QStringLiteral("Uji Lab API Auth: User Role = UPT")));
        // Exactly one "Found" line means one aggregation pass for one call.
        QCOMPARE(log.startingWith(QStringLiteral("Aggregated Data: Found ")).size(), 1);
        QVERIFY(log.contains(QStringLiteral("Returning %1 aggregated items for Uji Lab").arg(list.size())));
    }

    // Calls the static _aggregate on hand-made JSON, so pairing and ordering are checked without a
    // server.
    void joinOnRecordsInMemory()
    {
        auto field = [](const char *id, const char *created) {
            return QJsonObject{{"id", id}, {"kode_sampel_lapangan", QString("K-") + id}, {"created", created}};
        };
        auto link = [](const char *id, const char *lapangan, const char *opt) {
            return QJsonObject{{"id", id}, {"id_data_lapangan", lapangan}, {"id_opt_target", opt}};
        };
        auto result = [](const char *id, const char *lapangan, const char *opt) {
            return QJsonObject{{"id", id}, {"id_data_lapangan", lapangan}, {"id_opt_target", opt}, {"kode_lab", id}};
        };
        // f1 has an empty creation time, to exercise the fallback checked at the end.
        const QList<QJsonObject> fields{field("f2", "2026-02-01 00:00:00.000Z"), field("f1", "")};
        // k3 and r4 point to "ghost", which is not among the fields, and must not add an entry. k1
        // and k5 repeat the pair f1/o1.
        const QList<QJsonObject> links{link("k1", "f1", "o1"), link("k2", "f2", "o1"), link("k3", "ghost", "o1"),
                                       link("k4", "f1", "o2"), link("k5", "f1", "o1")};
        const QList<QJsonObject> results{result("r1", "f2", "o2"), result("r2", "f1", "o1"), result("r3", "f1", "o1"),
                                         result("r4", "ghost", "o1")};
        // Trace: f2 gets k2 (o1); its only result r1 is for o2, so k2 has none. f1 gets k1, k4 and
        // k5. The o1 links take r2, the first of r2 and r3, and k4 (o2) gets nothing.
        const auto out = UjiLabService::_aggregate(fields, links, results);
        QCOMPARE(out.size(), 2);
        QCOMPARE(out[0].dataLapangan.id, QStringLiteral("f2"));
        QCOMPARE(out[1].dataLapangan.id, QStringLiteral("f1"));
        // f2/o1 has no result (r1 is for o2)
        QCOMPARE(out[0].optTargets.size(), 1);
        QVERIFY(!out[0].optTargets[0].labResult);
        // f1: links in link order; both o1 links get the first o1 result
        QCOMPARE(idsOf(QList<FitDataOptTargetModel>{out[1].optTargets[0].optTarget, out[1].optTargets[1].optTarget,
                                                    out[1].optTargets[2].optTarget}),
                 (QStringList{"k1", "k4", "k5"}));
        QCOMPARE(out[1].optTargets[0].labResult->id, QStringLiteral("r2"));
        QVERIFY(!out[1].optTargets[1].labResult);
        QCOMPARE(out[1].optTargets[2].labResult->id, QStringLiteral("r2"));
        // an empty creation time reads as now
        QVERIFY(qAbs(out[1].dataLapangan.created.secsTo(QDateTime::currentDateTime())) < 60);
        // A field record without a latitude reads as 0.0.
        QCOMPARE(out[1].dataLapangan.latitude, 0.0);
    }

    void labListPages()
    {
        Session session = openSession(&m_officer);
        UjiLabService service(*session);
        LogCapture log;
        // Page 1 with 200 per page so both links of this run are on it. totalItems is only a lower
        // bound because other tests add records.
        const PaginatedLabListResponse page = awaitTask(service.getLabList(1, 200));
        QCOMPARE(page.page, 1);
        QCOMPARE(page.perPage, 200);
        QVERIFY(page.totalItems >= 2);
        const LabListItemModel *t0 = nullptr;
        const LabListItemModel *t1 = nullptr;
        for (const auto &item : page.items) {
            if (item.id == m_linkT0)
                t0 = &item;
            if (item.id == m_linkT1)
                t1 = &item;
        }
        QVERIFY(t0 && t1);
        QVERIFY(t0->hasResult());
        QCOMPARE(t0->kodeSampelLapangan, QStringLiteral("KODE-A"));
        // The date shown is the day forced on m_older in initTestCase.
        QCOMPARE(t0->displayTanggal(), QStringLiteral("2021-01-01"));
        QVERIFY(t1->needsResult());
        QCOMPARE(t1->displayStatus(), QStringLiteral("PENDING"));
        // Items must be in non-increasing tanggalSampling order.
        for (qsizetype i = 1; i < page.items.size(); ++i)
            QVERIFY(page.items[i - 1].tanggalSampling >= page.items[i].tanggalSampling);
        QVERIFY(log.contains(QStringLiteral("Lab List API: Calling collection(view_lab_list) with pagination...")));
        QVERIFY(log.contains(QStringLiteral("Returning paginated response: %1 items, page 1 of %2")
                                 .arg(page.items.size())
                                 .arg(page.totalPages)));

        // With one item per page, page 2 holds exactly one item and the page count equals the item
        // count: for example, 5 items give 5 pages.
        const PaginatedLabListResponse second = awaitTask(service.getLabList(2, 1));
        QCOMPARE(second.page, 2);
        QCOMPARE(second.items.size(), 1);
        QCOMPARE(second.totalPages, second.totalItems);
    }

    // getMapDataFromView must return every field record as a point, with its links and the results
    // paired to them.
    void mapPointsFromTheView()
    {
        Session session = openSession(&m_officer);
        UjiLabService service(*session);
        LogCapture log;
        const QList<AggregatedUjiLabModel> points = awaitTask(service.getMapDataFromView());
        const AggregatedUjiLabModel *older = find(points, m_older);
        const AggregatedUjiLabModel *newer = find(points, m_newer);
        QVERIFY(older && newer);
        // a record without links is still a point
        QCOMPARE(newer->optTargets.size(), 0);
        QCOMPARE(newer->dataLapangan.kodeSampelLapangan, QStringLiteral("KODE-B"));
        // The latitude set by createFieldRecordRaw, which also appears in the log line checked
        // below.
        QCOMPARE(newer->dataLapangan.latitude, -6.595);
        QCOMPARE(older->optTargets.size(), 2);
        for (const auto &target : older->optTargets) {
            if (target.optTarget.id == m_linkT0) {
                QVERIFY(target.labResult);
                // Either of the two results is accepted here, because this check does not pin
                // which result the view picks.
                QVERIFY(target.labResult->id == m_firstResult || target.labResult->id == m_secondResult);
                QCOMPARE(target.labResult->idOptTarget, MasterFixture::get().optTargetIds[0]);
            } else {
                QCOMPARE(target.optTarget.id, m_linkT1);
                QVERIFY(!target.labResult);
            }
        }
        // sorted by sample code, descending: B before A
        QVERIFY(indexOf(points, m_newer) < indexOf(points, m_older));
        QVERIFY(log.contains(QStringLiteral("Map API: Calling collection(view_map) without filter...")));
        QVERIFY(log.contains(QStringLiteral("Returning %1 aggregated items for map").arg(points.size())));
        // startingWith returns the matching lines; a non-empty list means the record was logged at
        // least once.
        QVERIFY(!log.startingWith(QStringLiteral("Processing record: KODE-B, coords: (-6.595, 106.816)")).isEmpty());
    }

    // A result created with two report files can be read back for display, and the files are
    // downloadable; without files the URLs are empty.
    void labResultForDisplayWithReportFiles()
    {
        const MasterFixture &m = MasterFixture::get();
        const QString field = createFieldRecordRaw(m_officer).value("id").toString();
        Session session = openSession(&m_officer);
        UjiLabService service(*session);

        // 64 by 48 PNG bytes, compared byte for byte after download.
        const QByteArray report = pngImage(64, 48);
        const QByteArray confirmation = minimalPdf();
        QJsonObject body = labBody(m_officer, field, m.optTargetIds[2], QStringLiteral("LAB-FILES"));
        body.insert("optk", true);
        body.insert("is_konfirmasi", true);
        body.insert("tgl_periksa", "2026-04-05 00:00:00.000Z");
        body.insert("spesimen", "Daun");
        // Each PbFile gives the record field, the file name, the bytes and the MIME type of one
        // upload.
        const FitDataLaboratoriumModel created = awaitTask(service.createHasilLab(
            body, {PbFile{"lhu_mandiri_rujukan", "lhu.png", report, "image/png"},
                   PbFile{"lhu_konfirmasi", "konfirmasi.pdf", confirmation, "application/pdf"}}));
        QVERIFY(pbIsRecordId(created.id));
        QCOMPARE(created.kodeLab, QStringLiteral("LAB-FILES"));
        QCOMPARE(created.hasilCek, std::optional<bool>(true));
        QVERIFY(!created.lhuMandiriRujukan.isEmpty());
        QVERIFY(!created.lhuKonfirmasi.isEmpty());
        // The sent time is UTC, and the comparison is also in UTC so the local time zone cannot
        // change the result.
        QCOMPARE(created.tglPeriksa->toUTC(), QDateTime(QDate(2026, 4, 5), QTime(0, 0), Qt::UTC));
        // This field was never sent, so it stays null rather than empty.
        QVERIFY(created.namaLabMandiriRujukan.isNull());

        // Returns an optional JSON object whose keys differ from the stored field names.
        const auto display = awaitTask(service.getLabResultById(created.id));
        QVERIFY(display);
        QCOMPARE(display->value("kode_sampel_lab").toString(), QStringLiteral("LAB-FILES"));
        // hasil_cek true reads as "positif"; the plain case below shows false reads as "negatif".
        QCOMPARE(display->value("hasil_check").toString(), QStringLiteral("positif"));
        // is_konfirmasi true becomes 1; without it the plain case gives 0.
        QCOMPARE(display->value("uji_konfirmasi").toInt(), 1);
        QCOMPARE(display->value("optk"), QJsonValue(true));
        QCOMPARE(display->value("spesimen").toString(), QStringLiteral("Daun"));
        QVERIFY(display->value("tanggal_pemeriksaan").toString().startsWith(QStringLiteral("2026-04-05")));
        const QUrl lhu(display->value("lhu_file_url").toString());
        const QUrl konfirmasi(display->value("lhu_konfirmasi_url").toString());
        // File addresses are absolute and point at the test server.
        QVERIFY(lhu.toString().startsWith(TestServer::shared().url()));
        // Lab reports are protected files: fetched with a file token.
        QCOMPARE(awaitTask(session->client()->getBytes(awaitTask(session->client()->withFileToken(lhu)))), report);
        QCOMPARE(awaitTask(session->client()->getBytes(awaitTask(session->client()->withFileToken(konfirmasi)))),
                 confirmation);

        // without report files: empty addresses
        QJsonObject plain = labBody(m_officer, field, m.optTargetIds[1], QStringLiteral("LAB-PLAIN"));
        // Overrides the default true from labBody.
        plain.insert("hasil_cek", false);
        const FitDataLaboratoriumModel bare = awaitTask(service.createHasilLab(plain));
        const auto bareDisplay = awaitTask(service.getLabResultById(bare.id));
        // A result without files gives empty strings rather than partial addresses.
        QCOMPARE(bareDisplay->value("lhu_file_url").toString(), QString());
        QCOMPARE(bareDisplay->value("lhu_konfirmasi_url").toString(), QString());
        QCOMPARE(bareDisplay->value("hasil_check").toString(), QStringLiteral("negatif"));
        QCOMPARE(bareDisplay->value("uji_konfirmasi").toInt(), 0);

        // an empty id asks nothing: a service that was never initialised serves
        PocketBaseService never;
        // The service wraps a PocketBaseService that was never initialised. The test expects an
        // empty result for an empty id, so no request may be attempted.
        UjiLabService idle(never);
        QVERIFY(!awaitTask(idle.getLabResultById(QString())));

        // An unknown id fails, and the message names that id before the server's text.
        QVERIFY(failureOf([&] {
                    awaitTask(service.getLabResultById(QStringLiteral("nosuchresult01")));
                }).startsWith(QStringLiteral("Failed to get lab result nosuchresult01: ")));
    }

    // Shows which failures UjiLabService reports as refusals by the access rules and which as
    // ordinary create failures, with their fixed message prefixes.
    void refusedCreateAndVerify()
    {
        const MasterFixture &m = MasterFixture::get();
        const QString field = createFieldRecordRaw(m_officer).value("id").toString();
        Session pusat = openSession(&m_pusat);
        UjiLabService asPusat(*pusat);
        // Refused by the access rules: an AccessRefused that says what was
        // refused, not the server's words.
        bool refusedByRules = false;
        // The catch only records that an AccessRefused was thrown and rethrows it, so failureOf
        // still receives the failure and its message.
        const QString refused = failureOf([&] {
            try {
                awaitTask(asPusat.createHasilLab(labBody(m_pusat, field, m.optTargetIds[0], QStringLiteral("X"))));
            } catch (const AccessRefused &) {
                refusedByRules = true;
                throw;
            }
        });
        QVERIFY(refusedByRules);
        // QVERIFY2 prints the actual message when the prefix does not match.
        QVERIFY2(refused.startsWith(QStringLiteral("Anda tidak berhak mengisi hasil lab")), qPrintable(refused));

        // the officer may not verify a result of their own
        Session officer = openSession(&m_officer);
        UjiLabService asOfficer(*officer);
        // m_secondResult was created by m_officer, so this verify targets the officer's own
        // result.
        const QString own = failureOf(
            [&] { awaitTask(asOfficer.verifyHasilLab(m_secondResult, m_officer.id, QStringLiteral("Verified"))); });
        QVERIFY2(own.startsWith(QStringLiteral("Anda tidak berhak memverifikasi hasil lab ini")), qPrintable(own));

        // A create the server refuses for its values is not a refusal by the
        // rules: the server's words stay behind the fixed text.
        const QString invalid = failureOf([&] {
            // A target id that does not exist makes the server reject the values, not the access
            // rules.
            awaitTask(asOfficer.createHasilLab(
                labBody(m_officer, field, QStringLiteral("nosuchtarget01"), QStringLiteral("Y"))));
        });
        QVERIFY2(invalid.startsWith(QStringLiteral("Failed to create hasil lab: ")), qPrintable(invalid));
    }

    // Verifying an A1 finding raises the A1 total by one and lists its name in the OPT
    // distribution.
    void dashboardCountsAVerifiedFinding()
    {
        const MasterFixture &m = MasterFixture::get();
        Session pusat = openSession(&m_pusat);
        UjiLabService asPusat(*pusat);
        // Counts are read first so the checks are differences, which other tests' records do not
        // disturb.
        const FitDashboardModel before = awaitTask(asPusat.getDashboardData());

        const QString field = createFieldRecordRaw(m_officer).value("id").toString();
        QJsonObject finding = labBody(m_officer, field, m.optTargetIds[2], QStringLiteral("LAB-A1"));
        // The golongan is overridden to "A1" and a name is given, so the finding should show up in
        // the distribution list.
        finding.insert("golongan_optk", "A1");
        finding.insert("nama_optk", "Bactrocera dorsalis");
        const QString id = createRaw(m_officer, "fit_data_laboratorium", finding).value("id").toString();

        LogCapture log;
        awaitTask(asPusat.verifyHasilLab(id, m_pusat.id, QStringLiteral("Verified")));
        TestServer &server = TestServer::shared();
        // Read back as superuser to check the fields that verifyHasilLab wrote.
        const auto stored = server.request(
            "GET", QStringLiteral("/api/collections/fit_data_laboratorium/records/") + id, {}, server.superuserToken());
        QCOMPARE(stored.json.value("status_verifikasi").toString(), QStringLiteral("Verified"));
        QCOMPARE(stored.json.value("verified_by").toString(), m_pusat.id);
        const QDateTime verifiedAt =
            ModelJson::parseDate(stored.json.value("verified_at").toString()).value_or(QDateTime());
        // verified_at must lie within two minutes of now, compared in UTC.
        QVERIFY(qAbs(verifiedAt.secsTo(QDateTime::currentDateTimeUtc())) < 120);

        const FitDashboardModel after = awaitTask(asPusat.getDashboardData());
        QCOMPARE(after.totalA1, before.totalA1 + 1);
        // The A2 Internal total must not change when an A1 finding is verified.
        QCOMPARE(after.totalA2Internal, before.totalA2Internal);
        bool listed = false;
        for (const OptDistributionItem &item : after.optDistribution)
            listed = listed || (item.namaOptk == QStringLiteral("Bactrocera dorsalis") && item.total >= 1);
        QVERIFY(listed);
        QVERIFY(!log.startingWith(QStringLiteral("Dashboard stats JSON: {")).isEmpty());
        QVERIFY(log.contains(QStringLiteral("Parsed A2 Internal: %1").arg(after.totalA2Internal)));
    }

    // Each UjiLabService call fails when the server cannot be reached, with a message prefix per
    // method and one error log line per view.
    void failuresCarryTheirMessages()
    {
        // A session to a closed port, so every request fails to connect.
        Session nowhere = openSession(closedPortUrl());
        UjiLabService service(*nowhere);
        LogCapture log;
        const QString dashboard = failureOf([&] { awaitTask(service.getDashboardData()); });
        const QString labList = failureOf([&] { awaitTask(service.getLabList(1, 10)); });
        const QString aggregated = failureOf([&] { awaitTask(service.getAggregatedUjiLabData()); });
        const QString map = failureOf([&] { awaitTask(service.getMapDataFromView()); });
        QVERIFY2(dashboard.startsWith(QStringLiteral("Failed to get dashboard data: ")), qPrintable(dashboard));
        QVERIFY2(labList.startsWith(QStringLiteral("Failed to get lab list: ")), qPrintable(labList));
        QVERIFY2(aggregated.startsWith(QStringLiteral("Failed to get aggregated uji lab data: ")),
                 qPrintable(aggregated));
        QVERIFY2(map.startsWith(QStringLiteral("Failed to get map data from view: ")), qPrintable(map));
        // Exactly one error line each, so a failed call is logged once and not on retries.
        QCOMPARE(log.startingWith(QStringLiteral("Lab List API ERROR: ")).size(), 1);
        QCOMPARE(log.startingWith(QStringLiteral("Map API ERROR: ")).size(), 1);
        // Before the request, the auth state is logged as not authenticated.
        QVERIFY(log.contains(QStringLiteral("Map API Auth: Is authenticated = false")));
    }

    // ViewReportService returns one report row per link of a field record, with the lab state of
    // each.
    void reportRowsOfOneFieldRecord()
    {
        Session session = openSession(&m_officer);
        ViewReportService reports(*session);
        // Two rows, one for each link of m_older.
        const QList<FitViewReportModel> rows = awaitTask(reports.getReportByLapanganId(m_older));
        QCOMPARE(rows.size(), 2);
        for (const FitViewReportModel &row : rows) {
            QCOMPARE(row.idUser, m_officer.id);
            QCOMPARE(row.kodeSampelLapangan, std::optional<QString>(QStringLiteral("KODE-A")));
            if (row.id == m_linkT0) {
                // Only the link with a result counts as lab testing completed.
                QVERIFY(row.isLabTestingCompleted());
                QCOMPARE(row.namaOptTarget, std::optional<QString>(MasterFixture::get().optTargetNames[0]));
            } else {
                QCOMPARE(row.id, m_linkT1);
                QVERIFY(!row.isLabTestingCompleted());
            }
        }
        // An id made of filter syntax returns no rows; it does not widen the query to other
        // records.
        QCOMPARE(awaitTask(reports.getReportByLapanganId(QStringLiteral(R"(x" || id != ")"))).size(), 0);

        Session nowhere = openSession(closedPortUrl());
        ViewReportService offline(*nowhere);
        LogCapture log;
        // Unlike UjiLabService, an unreachable server gives an empty list rather than a failure,
        // with exactly one error line logged.
        QCOMPARE(awaitTask(offline.getReportByLapanganId(m_older)).size(), 0);
        QCOMPARE(log.startingWith(QStringLiteral("Error fetching view report: ")).size(), 1);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output is included after it for the
// build.
QTEST_MAIN(TestUjiLabService)
#include "test_uji_lab_service.moc"
