// Readings, JSON forms and derived values of the lab, view and master
// records: one table per behaviour, no server.
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <limits>

#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/model_json.h"
#include "core/utils/whole_number.h"
#include "data/models/admin_region_model.h"
#include "data/models/aggregated_uji_lab_model.h"
#include "data/models/fit_dashboard_model.h"
#include "data/models/fit_data_laboratorium_model.h"
#include "data/models/fit_view_report_model.h"
#include "data/models/lab_list_item_model.h"
#include "data/models/paginated_lab_list_response.h"
#include "data/models/user_model.h"
#include "data/services/pdf_export_service.h"
#include "models/bagian_sampel_model.h"
#include "models/ekosistem_model.h"
#include "models/opt_target_model.h"
#include "models/tanaman_model.h"
#include "support/log_capture.h"

namespace
{

// Parses a fixture literal and stops the run on any parse error, printing the raw text so the
// broken fixture is easy to find.
QJsonObject obj(const char *json)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (error.error != QJsonParseError::NoError)
        qFatal("bad test JSON: %s", json);
    return doc.object();
}

// Keys as a set, for checking which members are written without depending on their order. The
// QStringList overload lets jsonKeys() take part in the same comparison.
QSet<QString> keySet(const QJsonObject &o)
{
    const QStringList k = o.keys();
    return QSet<QString>(k.begin(), k.end());
}

QSet<QString> keySet(const QStringList &k)
{
    return QSet<QString>(k.begin(), k.end());
}

// True when `dt` lies within a minute of now (a date that fell back to "now").
bool isAboutNow(const QDateTime &dt)
{
    // An invalid date never counts; the one-minute window leaves room for a slow run.
    return dt.isValid() && qAbs(dt.secsTo(QDateTime::currentDateTime())) < 60;
}

} // namespace

// Each _data slot fills a table that QtTest runs through the slot of the same name, one row at a
// time.
class TestModelsMaster : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // ---- counts of the dashboard -------------------------------------
    void parseInt_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("logLine"); // empty: no line expected

        // The exact warning the count reader logs for the literal text JSON; the table expects it
        // for any mix of upper and lower case.
        const QString jsonWarning = QStringLiteral("Warning: Found literal \"JSON\" string, returning 0");
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << 0 << QString();
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << 0 << QString();
        QTest::newRow("integer") << QJsonValue(12) << 12 << QString();
        // Reals are cut toward zero, not rounded: 12.9 gives 12 and -3.7 gives -3.
        QTest::newRow("real truncates") << QJsonValue(12.9) << 12 << QString();
        QTest::newRow("negative real toward zero") << QJsonValue(-3.7) << -3 << QString();
        // Text is parsed as JSON and its value is counted, so "12" gives 12 and "-4" gives -4
        // without any warning.
        QTest::newRow("numeric text") << QJsonValue("12") << 12 << QString();
        QTest::newRow("signed text") << QJsonValue("-4") << -4 << QString();
        QTest::newRow("JSON literal") << QJsonValue("JSON") << 0 << jsonWarning;
        QTest::newRow("json any case") << QJsonValue("jSoN") << 0 << jsonWarning;
        // Text holding a list counts the first value of the list's first map; here that is 7.
        QTest::newRow("list of one map") << QJsonValue("[{\"total\":7}]") << 7 << QString();
        // The first value is the one written first. QJsonObject keeps its keys sorted, which would
        // put alpha first and give 3, so the reader must follow the text itself.
        QTest::newRow("first value as written, not by key")
            << QJsonValue("[{\"zeta\": 7, \"alpha\": 3}]") << 7 << QString();
        QTest::newRow("map holding numeric text") << QJsonValue("{\"count\":\"15\"}") << 15 << QString();
        // A map member that is itself JSON text is parsed again, so the inner map's 4 is reached
        // through two levels of text.
        QTest::newRow("map holding JSON text of a map") << QJsonValue("{\"a\":\"{\\\"b\\\":4}\"}") << 4 << QString();
        // A list whose first entry is not a map gives 0, as do the empty list and map rows below,
        // all without a log line.
        QTest::newRow("list of numbers") << QJsonValue("[5,6]") << 0 << QString();
        QTest::newRow("empty list") << QJsonValue("[]") << 0 << QString();
        QTest::newRow("list with empty map") << QJsonValue("[{}]") << 0 << QString();
        QTest::newRow("empty map") << QJsonValue("{}") << 0 << QString();
        // Real text is cut like a real number: 7.9 gives 7.
        QTest::newRow("real text") << QJsonValue("7.9") << 7 << QString();
        // Text whose JSON is a string or a boolean gives 0 silently.
        QTest::newRow("quoted text") << QJsonValue("\"5\"") << 0 << QString();
        QTest::newRow("boolean text") << QJsonValue("true") << 0 << QString();
        // Text that is not JSON at all gives 0 and logs one line carrying the parser's own
        // message.
        QTest::newRow("not JSON") << QJsonValue("abc") << 0
                                  << QStringLiteral("Failed to parse JSON value \"abc\": illegal value");
        // Values that are neither numbers nor text give 0 without a log line, even a list or a map
        // that holds a number.
        QTest::newRow("boolean") << QJsonValue(true) << 0 << QString();
        QTest::newRow("list value") << QJsonValue(QJsonArray{1}) << 0 << QString();
        QTest::newRow("map value") << QJsonValue(QJsonObject{{"a", 1}}) << 0 << QString();
    }
    void parseInt()
    {
        QFETCH(QJsonValue, value);
        QFETCH(int, expected);
        QFETCH(QString, logLine);
        // Collects the log lines written while it lives, so the check below sees exactly the lines
        // of this one call.
        LogCapture log;
        QCOMPARE(FitDashboardModel::_parseInt(value), expected);
        if (logLine.isEmpty())
            QCOMPARE(log.lines(), QStringList());
        else
            QCOMPARE(log.lines(), QStringList{logLine});
    }

    // The stats members are read by the count rules of the table above, and the view rows become
    // the distribution in the order given.
    void dashboardFromViewRows()
    {
        // (no raw string here: moc misreads escaped quotes inside one)
        const QJsonObject stats{{"total_users", 9},
                                {"total_a1", "12"},
                                {"total_a2_internal", "[{\"n\":7}]"},
                                {"total_a2_external", "JSON"}};
        // A null or missing nama_optk becomes Unknown, and total is read by the same count rules,
        // so the text "2" gives 2.
        const QList<QJsonObject> rows{obj(R"({"nama_optk": "Fusarium", "total": 3})"),
                                      obj(R"({"nama_optk": null, "total": "2"})"), obj(R"({"total": 1.0})")};
        const FitDashboardModel m = FitDashboardModel::fromJson(stats, rows);
        QCOMPARE(m.totalA1, 12);
        QCOMPARE(m.totalA2Internal, 7);
        // The literal JSON text gives 0 here too.
        QCOMPARE(m.totalA2External, 0);
        QCOMPARE(m.optDistribution.size(), 3);
        QCOMPARE(m.optDistribution[0].namaOptk, QStringLiteral("Fusarium"));
        QCOMPARE(m.optDistribution[0].total, 3);
        QCOMPARE(m.optDistribution[1].namaOptk, QStringLiteral("Unknown"));
        QCOMPARE(m.optDistribution[1].total, 2);
        QCOMPARE(m.optDistribution[2].namaOptk, QStringLiteral("Unknown"));
    }

    // ---- lab work list -----------------------------------------------
    void labListItem_data()
    {
        QTest::addColumn<QJsonObject>("row");
        QTest::addColumn<bool>("hasResult");
        QTest::addColumn<bool>("isVerified");
        QTest::addColumn<QString>("displayStatus");
        QTest::addColumn<QString>("displayTanggal");

        // A sampling time late in the UTC day and an empty kode_lab, with no id_lab or
        // status_verifikasi yet.
        const char *base = R"({"id":"t1","id_lapangan":"l1","kode_sampel_lapangan":"K","nama_kabupaten":"Bogor",
                               "tanggal_sampling":"2026-03-01 23:15:00.123Z","id_opt_target":"o1",
                               "nama_opt_target":"Fusarium","kode_lab":""})";
        // Returns a fresh copy of base with the given members inserted or overwritten.
        auto with = [&](std::initializer_list<QPair<QString, QJsonValue>> extra) {
            QJsonObject o = obj(base);
            for (const auto &[k, v] : extra)
                o.insert(k, v);
            return o;
        };
        // Without id_lab there is no result and the status shows PENDING. The day shown is the one
        // written in the text, whatever that late UTC hour would be in local time.
        QTest::newRow("no result, no status") << obj(base) << false << false << "PENDING"
                                              << "2026-03-01";
        // An empty id_lab counts as no result, and an empty status still shows PENDING.
        QTest::newRow("empty id_lab needs a result")
            << with({{"id_lab", ""}, {"status_verifikasi", ""}}) << false << false << "PENDING"
            << "2026-03-01";
        // isVerified needs exactly the lower-case text verified, while displayStatus shows any
        // status in capitals.
        QTest::newRow("result, lower-case verified")
            << with({{"id_lab", "r1"}, {"status_verifikasi", "verified"}}) << true << true << "VERIFIED"
            << "2026-03-01";
        // So a capitalised Verified shows VERIFIED without counting as verified.
        QTest::newRow("capital Verified is not verified")
            << with({{"id_lab", "r1"}, {"status_verifikasi", "Verified"}}) << true << false << "VERIFIED"
            << "2026-03-01";
        QTest::newRow("need revised") << with({{"id_lab", "r1"}, {"status_verifikasi", "Need Revised"}}) << true
                                      << false << "NEED REVISED"
                                      << "2026-03-01";
        // The ISO form with T is read too, and only its date part is shown.
        QTest::newRow("ISO date with T") << with({{"tanggal_sampling", "2025-12-31T10:00:00Z"}}) << false << false
                                         << "PENDING"
                                         << "2025-12-31";
    }
    void labListItem()
    {
        QFETCH(QJsonObject, row);
        const LabListItemModel m = LabListItemModel::fromJson(row);
        QTEST(m.hasResult(), "hasResult");
        // needsResult is always the opposite of hasResult.
        QCOMPARE(m.needsResult(), !m.hasResult());
        QTEST(m.isVerified(), "isVerified");
        QTEST(m.displayStatus(), "displayStatus");
        QTEST(m.displayTanggal(), "displayTanggal");

        const QJsonObject json = m.toJson();
        // The written members match jsonKeys as a set, and that list holds thirteen keys.
        QCOMPARE(keySet(json), keySet(LabListItemModel::jsonKeys()));
        QCOMPARE(LabListItemModel::jsonKeys().size(), 13);
        // Empty texts of the optional members are written as null.
        QCOMPARE(json.value("id_lab").isNull(), !m.hasResult());
        // The JSON form reads back to the same values.
        const LabListItemModel again = LabListItemModel::fromJson(json);
        // The members checked after the round trip are the ones with special reading rules: the
        // date and the two optional texts.
        QCOMPARE(again.tanggalSampling, m.tanggalSampling);
        QCOMPARE(again.statusVerifikasi, m.statusVerifikasi);
        QCOMPARE(again.idLab, m.idLab);
    }

    // tanggal_sampling is required: a missing, null, empty or unparseable value must make fromJson
    // throw.
    void labListItemWithoutSamplingDateFails_data()
    {
        QTest::addColumn<QJsonValue>("tanggal");
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined);
        QTest::newRow("null") << QJsonValue(QJsonValue::Null);
        QTest::newRow("empty") << QJsonValue("");
        QTest::newRow("not a date") << QJsonValue("yesterday");
    }
    void labListItemWithoutSamplingDateFails()
    {
        QFETCH(QJsonValue, tanggal);
        QJsonObject row = obj(R"({"id":"t1","id_lapangan":"l1"})");
        // Inserting an undefined QJsonValue would remove the key, so the missing row leaves it out
        // instead.
        if (!tanggal.isUndefined())
            row.insert("tanggal_sampling", tanggal);
        QVERIFY_THROWS_EXCEPTION(AppException, LabListItemModel::fromJson(row));
    }

    void paginatedLabListRoundTrip()
    {
        // The members are set directly; the one item needs only id and tanggal_sampling to be
        // read.
        PaginatedLabListResponse r;
        r.page = 2;
        r.perPage = 10;
        r.totalPages = 3;
        r.totalItems = 25;
        r.items.append(LabListItemModel::fromJson(
            obj(R"({"id":"a","tanggal_sampling":"2026-01-02 03:04:05.000Z","id_lab":"x"})")));
        // The paging numbers and the item's optional id_lab must survive toJson and then fromJson.
        const PaginatedLabListResponse back = PaginatedLabListResponse::fromJson(r.toJson());
        QCOMPARE(back.page, 2);
        QCOMPARE(back.perPage, 10);
        QCOMPARE(back.totalPages, 3);
        QCOMPARE(back.totalItems, 25);
        QCOMPARE(back.items.size(), 1);
        QCOMPARE(back.items[0].idLab, std::optional<QString>(QStringLiteral("x")));
    }

    // ---- report rows ---------------------------------------------------
    void reportLabStatus_data()
    {
        // completed is expected to be true only for a kode_lab whose text is something other than
        // N/A, in any case.
        QTest::addColumn<QJsonValue>("kodeLab");
        QTest::addColumn<bool>("completed");
        QTest::newRow("lab code") << QJsonValue("LAB-001") << true;
        QTest::newRow("n/a lower case") << QJsonValue("n/a") << false;
        QTest::newRow("N/A") << QJsonValue("N/A") << false;
        QTest::newRow("empty") << QJsonValue("") << false;
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << false;
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << false;
        // Only the whole text N/A counts as having no code, so N/A followed by more is a real
        // code.
        QTest::newRow("N/A with more") << QJsonValue("N/A-2") << true;
    }
    void reportLabStatus()
    {
        QFETCH(QJsonValue, kodeLab);
        QJsonObject row{{"id", "r1"}, {"id_user", "u1"}};
        // As above, an undefined value would remove the key, so the missing row leaves kode_lab
        // out.
        if (!kodeLab.isUndefined())
            row.insert("kode_lab", kodeLab);
        QTEST(FitViewReportModel::fromJson(row).isLabTestingCompleted(), "completed");
    }

    void reportReadingRejects_data()
    {
        // id and id_user are required text, and each typed member must hold its JSON type; a
        // number, list or text in the wrong place makes fromJson throw.
        QTest::addColumn<QJsonObject>("row");
        QTest::newRow("no id") << obj(R"({"id_user":"u"})");
        QTest::newRow("null id_user") << obj(R"({"id":"r","id_user":null})");
        QTest::newRow("number as text member") << obj(R"({"id":"r","id_user":"u","kode_lab":5})");
        QTest::newRow("text as number member") << obj(R"({"id":"r","id_user":"u","latitude":"-6.2"})");
        QTest::newRow("list as text member") << obj(R"({"id":"r","id_user":"u","nama_optk":["x"]})");
    }
    void reportReadingRejects()
    {
        QFETCH(QJsonObject, row);
        QVERIFY_THROWS_EXCEPTION(AppException, FitViewReportModel::fromJson(row));
    }

    void reportRoundTrip()
    {
        // latitude is an integer, suhu and optk are null, and nama_user is absent.
        const QJsonObject row = obj(R"({"collectionId":"c","collectionName":"view_report","id":"r1","id_user":"u1",
            "latitude":-6,"longitude":106.8,"suhu":null,"kode_lab":"L1","hasil_cek":true,"optk":null,
            "is_konfirmasi":false,"lapangan_created":"2026-01-01 00:00:00.000Z","nama_opt_target":"Fusarium"})");
        const FitViewReportModel m = FitViewReportModel::fromJson(row);
        // The integer -6 is held as the real -6.0, and the null suhu as an empty optional.
        QCOMPARE(m.latitude, std::optional<double>(-6.0));
        QCOMPARE(m.suhu, std::optional<double>());
        // hasil_cek is kept as a raw QJsonValue rather than converted to a bool.
        QCOMPARE(m.hasilCek, QJsonValue(true));
        QCOMPARE(m.namaOptTarget, std::optional<QString>(QStringLiteral("Fusarium")));
        QCOMPARE(m.namaUser, std::optional<QString>());

        const QJsonObject json = m.toJson();
        // Fifty-seven members, from collectionId first to lab_updated last, and all of them are
        // written every time.
        QCOMPARE(FitViewReportModel::jsonKeys().size(), 57);
        QCOMPARE(keySet(json), keySet(FitViewReportModel::jsonKeys()));
        QCOMPARE(FitViewReportModel::jsonKeys().first(), QStringLiteral("collectionId"));
        QCOMPARE(FitViewReportModel::jsonKeys().last(), QStringLiteral("lab_updated"));
        // An absent member and a null one are both written as null.
        QVERIFY(json.value("nama_user").isNull());
        QVERIFY(json.value("optk").isNull());
        // Every input member, nulls included, comes back with an equal JSON value.
        for (const QString &key : row.keys())
            QCOMPARE(json.value(key), row.value(key));
    }

    // ---- lab result and aggregation -----------------------------------
    void labResultJson()
    {
        // Default-constructed apart from three members, so every other optional member must be
        // written as null.
        FitDataLaboratoriumModel m;
        m.id = "r1";
        m.hasilCek = true;
        m.tglPeriksa = QDateTime(QDate(2026, 2, 3), QTime(4, 5, 6, 7), Qt::UTC);
        const QJsonObject json = m.toJson();
        // Twenty-eight members; tgl_periksa is written in ISO form with milliseconds and Z.
        QCOMPARE(FitDataLaboratoriumModel::jsonKeys().size(), 28);
        QCOMPARE(keySet(json), keySet(FitDataLaboratoriumModel::jsonKeys()));
        QCOMPARE(json.value("tgl_periksa").toString(), QStringLiteral("2026-02-03T04:05:06.007Z"));
        QVERIFY(json.value("verified_at").isNull());
        QCOMPARE(json.value("hasil_cek"), QJsonValue(true));
        QVERIFY(json.value("optk").isNull());
        QVERIFY(json.value("link_lhu").isNull());
        QVERIFY(json.value("nama_lab_mandiri_rujukan").isNull());
    }

    void aggregatedJson()
    {
        // Empty region texts are accepted: fromJson needs those members present, not filled.
        FitDataLapanganModel field = FitDataLapanganModel::fromJson(obj(R"({
            "id":"l1","kode_sampel_lapangan":"K","latitude":1,"longitude":2,"id_user":"u","id_upt":"p",
            "id_regional":"g","id_provinsi":"","nama_provinsi":"","id_kabupaten":"","nama_kabupaten":"",
            "id_kecamatan":"","nama_kecamatan":"","id_kelurahan":"","nama_kelurahan":"","id_ekosistem":"e",
            "id_tanaman":"t","id_bagian_sampel":"b","created":"2026-01-01 00:00:00.000Z",
            "updated":"2026-01-01 00:00:00.000Z"})"));
        // Both links point to the field record; link1 carries a target name, link2 none, and
        // neither has dates.
        FitDataOptTargetModel link1{"k1", "l1", "o1", QStringLiteral("Fusarium"), std::nullopt, std::nullopt};
        FitDataOptTargetModel link2{"k2", "l1", "o2", std::nullopt, std::nullopt, std::nullopt};

        // With no lab results, hasil_pemeriksaan is an empty list while opt_targets still lists
        // both links; id and kode come from the field record.
        AggregatedUjiLabModel none{field,
                                   {OptTargetWithLab{link1, std::nullopt}, OptTargetWithLab{link2, std::nullopt}}};
        QJsonObject json = none.toJson();
        QCOMPARE(json.value("id").toString(), QStringLiteral("l1"));
        QCOMPARE(json.value("kode_sampel_lapangan").toString(), QStringLiteral("K"));
        QCOMPARE(json.value("opt_targets").toArray().size(), 2);
        QCOMPARE(json.value("hasil_pemeriksaan").toArray(), QJsonArray());

        FitDataLaboratoriumModel result;
        result.id = "r1";
        result.idOptTarget = "o1-from-result";
        result.kodeLab = "LAB";
        // Only link1 has a result, so hasil_pemeriksaan holds one entry, built from the result
        // plus the link's name.
        AggregatedUjiLabModel one{field, {OptTargetWithLab{link1, result}, OptTargetWithLab{link2, std::nullopt}}};
        json = one.toJson();
        const QJsonArray hasil = json.value("hasil_pemeriksaan").toArray();
        QCOMPARE(hasil.size(), 1);
        const QJsonObject first = hasil.first().toObject();
        QCOMPARE(first.value("kode_lab").toString(), QStringLiteral("LAB"));
        QCOMPARE(first.value("nama_opt_target").toString(), QStringLiteral("Fusarium"));
        // The result's own id_opt_target replaces the link's.
        QCOMPARE(first.value("id_opt_target").toString(), QStringLiteral("o1-from-result"));
        // opt_target is built from the link's id and name, not from the result's id_opt_target.
        QCOMPARE(first.value("opt_target").toObject(), (QJsonObject{{"id", "o1"}, {"nama_opt_target", "Fusarium"}}));
        // A target without a result keeps a null name and gets no result members such as kode_lab.
        const QJsonObject second = json.value("opt_targets").toArray().at(1).toObject();
        QVERIFY(second.value("nama_opt_target").isNull());
        QVERIFY(!second.contains("kode_lab"));
    }

    // ---- master records -------------------------------------------------
    void regionNames_data()
    {
        // name is preferred; nama is used when name is null or missing, and an empty name is kept
        // as it is.
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QString>("name");
        QTest::newRow("name") << obj(R"({"id":"11","name":"ACEH"})") << "ACEH";
        QTest::newRow("nama instead of name") << obj(R"({"id":"11","nama":"ACEH"})") << "ACEH";
        QTest::newRow("null name falls back") << obj(R"({"id":"11","name":null,"nama":"ACEH"})") << "ACEH";
        QTest::newRow("empty name kept") << obj(R"({"id":"11","name":"","nama":"ACEH"})") << "";
        QTest::newRow("neither") << obj(R"({"id":"11"})") << "";
    }
    void regionNames()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QString, name);
        // One record feeds all four region readers. id_kabupaten is given as a number, which the
        // reader turns into the text 1101.
        record.insert("id_provinsi", "11");
        record.insert("id_kabupaten", 1101);
        record.insert("id_kecamatan", "110101");
        QCOMPARE(MstProvinsiModel::fromJson(record).name, name);
        const MstKabupatenModel kab = MstKabupatenModel::fromJson(record);
        QCOMPARE(kab.name, name);
        QCOMPARE(kab.idProvinsi, QStringLiteral("11"));
        QCOMPARE(MstKecamatanModel::fromJson(record).idKabupaten, QStringLiteral("1101"));
        const MstKelurahanModel kel = MstKelurahanModel::fromJson(record);
        QCOMPARE(kel.idKecamatan, QStringLiteral("110101"));
        // The kelurahan form has exactly three members.
        QCOMPARE(kel.toJson(), (QJsonObject{{"id", "11"}, {"name", name}, {"id_kecamatan", "110101"}}));
    }

    void plantYears_data()
    {
        QTest::addColumn<QJsonValue>("tahun");
        QTest::addColumn<QStringList>("years");
        QTest::addColumn<QString>("display");
        // A single text becomes a one-entry list, and numbers inside a list become text, but a
        // number alone gives no years. The display joins the years with a comma and a space.
        QTest::newRow("single text") << QJsonValue("2025") << QStringList{"2025"} << "2025";
        QTest::newRow("two years") << QJsonValue(QJsonArray{"2024", "2025"}) << QStringList{"2024", "2025"}
                                   << "2024, 2025";
        QTest::newRow("numbers in list") << QJsonValue(QJsonArray{2024, "2025"}) << QStringList{"2024", "2025"}
                                         << "2024, 2025";
        QTest::newRow("number alone") << QJsonValue(2025) << QStringList{} << "";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << QStringList{} << "";
        QTest::newRow("empty list") << QJsonValue(QJsonArray{}) << QStringList{} << "";
    }
    void plantYears()
    {
        QFETCH(QJsonValue, tahun);
        // updated is an empty string here.
        QJsonObject record = obj(R"({"id":"p1","nama_umum":"Padi","nama_ilmiah":"Oryza sativa","status_asal":"lokal",
            "collectionId":"c","collectionName":"fit_tanaman","created":"2026-01-01 08:00:00.000Z","updated":""})");
        record.insert("tahun", tahun);
        const TanamanModel t = TanamanModel::fromRecord(record);
        QTEST(t.tahun, "years");
        QTEST(t.tahunDisplay(), "display");
        QCOMPARE(t.namaUmum, QStringLiteral("Padi"));
        // created is read as UTC, while the empty updated falls back to now instead of failing.
        QCOMPARE(t.created, QDateTime(QDate(2026, 1, 1), QTime(8, 0), Qt::UTC));
        QVERIFY(isAboutNow(t.updated));
        // tahun is always written as a list, even when it was read from a single text.
        QCOMPARE(t.toJson().value("tahun").toArray(), QJsonArray::fromStringList(t.tahun));
    }

    void environmentRecords()
    {
        // One record is read by three readers, and members a reader doesn't use are ignored.
        const QJsonObject record = obj(R"({"id":"e1","name":"Sawah","golongan":"Virus","collectionId":"c",
            "collectionName":"x","created":"2026-01-01 00:00:00.000Z","updated":"2026-01-02 00:00:00.000Z"})");
        const BagianSampelModel b = BagianSampelModel::fromRecord(record);
        const EkosistemModel e = EkosistemModel::fromRecord(record);
        const OPTTargetModel o = OPTTargetModel::fromRecord(record);
        QCOMPARE(b.name, QStringLiteral("Sawah"));
        QCOMPARE(e.name, QStringLiteral("Sawah"));
        QCOMPARE(o.golongan, QStringLiteral("Virus"));
        // updated is written in ISO form with milliseconds and Z.
        QCOMPARE(o.toJson().value("updated").toString(), QStringLiteral("2026-01-02T00:00:00.000Z"));
        QCOMPARE(keySet(b.toJson()),
                 (QSet<QString>{"id", "name", "collectionId", "collectionName", "created", "updated"}));
        QCOMPARE(keySet(o.toJson()),
                 (QSet<QString>{"id", "name", "golongan", "collectionId", "collectionName", "created", "updated"}));

        QJsonObject broken = record;
        broken.insert("created", "not a date");
        // An unreadable created makes these readers throw, while the empty updated in the plant
        // test fell back to now.
        QVERIFY_THROWS_EXCEPTION(AppException, OPTTargetModel::fromRecord(broken));
        QVERIFY_THROWS_EXCEPTION(AppException, TanamanModel::fromRecord(broken));
    }

    // ---- users -----------------------------------------------------------
    void userRecords_data()
    {
        QTest::addColumn<QJsonObject>("record");
        QTest::addColumn<QVariant>("uptName"); // null QVariant: none
        QTest::addColumn<QVariant>("regionalName");
        QTest::addColumn<bool>("createdIsNow");

        // hp is a number; each row adds or changes what it needs, such as expand or created.
        const char *base = R"({"collectionId":"_pb_users_auth_","collectionName":"users","id":"u1",
            "email":"a@b.c","emailVisibility":true,"verified":false,"name":"Ani","avatar":"",
            "hp":81234,"id_upt":"p1","id_regional":"g1","role":"UPT","is_active":true,"fcm_token":"",
            "profile_locked":false,"created":"2026-01-01 00:00:00.000Z","updated":"2026-01-01 00:00:00.000Z"})";
        QJsonObject plain = obj(base);
        // Without expand neither name is set, and created reads as written.
        QTest::newRow("no expansion") << plain << QVariant() << QVariant() << false;

        QJsonObject expandedObjects = plain;
        // expand holds the related records as objects, and each name comes from its record's name
        // member.
        expandedObjects.insert("expand", obj(R"({"id_upt":{"id":"p1","name":"UPT Bogor"},
                                                 "id_regional":{"id":"g1","name":"Regional Barat"}})"));
        QTest::newRow("expanded records")
            << expandedObjects << QVariant("UPT Bogor") << QVariant("Regional Barat") << false;

        QJsonObject expandedLists = plain;
        // A list uses its first record; an empty list gives no name.
        expandedLists.insert("expand", obj(R"({"id_upt":[{"id":"p1","name":"UPT Bogor"}],"id_regional":[]})"));
        QTest::newRow("expanded list, empty list") << expandedLists << QVariant("UPT Bogor") << QVariant() << false;

        QJsonObject emptyCreated = plain;
        emptyCreated.insert("created", "");
        // For users, an empty or unreadable created falls back to now instead of failing the
        // reading.
        QTest::newRow("empty created") << emptyCreated << QVariant() << QVariant() << true;

        QJsonObject badCreated = plain;
        badCreated.insert("created", "13/45/2026");
        QTest::newRow("unreadable created") << badCreated << QVariant() << QVariant() << true;
    }
    void userRecords()
    {
        QFETCH(QJsonObject, record);
        QFETCH(QVariant, uptName);
        QFETCH(QVariant, regionalName);
        QFETCH(bool, createdIsNow);
        const UserModel u = UserModel::fromRecord(record);
        QCOMPARE(u.id, QStringLiteral("u1"));
        QCOMPARE(u.hp, 81234);
        QCOMPARE(u.role, QStringLiteral("UPT"));
        QVERIFY(u.isActive);
        QVERIFY(u.emailVisibility);
        // The expectation's null QVariant means no name at all, not an empty one.
        QCOMPARE(u.uptName.has_value(), uptName.isValid());
        if (uptName.isValid())
            QCOMPARE(*u.uptName, uptName.toString());
        QCOMPARE(u.regionalName.has_value(), regionalName.isValid());
        if (createdIsNow)
            QVERIFY(isAboutNow(u.created));
        else
            QCOMPARE(u.created, QDateTime(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC));

        const QJsonObject json = u.toJson();
        // Nineteen members; upt_name is written as null without expansion, and expand itself is
        // never written.
        QCOMPARE(UserModel::jsonKeys().size(), 19);
        QCOMPARE(keySet(json), keySet(UserModel::jsonKeys()));
        QCOMPARE(json.value("upt_name").isNull(), !uptName.isValid());
        QVERIFY(!json.contains("expand"));
    }

    void malformedUserRecords_data()
    {
        QTest::addColumn<QJsonObject>("record");
        // id must be text and expand must be a map; a list or a map in a text member makes the
        // reading throw.
        QTest::newRow("no id") << obj(R"({"email":"a@b.c"})");
        QTest::newRow("numeric id") << obj(R"({"id":5})");
        QTest::newRow("expand not a map") << obj(R"({"id":"u1","expand":"id_upt"})");
        QTest::newRow("list as email") << obj(R"({"id":"u1","email":["a@b.c"]})");
        QTest::newRow("map as role") << obj(R"({"id":"u1","role":{"name":"UPT"}})");
    }
    void malformedUserRecords()
    {
        QFETCH(QJsonObject, record);
        QVERIFY_THROWS_EXCEPTION(AppException, UserModel::fromRecord(record));
    }

    void userHpReading_data()
    {
        QTest::addColumn<QJsonValue>("hp");
        QTest::addColumn<qint64>("expected");
        // hp reads as 0 when absent or given as text, even text made of digits. A real is cut
        // toward zero, and a value beyond int range is kept whole in a qint64.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << qint64(0);
        QTest::newRow("text") << QJsonValue("0812") << qint64(0);
        QTest::newRow("real") << QJsonValue(81.9) << qint64(81);
        QTest::newRow("large") << QJsonValue(6281234567890.0) << qint64(6281234567890);
    }
    void userHpReading()
    {
        QFETCH(QJsonValue, hp);
        QJsonObject record{{"id", "u1"}};
        if (!hp.isUndefined())
            record.insert("hp", hp);
        QTEST(UserModel::fromRecord(record).hp, "expected");
    }

    // A number from the server or a local row becomes an integer only when
    // an integer holds its whole part; beyond that (and for NaN and the
    // infinities, which a plain cast turns into undefined behaviour and Qt's
    // QVariant::toInt() into an arbitrary integer) the field reads as empty:
    // no phone number, a record not marked synchronised. A flag of a local
    // row is set only by the number 1.
    void numbersAnIntegerDoesNotHold_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<qint64>("whole"); // 0: the field's empty value
        QTest::addColumn<bool>("flag");
        // The lowest qint64 is exactly -2^63, so that row keeps it, while the next double below
        // falls out of range.
        constexpr qint64 lowest = std::numeric_limits<qint64>::min();
        QTest::newRow("1e300") << 1e300 << qint64(0) << false;
        QTest::newRow("-1e300") << -1e300 << qint64(0) << false;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << qint64(0) << false;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << qint64(0) << false;
        // 2^63 itself is one past the largest qint64, so it reads as empty; the largest double
        // below it fits.
        QTest::newRow("2^63") << 0x1p63 << qint64(0) << false;
        QTest::newRow("-2^63") << -0x1p63 << lowest << false;
        QTest::newRow("below -2^63") << -0x1.0000000000001p63 << qint64(0) << false;
        QTest::newRow("largest below 2^63") << 0x1.fffffffffffffp62 << qint64(9223372036854774784) << false;
        QTest::newRow("2^31") << 0x1p31 << qint64(2147483648) << false;
        QTest::newRow("2^32 + 1") << 4294967297.0 << qint64(4294967297) << false;
        QTest::newRow("2^53") << 0x1p53 << qint64(9007199254740992) << false;
        // Fractions are cut toward zero, so 1.5 gives 1 and -1.5 gives -1.
        QTest::newRow("1.5") << 1.5 << qint64(1) << false;
        QTest::newRow("-1.5") << -1.5 << qint64(-1) << false;
        QTest::newRow("0.9999") << 0.9999 << qint64(0) << false;
        // 0.9999 and 1.5 leave the flag unset, even though 1.5 reads as the whole number 1.
        QTest::newRow("1") << 1.0 << qint64(1) << true;
    }
    void numbersAnIntegerDoesNotHold()
    {
        QFETCH(double, value);
        QFETCH(qint64, whole);
        QFETCH(bool, flag);
        // The server's user record.
        QCOMPARE(UserModel::fromRecord(QJsonObject{{"id", "u1"}, {"hp", value}}).hp, whole);
        // A field record and a photo stored locally.
        const QJsonObject synced{{"id", "l1"}, {"is_synced", value}};
        // The sync mapping writes the whole part for is_synced, or 0 where no integer holds it,
        // for field and photo rows alike.
        QCOMPARE(SyncService::_mapLapanganForDb(synced).value("is_synced"), QVariant(whole));
        QCOMPARE(SyncService::_mapFotoForDb(synced).value("is_synced"), QVariant(whole));
        // A local row's flag, as a real number and, where one holds it, as
        // the integer SQLite gives.
        QCOMPARE(WholeNumber::isOne(QVariant(value)), flag);
        // Rows whose whole is 0 are skipped. For 1.5 the real is not one but its integer form 1
        // is, which is why this check uses whole.
        if (whole != 0)
            QCOMPARE(WholeNumber::isOne(QVariant(whole)), whole == 1);
    }

    // The PDF report's numbers: whole numbers below 1e21 in digits with
    // ".0", also where no qint64 holds them; others in the shortest form.
    void pdfNumberText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 28.0 << "28.0";
        QTest::newRow("fraction") << 106.8 << "106.8";
        // Whole numbers beyond 2^53, and beyond any qint64, still print in full digits with .0.
        QTest::newRow("2^53") << 0x1p53 << "9007199254740992.0";
        QTest::newRow("beyond a qint64") << 9.3e18 << "9300000000000000000.0";
        QTest::newRow("1e20") << 1e20 << "100000000000000000000.0";
        QTest::newRow("-5e20") << -5e20 << "-500000000000000000000.0";
        // From 1e21 on, the shortest form with an exponent is used.
        QTest::newRow("1e21") << 1e21 << "1e+21";
    }
    void pdfNumberText()
    {
        QFETCH(double, value);
        QTEST(PdfExportService::numberText(value), "text");
    }

    // ---- shared readings --------------------------------------------------
    void textReading_data()
    {
        QTest::addColumn<QJsonValue>("value");
        QTest::addColumn<QString>("text");
        // Numbers and booleans become their text, so 36.5 gives "36.5" and false gives "false";
        // null and missing give empty text.
        QTest::newRow("text") << QJsonValue("abc") << "abc";
        QTest::newRow("integer") << QJsonValue(5) << "5";
        QTest::newRow("real") << QJsonValue(36.5) << "36.5";
        QTest::newRow("bool") << QJsonValue(false) << "false";
        QTest::newRow("null") << QJsonValue(QJsonValue::Null) << "";
        QTest::newRow("missing") << QJsonValue(QJsonValue::Undefined) << "";
    }
    void textReading()
    {
        QFETCH(QJsonValue, value);
        QTEST(ModelJson::text(value), "text");
    }

    void dateReading_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected"); // invalid: none
        // Every accepted form below names this same instant.
        const QDateTime utc(QDate(2026, 3, 1), QTime(8, 15, 0, 123), Qt::UTC);
        QTest::newRow("server form") << "2026-03-01 08:15:00.123Z" << utc;
        QTest::newRow("ISO with T") << "2026-03-01T08:15:00.123Z" << utc;
        // The offset is applied, so 15:15 at +07:00 is 08:15 UTC.
        QTest::newRow("offset") << "2026-03-01T15:15:00.123+07:00" << utc;
        QTest::newRow("empty") << "" << QDateTime();
        QTest::newRow("garbage") << "soon" << QDateTime();
        // A day that doesn't exist in the month is refused rather than rolled over.
        QTest::newRow("no such day") << "2026-02-30 10:00:00.000Z" << QDateTime();
        QTest::newRow("server form, leap day")
            << "2024-02-29 23:59:59.999Z" << QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::UTC);
        // Without Z, the server form is read as local time.
        QTest::newRow("server form without Z is local")
            << "2026-03-01 08:15:00.123" << QDateTime(QDate(2026, 3, 1), QTime(8, 15, 0, 123)).toUTC();
    }
    void dateReading()
    {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        // Compared in UTC, so the expected and read values agree whatever time spec the reader
        // returns.
        const auto dt = ModelJson::parseDate(text);
        QCOMPARE(dt.has_value(), expected.isValid());
        if (dt)
            QCOMPARE(dt->toUTC(), expected);
    }
};

QTEST_GUILESS_MAIN(TestModelsMaster)
#include "test_models_master.moc"
