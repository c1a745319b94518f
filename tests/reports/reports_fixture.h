#pragma once

// Records for the reports tests, made on a real torvela-server: field
// records at the edges of a year (their `created` set straight in the
// server's database, since the server stamps it itself), and a lab result
// with both LHU files.

#include "support/await_task.h"
#include "support/test_server.h"

#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

namespace ReportsFixture
{

inline QString firstId(TestServer &server, const QString &collection)
{
    const auto r = server.request("GET", QStringLiteral("/api/collections/%1/records?perPage=1").arg(collection), {},
                                  server.superuserToken());
    const QString id =
        r.json.value(QStringLiteral("items")).toArray().first().toObject().value(QStringLiteral("id")).toString();
    if (id.isEmpty())
        qFatal("no record in %s", qPrintable(collection));
    return id;
}

inline void setCreated(TestServer &server, const QString &collection, const QString &id, const QString &created)
{
    const QString name = QStringLiteral("server-db-") + QUuid::createUuid().toString(QUuid::Id128);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(server.dataDir() + QStringLiteral("/data.db"));
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            qFatal("cannot open the server database: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // The collection name is a literal of the tests, never input.
        q.prepare(QStringLiteral("UPDATE %1 SET created = ? WHERE id = ?").arg(collection));
        q.addBindValue(created);
        q.addBindValue(id);
        if (!q.exec() || q.numRowsAffected() != 1)
            qFatal("cannot set created: %s", qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

struct EdgeRecord {
    QString fieldId;
    QString linkId; // the report row's id
    QString kode;
    QString created;
};

// Three field records of `officer`, one target pest each:
//  lastInstant  2027-12-31 23:59:59.500Z  (in 2027)
//  firstInstant 2027-01-01 00:00:00.000Z  (in 2027)
//  nextYear     2028-01-01 00:00:00.000Z  (in 2028, not in 2027)
struct YearEdges {
    EdgeRecord lastInstant;
    EdgeRecord firstInstant;
    EdgeRecord nextYear;
};

inline EdgeRecord createFieldRecord(TestServer &server, const TestServer::Account &officer, const QString &kode,
                                    const QString &created)
{
    EdgeRecord r;
    r.kode = kode;
    r.created = created;
    r.fieldId = server
                    .createRecordAsSuperuser(
                        QStringLiteral("fit_data_lapangan"),
                        {{QStringLiteral("kode_sampel_lapangan"), kode},
                         {QStringLiteral("latitude"), -6.9175},
                         {QStringLiteral("longitude"), 107.6191},
                         {QStringLiteral("id_user"), officer.id},
                         {QStringLiteral("id_upt"), officer.idUpt},
                         {QStringLiteral("id_regional"), officer.idRegional},
                         {QStringLiteral("nama_provinsi"), QStringLiteral("Jawa Barat")},
                         {QStringLiteral("nama_kabupaten"), QStringLiteral("Kota Bandung")},
                         {QStringLiteral("id_ekosistem"), firstId(server, QStringLiteral("fit_ekosistem"))},
                         {QStringLiteral("id_tanaman"), firstId(server, QStringLiteral("fit_tanaman"))},
                         {QStringLiteral("id_bagian_sampel"), firstId(server, QStringLiteral("fit_bagian_sampel"))}})
                    .value(QStringLiteral("id"))
                    .toString();
    r.linkId = server
                   .createRecordAsSuperuser(
                       QStringLiteral("fit_data_opt_target"),
                       {{QStringLiteral("id_data_lapangan"), r.fieldId},
                        {QStringLiteral("id_opt_target"), firstId(server, QStringLiteral("fit_opt_target"))}})
                   .value(QStringLiteral("id"))
                   .toString();
    setCreated(server, QStringLiteral("fit_data_lapangan"), r.fieldId, created);
    return r;
}

inline YearEdges createYearEdges(TestServer &server, const TestServer::Account &officer)
{
    YearEdges e;
    e.lastInstant = createFieldRecord(server, officer, QStringLiteral("31122027-EDG-LST-001"),
                                      QStringLiteral("2027-12-31 23:59:59.500Z"));
    e.firstInstant = createFieldRecord(server, officer, QStringLiteral("01012027-EDG-FST-002"),
                                       QStringLiteral("2027-01-01 00:00:00.000Z"));
    e.nextYear = createFieldRecord(server, officer, QStringLiteral("01012028-EDG-NXT-003"),
                                   QStringLiteral("2028-01-01 00:00:00.000Z"));
    return e;
}

inline QByteArray tinyJpeg()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 90));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// A lab result on the record's target pest by `labUser` (role "User"), with
// both LHU files. Answers the lab record as the server sent it.
inline QJsonObject createLabWithFiles(TestServer &server, const TestServer::Account &labUser, const EdgeRecord &record)
{
    MemorySecretStore secrets;
    PocketBaseService service;
    awaitTask(service.initialize(QUrl(server.url()), &secrets));
    awaitTask(service.client()->authWithPassword(QStringLiteral("users"), labUser.email, labUser.password));
    const auto link =
        server.request("GET", QStringLiteral("/api/collections/fit_data_opt_target/records/") + record.linkId, {},
                       server.superuserToken());
    const QJsonObject body{
        {QStringLiteral("id_data_lapangan"), record.fieldId},
        {QStringLiteral("id_opt_target"), link.json.value(QStringLiteral("id_opt_target")).toString()},
        {QStringLiteral("kode_lab"), QStringLiteral("LAB-EDGE-1")},
        {QStringLiteral("hasil_cek"), true},
        {QStringLiteral("golongan_optk"), QStringLiteral("OPT")},
        {QStringLiteral("metode_uji"), QStringLiteral("PCR")},
        {QStringLiteral("tipe_pengujian"), QStringLiteral("Mandiri")},
    };
    const QList<PbFile> files{
        {QStringLiteral("lhu_mandiri_rujukan"), QStringLiteral("lhu mandiri.jpg"), tinyJpeg(),
         QStringLiteral("image/jpeg")},
        {QStringLiteral("lhu_konfirmasi"), QStringLiteral("lhu_konfirmasi.jpg"), tinyJpeg(),
         QStringLiteral("image/jpeg")},
    };
    return awaitTask(service.client()->create(QStringLiteral("fit_data_laboratorium"), body, files));
}

// The cells of the first sheet of an XLSX file as a real reader (openpyxl)
// sees them: {"sheets": [...], "rows": [[{"v": value, "t": type}, ...]],
// "header": [{"bold", "align", "fill"}, ...]}.
inline QJsonObject readWorkbook(const QString &path)
{
    // The system's interpreter, which the python3-openpyxl package serves
    // (a python3 earlier on the PATH may be another one).
    const QString interpreter = QFileInfo::exists(QStringLiteral("/usr/bin/python3"))
                                    ? QStringLiteral("/usr/bin/python3")
                                    : QStringLiteral("python3");
    QProcess python;
    python.start(interpreter, {QStringLiteral(READ_XLSX_SCRIPT), path});
    if (!python.waitForFinished(120000) || python.exitCode() != 0) {
        qWarning("read_xlsx.py failed: %s", python.readAllStandardError().constData());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

} // namespace ReportsFixture
