// Field records, photos and target-pest links: reading server records,
// writing JSON, and the photo address rules.
#include "core/utils/app_exception.h"
#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_data_opt_target_model.h"
#include "data/models/fit_foto_model.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTimeZone>
#include <QtTest>

namespace
{

// Turns a fixture literal into a QJsonObject. Text that is not a JSON object stops the whole run
// through qFatal with the parser's message, so a broken fixture can never pass as a reader
// failure.
QJsonObject parse(const char *json)
{
    // Filled in by fromJson and read only for the fatal message.
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray(json), &error);
    if (!doc.isObject())
        qFatal("bad test JSON: %s", qPrintable(error.errorString()));
    return doc.object();
}

// A fit_data_lapangan record as the server sends it (no names of the
// relations, no is_synced, no suhu).
QJsonObject serverRecord()
{
    // latitude is given as the integer -6 so the table can check that it comes back as the real
    // -6.0. created uses the server's space-separated form with a trailing Z, and kelembaban is
    // present while suhu is not, so one record covers both cases of the optional numbers.
    return parse(R"({
        "collectionId": "pbc_1", "collectionName": "fit_data_lapangan",
        "id": "r1a2b3c4d5e6f7g", "kode_sampel_lapangan": "25062022-BGR-PAD-001",
        "latitude": -6, "longitude": 106.8166,
        "id_user": "u1", "id_upt": "upt1", "id_regional": "reg1",
        "id_provinsi": "32", "nama_provinsi": "JAWA BARAT",
        "id_kabupaten": "32.01", "nama_kabupaten": "KABUPATEN BOGOR",
        "id_kecamatan": "32.01.01", "nama_kecamatan": "CIBINONG",
        "id_kelurahan": "32.01.01.1001", "nama_kelurahan": "PONDOK RAJEG",
        "id_ekosistem": "e1", "id_tanaman": "t1", "id_bagian_sampel": "b1",
        "kelembaban": 80,
        "created": "2022-06-25 11:03:50.052Z", "updated": "2022-06-26 00:00:00.000Z"
    })");
}

// Returns a changed copy of base: each key of changes is inserted or overwritten first, then each
// key in removed is dropped, so a key named in both ends up absent. The caller's object is never
// touched because base is taken by value.
QJsonObject with(QJsonObject base, const QJsonObject &changes, const QStringList &removed = {})
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        base.insert(it.key(), it.value());
    for (const QString &key : removed)
        base.remove(key);
    return base;
}

// The value of one observable of a built record, by name; used by the table.
QVariant observe(const FitDataLapanganModel &m, const QString &what)
{
    // Built once per call. Keys starting with "json." are looked up in this written form, with
    // mid(5) dropping the five-character prefix, so "json.suhu" reads the suhu member of toJson.
    const QJsonObject json = m.toJson();
    if (what.startsWith(QLatin1String("json.")))
        return json.value(what.mid(5)).toVariant();
    if (what == QLatin1String("namaEkosistem"))
        return m.namaEkosistem;
    if (what == QLatin1String("namaTanaman"))
        return m.namaTanaman;
    if (what == QLatin1String("namaBagianSampel"))
        return m.namaBagianSampel;
    if (what == QLatin1String("isSynced"))
        return m.isSynced;
    if (what == QLatin1String("latitude"))
        return m.latitude;
    // An empty optional is reported as the text "null" so a QVariantMap row can state it, and so
    // it can't be mistaken for a real 0.0.
    if (what == QLatin1String("suhu"))
        return m.suhu ? QVariant(*m.suhu) : QVariant(QStringLiteral("null"));
    if (what == QLatin1String("kelembaban"))
        return m.kelembaban ? QVariant(*m.kelembaban) : QVariant(QStringLiteral("null"));
    if (what == QLatin1String("created"))
        return m.created;
    if (what == QLatin1String("createdIsUtc"))
        return m.created.timeSpec() == Qt::UTC;
    if (what == QLatin1String("text"))
        return m.toString();
    // A misspelt key in the table stops the run instead of comparing against an invalid QVariant.
    qFatal("unknown observable %s", qPrintable(what));
}

QVariant observe(const FitFotoModel &m, const QString &what)
{
    if (what == QLatin1String("fileName"))
        return m.fileName;
    if (what == QLatin1String("id"))
        return m.id;
    if (what == QLatin1String("idDataLapangan"))
        return m.idDataLapangan;
    if (what == QLatin1String("latitude"))
        return m.latitude;
    if (what == QLatin1String("isSynced"))
        return m.isSynced;
    if (what == QLatin1String("isLocal"))
        return m.isLocal();
    // The base address is fixed here. The rows expect a bare server file name to be appended to it
    // together with the collection and the record id, and expect local paths or full web addresses
    // to come back unchanged.
    if (what == QLatin1String("imageUrl"))
        return m.getImageUrl(QStringLiteral("http://pb.local:8091"));
    if (what == QLatin1String("created"))
        return m.created;
    // A reader that gets no usable created date falls back to the current local time. The check
    // therefore passes when the stored time is local and within a minute of now, which leaves room
    // for a slow run.
    if (what == QLatin1String("createdIsNow"))
        return m.created.timeSpec() == Qt::LocalTime && qAbs(m.created.secsTo(QDateTime::currentDateTime())) < 60;
    if (what == QLatin1String("text"))
        return m.toString();
    qFatal("unknown observable %s", qPrintable(what));
}

} // namespace

// QtTest runs every private slot as a test. A slot ending in _data fills the rows for the slot of
// the same name, and QFETCH reads those rows one at a time.
class FieldModelsTest : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // One row per edge case: which reader, the input, and what must hold.
    // An empty expectation map means the reading must fail.
    void readRecords_data()
    {
        QTest::addColumn<QString>("reader"); // "lapangan" or "foto"
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<QVariantMap>("expect");

        // Shared by most field rows; with() copies it, so each row sees the unchanged server
        // record.
        const QJsonObject rec = serverRecord();
        // The instant named by the server record's created text, with the ".052" fraction read as
        // 52 milliseconds.
        const QDateTime createdUtc(QDate(2022, 6, 25), QTime(11, 3, 50, 52), Qt::UTC);

        // Missing nama_* members read as empty text, and a missing is_synced reads as true.
        QTest::newRow("server record without names and is_synced")
            << "lapangan" << rec
            << QVariantMap{{"namaEkosistem", ""}, {"namaTanaman", ""}, {"namaBagianSampel", ""}, {"isSynced", true}};
        // With suhu absent the member is empty, but toJson still writes the key with a JSON null,
        // which toVariant turns into a QVariant holding nullptr. The integer kelembaban 80 is read
        // as the real 80.0.
        QTest::newRow("no suhu reads null and writes null")
            << "lapangan" << rec
            << QVariantMap{{"suhu", "null"}, {"json.suhu", QVariant::fromValue(nullptr)}, {"kelembaban", 80.0}};
        // An explicit JSON null is treated like a missing member: the name stays empty and the
        // flag stays true.
        QTest::newRow("explicit null names read empty")
            << "lapangan" << with(rec, {{"nama_tanaman", QJsonValue::Null}, {"is_synced", QJsonValue::Null}})
            << QVariantMap{{"namaTanaman", ""}, {"isSynced", true}};
        // The server writes a space between date and time; the written form uses ISO with T, keeps
        // the milliseconds and marks UTC with Z.
        QTest::newRow("server date form is utc")
            << "lapangan" << rec
            << QVariantMap{
                   {"created", createdUtc}, {"createdIsUtc", true}, {"json.created", "2022-06-25T11:03:50.052Z"}};
        // suhu is set so the text form shows both optional numbers. The text pins the order of its
        // members and prints the integer latitude as -6.0.
        QTest::newRow("integer latitude held as real, kept in text form")
            << "lapangan" << with(rec, {{"suhu", 28.5}})
            << QVariantMap{{"latitude", -6.0},
                           {"text",
                            "FitDataLapanganModel(id: r1a2b3c4d5e6f7g, kodeSampelLapangan: 25062022-BGR-PAD-001, "
                            "latitude: -6.0, longitude: 106.8166, idUser: u1, suhu: 28.5, kelembaban: 80.0)"}};
        // is_synced false must survive both reading and writing, and a name given in the record is
        // kept.
        QTest::newRow("local row with is_synced false")
            << "lapangan" << with(rec, {{"is_synced", false}, {"nama_ekosistem", "Sawah"}})
            << QVariantMap{{"isSynced", false}, {"namaEkosistem", "Sawah"}, {"json.is_synced", false}};
        // Each failure row must make fromJson throw AppException: a required text that is missing
        // or null, a number given as text, or a created date that does not parse.
        QTest::newRow("missing required text fails") << "lapangan" << with(rec, {}, {"id_upt"}) << QVariantMap{};
        QTest::newRow("null required text fails")
            << "lapangan" << with(rec, {{"kode_sampel_lapangan", QJsonValue::Null}}) << QVariantMap{};
        QTest::newRow("latitude as text fails") << "lapangan" << with(rec, {{"latitude", "-6.5"}}) << QVariantMap{};
        QTest::newRow("suhu as text fails") << "lapangan" << with(rec, {{"suhu", "28"}}) << QVariantMap{};
        QTest::newRow("unparseable date fails") << "lapangan" << with(rec, {{"created", "kemarin"}}) << QVariantMap{};

        // A photo record in server form; each photo row below changes one member of it.
        const QJsonObject foto = parse(R"({"id": "f1", "collectionId": "pbc_2", "collectionName": "fit_foto",
            "id_data_lapangan": "r1", "file": "site_abc.jpg", "latitude": -6.5, "longitude": 106.5,
            "created": "2024-01-02 03:04:05.006Z", "updated": "2024-01-02 03:04:05.006Z"})");
        // When file is a list, only its first entry is used.
        QTest::newRow("photo file list of two uses the first")
            << "foto" << with(foto, {{"file", QJsonArray{"first.jpg", "second.jpg"}}})
            << QVariantMap{{"fileName", "first.jpg"}, {"isSynced", true}};
        // A file value that is neither text nor a list gives an empty name, and an empty name
        // gives an empty image address rather than a bare server path.
        QTest::newRow("photo file as number gives empty name")
            << "foto" << with(foto, {{"file", 12}}) << QVariantMap{{"fileName", ""}, {"imageUrl", ""}};
        // Only the first entry counts, so a leading null gives an empty name even though the
        // second entry is text.
        QTest::newRow("photo list starting with null gives empty name")
            << "foto" << with(foto, {{"file", QJsonArray{QJsonValue::Null, "x.jpg"}}}) << QVariantMap{{"fileName", ""}};
        // Without a file member the reader takes file_path. A drive-letter path counts as local
        // and is used as the image address unchanged.
        QTest::newRow("photo without file uses file_path")
            << "foto" << with(foto, {{"file_path", "C:\\Users\\a\\Documents\\photos\\f1.jpg"}}, {"file"})
            << QVariantMap{{"fileName", "C:\\Users\\a\\Documents\\photos\\f1.jpg"},
                           {"isLocal", true},
                           {"imageUrl", "C:\\Users\\a\\Documents\\photos\\f1.jpg"}};
        // A bare name is not local and is placed under the server address; created is read as UTC
        // from the server form.
        QTest::newRow("photo with bare server name gets the server address")
            << "foto" << foto
            << QVariantMap{
                   {"isLocal", false},
                   {"imageUrl", "http://pb.local:8091/api/files/fit_foto/f1/site_abc.jpg"},
                   {"created", QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5, 6), Qt::UTC)},
                   {"text", "FitFotoModel(id: f1, idDataLapangan: r1, fileName: site_abc.jpg, isSynced: true)"}};
        QTest::newRow("photo with web address is kept")
            << "foto" << with(foto, {{"file", "https://cdn.example.org/a/b.jpg"}})
            << QVariantMap{{"isLocal", false}, {"imageUrl", "https://cdn.example.org/a/b.jpg"}};
        QTest::newRow("photo with unix path is local")
            << "foto" << with(foto, {{"file", "/home/u/Documents/photos/f1.jpg"}})
            << QVariantMap{{"isLocal", true}, {"imageUrl", "/home/u/Documents/photos/f1.jpg"}};
        // An empty created string does not fail the reading; it falls back to now.
        QTest::newRow("photo with empty created gets now")
            << "foto" << with(foto, {{"created", ""}}) << QVariantMap{{"createdIsNow", true}};
        // The photo reader is never expected to throw in this table: with only an id, every text
        // reads empty, latitude reads 0.0 and created reads now.
        QTest::newRow("photo with nothing but an id")
            << "foto" << parse(R"({"id": "f9"})")
            << QVariantMap{
                   {"id", "f9"}, {"idDataLapangan", ""}, {"fileName", ""}, {"latitude", 0.0}, {"createdIsNow", true}};
    }

    void readRecords()
    {
        QFETCH(QString, reader);
        QFETCH(QJsonObject, input);
        QFETCH(QVariantMap, expect);

        if (reader == QLatin1String("lapangan")) {
            // An empty expectation map marks a failing row; returning here keeps the loop from
            // running on a model that was never built.
            if (expect.isEmpty()) {
                QVERIFY_THROWS_EXCEPTION(AppException, FitDataLapanganModel::fromJson(input));
                return;
            }
            const FitDataLapanganModel model = FitDataLapanganModel::fromJson(input);
            // QCOMPARE leaves the slot on the first mismatch, so later keys of that row go
            // unchecked.
            for (auto it = expect.cbegin(); it != expect.cend(); ++it)
                QCOMPARE(observe(model, it.key()), it.value());
        } else {
            // There are no failure rows for photos, so the expectation map is always compared
            // here.
            const FitFotoModel model = FitFotoModel::fromRecord(input);
            for (auto it = expect.cbegin(); it != expect.cend(); ++it)
                QCOMPARE(observe(model, it.key()), it.value());
        }
    }

    // Checks three things: toJsonText writes the members in the order jsonKeys lists them, nothing
    // outside that list is written, and the text reads back unchanged.
    void fieldRecordWritesAllMembersInOrder()
    {
        const FitDataLapanganModel model = FitDataLapanganModel::fromJson(serverRecord());
        const QByteArray text = model.toJsonText();
        QStringList keys;
        // Read the member order back from the text itself.
        qsizetype at = 0;
        for (const QString &key : FitDataLapanganModel::jsonKeys()) {
            // Each key is searched from the previous hit onward, so finding it proves it comes
            // later in the text. The surrounding quote and colon keep a key from matching inside a
            // longer key.
            const qsizetype found = text.indexOf("\"" + key.toUtf8() + "\":", at);
            QVERIFY2(found >= at, qPrintable(key));
            at = found;
            keys << key;
        }
        // Twenty-six keys in the list and the same count in toJson mean that no member is written
        // which jsonKeys omits.
        QCOMPARE(keys.size(), 26);
        QCOMPARE(model.toJson().size(), 26);
        // These matches assume the compact form, with no space after the colon.
        QVERIFY(text.contains("\"suhu\":null"));
        QVERIFY(text.contains("\"is_synced\":true"));

        // Written JSON reads back as the same values.
        const FitDataLapanganModel again = FitDataLapanganModel::fromJson(QJsonDocument::fromJson(text).object());
        QCOMPARE(again.toJson(), model.toJson());
        // The parsed instants are compared directly, not only through their written text.
        QCOMPARE(again.created, model.created);
    }

    void fieldRecordsAreEqualByIdOnly()
    {
        const FitDataLapanganModel a = FitDataLapanganModel::fromJson(serverRecord());
        // b differs from a in every checked member except id, and c differs only in id.
        FitDataLapanganModel b = a;
        b.kodeSampelLapangan = QStringLiteral("other");
        b.suhu = 40.0;
        FitDataLapanganModel c = a;
        c.id = QStringLiteral("another");
        QVERIFY(a == b);
        QVERIFY(!(a == c));
        // a and b collapse into one entry, so hashing must also go by id alone.
        QSet<FitDataLapanganModel> set{a, b, c};
        QCOMPARE(set.size(), 2);
    }

    void targetLinkWritesDatesOnlyWhenPresent()
    {
        // updated is an empty string, and the target's name appears only inside expand.
        const QJsonObject record = parse(R"({"id": "l1", "id_data_lapangan": "r1", "id_opt_target": "o1",
            "created": "2024-05-06 07:08:09.010Z", "updated": "",
            "expand": {"id_opt_target": {"id": "o1", "name": "Xanthomonas oryzae"}}})");
        const FitDataOptTargetModel link = FitDataOptTargetModel::fromRecord(record);
        // The name is taken from the expanded target record.
        QCOMPARE(link.namaOptTarget, std::optional<QString>(QStringLiteral("Xanthomonas oryzae")));
        // Unlike the photo reader, this reader turns an empty updated into an empty optional
        // rather than now.
        QVERIFY(!link.updated.has_value());
        const QJsonObject json = link.toJson();
        QCOMPARE(json.value(QStringLiteral("created")).toString(), QStringLiteral("2024-05-06T07:08:09.010Z"));
        // Absent optional members are left out of the JSON entirely rather than written as null,
        // and the expanded name is never written, which leaves four members.
        QVERIFY(!json.contains(QStringLiteral("updated")));
        QVERIFY(!json.contains(QStringLiteral("nama_opt_target")));
        QCOMPARE(json.size(), 4);

        QJsonObject bare = record;
        bare.remove(QStringLiteral("expand"));
        // Without expand there is no name at all, not an empty one.
        QVERIFY(!FitDataOptTargetModel::fromRecord(bare).namaOptTarget.has_value());
    }

    void photoWritesItsTenMembers()
    {
        const FitFotoModel photo = FitFotoModel::fromRecord(parse(R"({"id": "f1", "collectionId": "c",
            "collectionName": "fit_foto", "id_data_lapangan": "r1", "file": "a.jpg", "latitude": 1.5,
            "longitude": 2.5, "created": "2024-01-02 03:04:05.006Z", "updated": "2024-01-02 03:04:05.006Z"})"));
        const QJsonObject json = photo.toJson();
        QCOMPARE(json.size(), 10);
        // The name read from file is written under file_path, and fromJson reads that form back to
        // the same ten members.
        QCOMPARE(json.value(QStringLiteral("file_path")).toString(), QStringLiteral("a.jpg"));
        QCOMPARE(json.value(QStringLiteral("created")).toString(), QStringLiteral("2024-01-02T03:04:05.006Z"));
        const FitFotoModel back = FitFotoModel::fromJson(json);
        QCOMPARE(back.toJson(), json);
    }
};

QTEST_GUILESS_MAIN(FieldModelsTest)
#include "test_field_models.moc"
