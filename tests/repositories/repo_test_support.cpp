/*
 * Helpers for the repository tests that reach a shared test server in three ways: client sessions,
 * raw HTTP requests as the officer or the superuser, and direct SQLite edits of the server's own
 * database file. MasterFixture builds its master records lazily on the first get() and keeps them
 * for the rest of the program. fieldValues, fieldBody and createFieldRecordRaw build on each
 * other, so a typed value set, its JSON form and a created record all point at those same master
 * ids. uniqueSuffix feeds both the sample codes and the database connection names.
 */
#include "repo_test_support.h"
#include "support/await_task.h"

#include "core/network/pb_filter.h"

#include <QBuffer>
#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QtTest/QTest>

#include <QCoroTask>

// The secret store is created first and handed to initialize as a raw pointer. Session declares
// secrets before service, so service is destroyed first and never outlives the store it was given.
Session openSession(const QUrl &url, const TestServer::Account *account)
{
    Session s;
    s.secrets = std::make_unique<MemorySecretStore>();
    s.service = std::make_unique<PocketBaseService>();
    awaitTask(s.service->initialize(url, s.secrets.get()));
    if (account) {
        const QString users = QStringLiteral("users");
        // Signing in is awaited synchronously, so the session is already authenticated when it is
        // returned.
        awaitTask(s.service->client()->authWithPassword(users, account->email, account->password));
    }
    return s;
}

Session openSession(const TestServer::Account *account)
{
    return openSession(QUrl(TestServer::shared().url()), account);
}

// The time part (milliseconds modulo 1000000) differs between runs and the counter differs between
// calls in one program. For example, at epoch ms 1700000234567 the second call yields "234567-2".
QString uniqueSuffix()
{
    static int counter = 0;
    return QStringLiteral("%1-%2").arg(QDateTime::currentMSecsSinceEpoch() % 1000000).arg(++counter);
}

const MasterFixture &MasterFixture::get()
{
    // The lambda runs once, on the first call, and the static keeps its result. Later calls return
    // the same records without touching the server.
    static MasterFixture fixture = [] {
        TestServer &server = TestServer::shared();
        MasterFixture f;
        f.namaEkosistem = QStringLiteral("Sawah");
        // Each id is read from the "id" member of the record JSON that the server returns.
        f.idEkosistem = server.createRecordAsSuperuser(QStringLiteral("fit_ekosistem"), {{"name", f.namaEkosistem}})
                            .value("id")
                            .toString();
        f.namaTanaman = QStringLiteral("Padi");
        f.idTanaman =
            server
                .createRecordAsSuperuser(QStringLiteral("fit_tanaman"), {{"nama_umum", f.namaTanaman},
                                                                         {"nama_ilmiah", "Oryza sativa"},
                                                                         {"status_asal", "lokal"},
                                                                         {"tahun", QJsonArray{"2025", "2026"}}})
                .value("id")
                .toString();
        f.namaBagianSampel = QStringLiteral("Daun");
        f.idBagianSampel =
            server.createRecordAsSuperuser(QStringLiteral("fit_bagian_sampel"), {{"name", f.namaBagianSampel}})
                .value("id")
                .toString();
        const QStringList names{QStringLiteral("Fusarium oxysporum"), QStringLiteral("Ralstonia solanacearum"),
                                QStringLiteral("Xanthomonas oryzae")};
        // groups is paired with names by index, so both lists must keep the same length and order.
        const QStringList groups{QStringLiteral("Cendawan"), QStringLiteral("Bakteri"), QStringLiteral("Bakteri")};
        for (int i = 0; i < names.size(); ++i) {
            // optTargetIds and optTargetNames are appended together, so index i in one matches
            // index i in the other.
            f.optTargetIds << server
                                  .createRecordAsSuperuser(QStringLiteral("fit_opt_target"),
                                                           {{"name", names[i]}, {"golongan", groups[i]}})
                                  .value("id")
                                  .toString();
            f.optTargetNames << names[i];
        }
        return f;
    }();
    return fixture;
}

FitDataLapanganFields fieldValues(const TestServer::Account &officer, const QString &kode)
{
    const MasterFixture &m = MasterFixture::get();
    FitDataLapanganFields f;
    // An empty kode gets a fixed prefix plus uniqueSuffix, so repeated calls never reuse a sample
    // code. A non-empty kode is kept as given, which allows duplicates to be made on purpose.
    f.kodeSampelLapangan = kode.isEmpty() ? QStringLiteral("01012026-BGR-PAD-") + uniqueSuffix() : kode;
    f.latitude = -6.595;
    f.longitude = 106.816;
    f.idUser = officer.id;
    f.idUpt = officer.idUpt;
    f.idRegional = officer.idRegional;
    f.idProvinsi = QStringLiteral("32");
    f.namaProvinsi = QStringLiteral("JAWA BARAT");
    f.idKabupaten = QStringLiteral("3201");
    f.namaKabupaten = QStringLiteral("KABUPATEN BOGOR");
    f.idKecamatan = QStringLiteral("320101");
    f.namaKecamatan = QStringLiteral("CIBINONG");
    f.idKelurahan = QStringLiteral("3201011001");
    f.namaKelurahan = QStringLiteral("PAKANSARI");
    f.idEkosistem = m.idEkosistem;
    f.namaEkosistem = m.namaEkosistem;
    f.idTanaman = m.idTanaman;
    f.namaTanaman = m.namaTanaman;
    f.idBagianSampel = m.idBagianSampel;
    f.namaBagianSampel = m.namaBagianSampel;
    // fieldBody dereferences suhu and kelembaban, so both must stay set here.
    f.suhu = 28.5;
    f.kelembaban = 80;
    return f;
}

QJsonObject fieldBody(const TestServer::Account &officer, const QString &kode)
{
    const FitDataLapanganFields f = fieldValues(officer, kode);
    // Each key is the server-side field name of the matching FitDataLapanganFields member.
    return QJsonObject{
        {"kode_sampel_lapangan", f.kodeSampelLapangan},
        {"latitude", f.latitude},
        {"longitude", f.longitude},
        {"id_user", f.idUser},
        {"id_upt", f.idUpt},
        {"id_regional", f.idRegional},
        {"id_provinsi", f.idProvinsi},
        {"nama_provinsi", f.namaProvinsi},
        {"id_kabupaten", f.idKabupaten},
        {"nama_kabupaten", f.namaKabupaten},
        {"id_kecamatan", f.idKecamatan},
        {"nama_kecamatan", f.namaKecamatan},
        {"id_kelurahan", f.idKelurahan},
        {"nama_kelurahan", f.namaKelurahan},
        {"id_ekosistem", f.idEkosistem},
        {"nama_ekosistem", f.namaEkosistem},
        {"id_tanaman", f.idTanaman},
        {"nama_tanaman", f.namaTanaman},
        {"id_bagian_sampel", f.idBagianSampel},
        {"nama_bagian_sampel", f.namaBagianSampel},
        {"suhu", *f.suhu},
        {"kelembaban", *f.kelembaban},
    };
}

QJsonObject createFieldRecordRaw(const TestServer::Account &officer, const QString &kode)
{
    TestServer &server = TestServer::shared();
    // The request carries the officer's own token, not the superuser's, so the record is created
    // with the officer's rights.
    const QString token = server.signIn(officer.email, officer.password);
    const auto r = server.request("POST", QStringLiteral("/api/collections/fit_data_lapangan/records"),
                                  fieldBody(officer, kode), token);
    // Only status 200 counts as success. Any other status is reported through QTest with the
    // server's status and body.
    if (r.status != 200)
        QTest::qFail(
            qPrintable(
                QStringLiteral("creating a field record failed (%1): %2").arg(r.status).arg(QString::fromUtf8(r.body))),
            __FILE__, __LINE__);
    return r.json;
}

void setCreatedInDatabase(const QString &collection, const QString &id, const QString &created)
{
    // A fresh connection name per call keeps the connections from clashing, because QSqlDatabase
    // identifies connections by name.
    const QString name = QStringLiteral("server-db-%1").arg(uniqueSuffix());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(TestServer::shared().dataDir() + QStringLiteral("/data.db"));
        // The busy timeout lets the update wait up to 10 s while the running server holds a lock
        // on the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
        if (!db.open())
            qFatal("cannot open the server database: %s", qPrintable(db.lastError().text()));
        QSqlQuery q(db);
        // The collection name is ours (a literal in the tests), never input.
        q.prepare(QStringLiteral("UPDATE %1 SET created = ? WHERE id = ?").arg(collection));
        q.addBindValue(created);
        q.addBindValue(id);
        // Anything other than exactly one updated row (an unknown id or table, or a failed
        // statement) ends the whole test program.
        if (!q.exec() || q.numRowsAffected() != 1)
            qFatal("cannot set created: %s", qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
}

bool recordExists(const QString &collection, const QString &id)
{
    TestServer &server = TestServer::shared();
    const auto r = server.request("GET", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id), {},
                                  server.superuserToken());
    // Any status other than 200 counts as absent, server errors included.
    return r.status == 200;
}

int countRecords(const QString &collection, const QString &filter)
{
    TestServer &server = TestServer::shared();
    // perPage=1 keeps the reply small, because totalItems counts every match whatever the page
    // size. The filter is percent-encoded so its quotes and spaces survive in the query string.
    const QString path = QStringLiteral("/api/collections/%1/records?perPage=1&filter=").arg(collection) +
                         QString::fromLatin1(QUrl::toPercentEncoding(filter));
    const auto r = server.request("GET", path, {}, server.superuserToken());
    if (r.status != 200)
        qFatal("count of %s failed: %s", qPrintable(collection), r.body.constData());
    return r.json.value(QStringLiteral("totalItems")).toInt();
}

QByteArray pngImage(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 60));
    QPainter p(&image);
    // A centred rectangle half the width and height of the image gives it non-uniform content. For
    // 40×20 it is drawn at (10,5) with size 20×10.
    p.fillRect(width / 4, height / 4, width / 2, height / 2, QColor(200, 180, 40));
    // The painter is ended before the image is saved, so all drawing has been applied.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QUrl closedPortUrl()
{
    QTcpServer probe;
    // Port 0 lets the system pick a free port. Closing the listener leaves that port with nothing
    // listening.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}
