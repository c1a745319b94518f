// The synchronisation engine against a real server with benchmark-shaped data
// (1200 field records, 3600 target-pest links, 1200 photos), reached through
// a fault proxy: full and incremental pulls, the push of local rows, the run's
// guard, status and notifications, and the faults of the network and data.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <memory>

#include "core/network/db_helper.h"
#include "core/network/pocketbase_service.h"
#include "core/network/secret_store_memory.h"
#include "core/network/sync_service.h"
#include "core/services/sync_notifier.h"
#include "core/utils/app_exception.h"
#include "data/database_service.h"
#include "support/await_task.h"
#include "support/log_capture.h"
#include "support/loopback_proxy.h"
#include "support/test_server.h"

namespace
{

// Passed to the test server as its --size, and initTestCase checks that the server then holds
// exactly this many field records.
constexpr int kRecords = 1200;

// An independent connection to inspect a database file.
class Inspect
{
public:
    // A counter gives each instance its own connection name, such as inspect_1 and then inspect_2,
    // so several can be open at once.
    explicit Inspect(const QString &path) : m_name(QStringLiteral("inspect_%1").arg(++s_counter))
    {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        m_db.open();
    }
    // m_db is reset before removeDatabase, so no handle to the named connection is still alive
    // when it is removed.
    ~Inspect()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }
    // Arguments bind positionally to the '?' placeholders. A failed query or an empty result
    // returns an "<error: …>" text instead of a value, so a comparison against it fails and shows
    // the message.
    QVariant scalar(const QString &sql, const QVariantList &args = {})
    {
        QSqlQuery q(m_db);
        q.prepare(sql);
        for (const QVariant &a : args)
            q.addBindValue(a);
        if (!q.exec() || !q.next())
            return QStringLiteral("<error: %1>").arg(q.lastError().text());
        return q.value(0);
    }
    // The table name is put into the SQL text as given, because a table name cannot be bound as a
    // parameter.
    int count(const QString &table) { return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(); }
    // qFatal ends the whole test program, because every caller uses this to build a fixture that
    // later steps need.
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    }

private:
    QString m_name;
    QSqlDatabase m_db;
    static inline int s_counter = 0;
};

// A 24x16 image in a single colour, encoded as JPEG in memory. It serves as a local photo file and
// as the bytes of uploaded photos.
QByteArray jpegBytes()
{
    QImage image(24, 16, QImage::Format_RGB32);
    image.fill(QColor(30, 120, 60));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Rewrites one field of the n-th item of a list answer.
std::function<QByteArray(const QByteArray &)> setItemField(int index, const QString &field, const QJsonValue &value)
{
    // Captures by value so the returned function outlives the arguments. For example,
    // setItemField(3, "latitude", "north") makes the fourth item's latitude a string and
    // re-serialises the page compactly.
    return [=](const QByteArray &body) {
        QJsonObject page = QJsonDocument::fromJson(body).object();
        QJsonArray items = page.value("items").toArray();
        QJsonObject item = items.at(index).toObject();
        item.insert(field, value);
        items.replace(index, item);
        page.insert("items", items);
        return QJsonDocument(page).toJson(QJsonDocument::Compact);
    };
}

} // namespace

// All tests share one server, one proxy in front of it and one signed-in officer set up in
// initTestCase. Each test makes its own temporary database and SyncService.
class TestSyncService : public QObject
{
    Q_OBJECT

    // One signed-in client of the server, through the proxy.
    struct Client {
        MemorySecretStore secrets;
        // Initialised with the proxy's URL and signed in as the officer, so the runs' traffic
        // passes the proxy's rules and log.
        PocketBaseService service;
    };

    std::unique_ptr<TestServer> m_server;
    std::unique_ptr<LoopbackProxy> m_proxy;
    TestServer::Account m_officer;
    std::unique_ptr<Client> m_client;
    // The server's superuser token, used by the helpers that read and change records directly
    // rather than as the officer.
    QString m_superToken;

    int serverTotal(const QString &collection)
    {
        // perPage=1 keeps the answer small, since only totalItems is read.
        const auto r = m_server->request("GET", QStringLiteral("/api/collections/%1/records?perPage=1").arg(collection),
                                         {}, m_superToken);
        // -1 when totalItems is missing, so a comparison with a real count fails instead of
        // matching 0.
        return r.json.value("totalItems").toInt(-1);
    }
    QJsonObject serverRecord(const QString &collection, const QString &id, const QString &expand = {})
    {
        QString path = QStringLiteral("/api/collections/%1/records/%2").arg(collection, id);
        if (!expand.isEmpty())
            path += "?expand=" + expand;
        return m_server->request("GET", path, {}, m_superToken).json;
    }
    QString firstServerId(const QString &collection)
    {
        // Sorting by id makes "first" stable from call to call while no record with a smaller id
        // is added.
        const auto r = m_server->request(
            "GET", QStringLiteral("/api/collections/%1/records?perPage=1&sort=id").arg(collection), {}, m_superToken);
        return r.json.value("items").toArray().first().toObject().value("id").toString();
    }

    // A database without the seed (an empty file gets the schema only).
    static std::unique_ptr<DbHelper> unseededDb(const QTemporaryDir &dir)
    {
        // The QFile temporary creates the empty file and closes it at once, before DbHelper looks
        // for it; awaiting database() leaves the database open before the caller uses it.
        QFile(QDir(dir.path()).filePath(DbHelper::FileName)).open(QIODevice::WriteOnly);
        auto db = std::make_unique<DbHelper>(dir.path());
        awaitTask(db->database());
        return db;
    }

    // Compares the three large mirrored tables with the server's totals and checks the file's
    // integrity. The test server's data shapes are listed at the top of this file.
    void fullCountsMatchServer(const QString &path)
    {
        Inspect look(path);
        QCOMPARE(look.count("fit_data_lapangan"), serverTotal("fit_data_lapangan"));
        QCOMPARE(look.count("fit_data_opt_target"), serverTotal("fit_data_opt_target"));
        QCOMPARE(look.count("fit_foto"), serverTotal("fit_foto"));
        QCOMPARE(look.scalar("PRAGMA integrity_check").toString(), QString("ok"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // The server is started with kRecords field records and without regions.
        m_server =
            std::make_unique<TestServer>(TestServer::Options{{"--size", QString::number(kRecords), "--no-regions"}});
        QString error;
        QVERIFY2(m_server->start(&error), qPrintable(error));
        m_superToken = m_server->superuserToken();
        // The proxy forwards to the server's URL; the client below is pointed at the proxy, so
        // faults can be put between them.
        m_proxy = std::make_unique<LoopbackProxy>(QUrl(m_server->url()));
        QVERIFY(m_proxy->listen());
        // A unit officer account, whose view the runs copy and whose id the notifications carry.
        m_officer = m_server->createAccount("UPT");
        m_client = std::make_unique<Client>();
        awaitTask(m_client->service.initialize(QUrl(m_proxy->url()), &m_client->secrets));
        awaitTask(m_client->service.client()->authWithPassword("users", m_officer.email, m_officer.password));
        QVERIFY(m_client->service.isAuthenticated());
        QCOMPARE(serverTotal("fit_data_lapangan"), kRecords);
    }

    void cleanup()
    {
        // Rules and the down state are reset after every test, so a fault set by one test, even
        // one that failed early, never reaches the next. The request log is left for each test to
        // clear itself.
        m_proxy->clearRules();
        m_proxy->setDown(false);
    }

    void rowMappings()
    {
        // Field rows: fallbacks for keys, numbers from text, defaults.
        QVariantMap row = SyncService::_mapLapanganForDb(QJsonObject{{"id", "abc"},
                                                                     {"latitude", -6.5},
                                                                     {"longitude", "106.75"},
                                                                     {"suhu", "warm"},
                                                                     {"kode_sampel_lapangan", QJsonValue::Null},
                                                                     {"created", "2026-03-01 10:00:00.000Z"}});
        QCOMPARE(row.value("id_lap").toString(), QString("abc"));
        QCOMPARE(row.value("server_id").toString(), QString("abc"));
        QCOMPARE(row.value("latitude").toDouble(), -6.5);
        QCOMPARE(row.value("longitude").toDouble(), 106.75);
        QCOMPARE(row.value("suhu").toDouble(), 0.0);       // not a number
        QCOMPARE(row.value("kelembaban").toDouble(), 0.0); // missing
        QCOMPARE(row.value("kode_sampel_lapangan").toString(), QString(""));
        QCOMPARE(row.value("created").toString(), QString("2026-03-01 10:00:00.000Z"));
        QVERIFY(QDateTime::fromString(row.value("updated").toString(), Qt::ISODateWithMs).isValid()); // now
        QCOMPARE(row.value("is_synced").toInt(), 0);
        // 27 keys means every column is present, including those the input lacked, which get
        // defaults.
        QCOMPARE(row.size(), 27);

        // A row that already carries id_lap and server_id keeps them over the server id, and a
        // boolean true is stored as 1.
        row = SyncService::_mapLapanganForDb(
            QJsonObject{{"id", "abc"}, {"id_lap", "local"}, {"server_id", "srv"}, {"is_synced", true}});
        QCOMPARE(row.value("id_lap").toString(), QString("local"));
        QCOMPARE(row.value("server_id").toString(), QString("srv"));
        QCOMPARE(row.value("is_synced").toInt(), 1);

        // Photo rows: the file from a list, a text or nothing.
        row = SyncService::_mapFotoForDb(QJsonObject{
            {"id", "f1"}, {"id_data_lapangan", "l1"}, {"file", QJsonArray{"a.jpg", "b.jpg"}}, {"latitude", 1.5}});
        QCOMPARE(row.value("id_fot").toString(), QString("f1"));
        QCOMPARE(row.value("id_lap").toString(), QString("l1"));
        QCOMPARE(row.value("file_path").toString(), QString("a.jpg"));
        QCOMPARE(row.value("latitude").toDouble(), 1.5);
        QVERIFY(row.value("server_id").isNull());
        // An explicit file_path wins over the server's file name.
        row = SyncService::_mapFotoForDb(QJsonObject{
            {"id_fot", "x"}, {"id_lap", "y"}, {"file_path", "/p/x.jpg"}, {"file", "srv.jpg"}, {"is_synced", 1}});
        QCOMPARE(row.value("file_path").toString(), QString("/p/x.jpg"));
        QCOMPARE(row.value("is_synced").toInt(), 1);
        // An empty file list leaves file_path null rather than an empty text.
        row = SyncService::_mapFotoForDb(QJsonObject{{"id", "z"}, {"file", QJsonArray{}}});
        QVERIFY(row.value("file_path").isNull());
    }

    void fullPullThenIncrementalRun()
    {
        // A record of our own: no temperature, a stale plant name of its own.
        const QString ekosistem = firstServerId("fit_ekosistem");
        const QString tanamanId = firstServerId("fit_tanaman");
        const QString bagian = firstServerId("fit_bagian_sampel");
        const QJsonObject plant = serverRecord("fit_tanaman", tanamanId);
        // Created with no temperature and with a plant name that differs from the plant record's,
        // so the run's choices for both can be checked.
        const QJsonObject own =
            m_server->createRecordAsSuperuser("fit_data_lapangan", {{"kode_sampel_lapangan", "01012026-TST-PAD-999"},
                                                                    {"latitude", -6.9},
                                                                    {"longitude", 107.6},
                                                                    {"id_user", m_officer.id},
                                                                    {"id_upt", m_officer.idUpt},
                                                                    {"id_regional", m_officer.idRegional},
                                                                    {"id_ekosistem", ekosistem},
                                                                    {"id_tanaman", tanamanId},
                                                                    {"id_bagian_sampel", bagian},
                                                                    {"nama_tanaman", "Old name"}});
        const QString ownId = own.value("id").toString();

        QTemporaryDir dir, photos;
        auto db = unseededDb(dir);
        // Starts from an empty database, so this first run is a full pull of every collection.
        SyncService sync(m_client->service, *db);
        sync.setPhotosDirectory(photos.path());
        MemorySyncNotifier notifier;
        // The notifier is looked up through this function, which lets the test read each
        // notification the run creates.
        sync.setNotifierLookup([&] { return &notifier; });
        QSignalSpy changed(&sync, &SyncService::changed);
        QStringList statuses;
        // Collects every status text in order, for the subsequence check below.
        connect(&sync, &SyncService::syncStatusChanged, this, [&](const QString &s) { statuses << s; });
        LogCapture log;

        // The first run, from an empty database.
        awaitTask(sync.startSync());
        QCOMPARE(sync.syncStatus(), QString("Synchronization completed successfully."));
        QVERIFY(!sync.isSyncing());
        QCOMPARE(changed.count(), 1);
        fullCountsMatchServer(db->path());
        // The log line carries the count pulled, which has to equal the server's total.
        QVERIFY(log.contains(
            QStringLiteral("Sync: Pulled %1 records from fit_data_lapangan").arg(serverTotal("fit_data_lapangan"))));
        QVERIFY(log.contains(QStringLiteral("Sync: Starting... Auth valid: true, User ID: %1").arg(m_officer.id)));
        // On failure, the message lists the error lines that were logged.
        QVERIFY2(log.startingWith("Sync: Error").isEmpty(), qPrintable(log.startingWith("Sync: Error").join('\n')));

        // Success notification for the signed-in user.
        QCOMPARE(notifier.entries().size(), 1);
        const auto &note = notifier.entries().first();
        QCOMPARE(note.title, QString("Sync Berhasil"));
        QCOMPARE(note.body, QString("Data berhasil disinkronisasi dengan server"));
        QVERIFY(note.type == NotificationType::syncSuccess);
        QCOMPARE(note.userId, m_officer.id);
        QVERIFY(note.data.contains("timestamp") && !note.data.contains("error"));

        // The phases in order, the push with nothing to do.
        const QStringList expectedOrder = {"Starting synchronization...",
                                           "Synchronizing master data...",
                                           "Syncing fit_regional...",
                                           "Pulling fit_regional (Page 1)...",
                                           "Syncing mst_kelurahan...",
                                           "Pulling data from server...",
                                           "Pulling users...",
                                           "Pulling field data...",
                                           "Pulling OPT targets...",
                                           "Pulling photos...",
                                           "Pushing local data to server...",
                                           "Pushing 0 field records...",
                                           "Pushing 0 photos...",
                                           "Pushing 0 OPT target records...",
                                           "Synchronization completed successfully."};
        // Each status is searched for after the previous one's position. A missing status gives
        // -1, which is never greater than at, so the check fails. For example, finding the first
        // at 0 starts the next search at 1.
        qsizetype at = -1;
        for (const QString &s : expectedOrder) {
            const qsizetype next = statuses.indexOf(s, at + 1);
            QVERIFY2(next > at, qPrintable("status out of order or missing: " + s));
            at = next;
        }

        {
            // Scoped so this connection is closed before the next run writes.
            Inspect look(db->path());
            // The expansion's plant name wins over the record's own; a missing temperature is 0.0.
            QCOMPARE(look.scalar("SELECT nama_tanaman FROM fit_data_lapangan WHERE id_lap = ?", {ownId}).toString(),
                     plant.value("nama_umum").toString() + " - " + plant.value("status_asal").toString());
            QCOMPARE(look.scalar("SELECT suhu FROM fit_data_lapangan WHERE id_lap = ?", {ownId}).toDouble(), 0.0);
            QCOMPARE(look.scalar("SELECT server_id FROM fit_data_lapangan WHERE id_lap = ?", {ownId}).toString(),
                     ownId);
            QCOMPARE(look.scalar("SELECT is_synced FROM fit_data_lapangan WHERE id_lap = ?", {ownId}).toInt(), 1);
            // Every other column is the server's value.
            const QJsonObject server = serverRecord("fit_data_lapangan", ownId);
            // Every listed column is compared as text with the server's record.
            for (const char *column : {"kode_sampel_lapangan", "id_user", "id_upt", "id_regional", "id_ekosistem",
                                       "id_tanaman", "id_bagian_sampel", "nama_provinsi", "created", "updated"})
                QCOMPARE(look.scalar(QStringLiteral("SELECT %1 FROM fit_data_lapangan WHERE id_lap = ?").arg(column),
                                     {ownId})
                             .toString(),
                         server.value(column).toString());
            QCOMPARE(look.scalar("SELECT latitude FROM fit_data_lapangan WHERE id_lap = ?", {ownId}).toDouble(), -6.9);
            QCOMPARE(look.scalar("SELECT longitude FROM fit_data_lapangan WHERE id_lap = ?", {ownId}).toDouble(),
                     107.6);
            // No stored plant row may be missing its common name.
            QCOMPARE(look.scalar("SELECT count(*) FROM fit_tanaman WHERE nama_umum IS NULL").toInt(), 0);
            QVERIFY(look.count("fit_ekosistem") > 0);
            QVERIFY(look.count("users") > 0);
        }

        // A photo without a local copy carries the server's file name.
        const QString photoId = firstServerId("fit_foto");
        const QString serverFile = serverRecord("fit_foto", photoId).value("file").toString();
        QVERIFY(!serverFile.isEmpty());
        // The whole pull ran while no local copy of the photo existed.
        QCOMPARE(Inspect(db->path()).scalar("SELECT file_path FROM fit_foto WHERE id_fot = ?", {photoId}).toString(),
                 serverFile);
        QString ekoUpdated, ekoLastSync;
        {
            Inspect look(db->path());
            // The newest stamp is the bound an incremental master request has to use. The
            // concatenated last_sync values reveal whether any row was rewritten.
            ekoUpdated = look.scalar("SELECT max(updated) FROM fit_ekosistem").toString();
            ekoLastSync = look.scalar("SELECT group_concat(last_sync) FROM fit_ekosistem").toString();
        }

        // Second run: a local copy of one photo appeared meanwhile.
        QFile copy(QDir(photos.path()).filePath(photoId + ".jpg"));
        QVERIFY(copy.open(QIODevice::WriteOnly));
        copy.write(jpegBytes());
        copy.close();
        // Cleared so the counts below are only the second run's requests.
        m_proxy->clearRequests();
        awaitTask(sync.startSync());
        // A second successful run emits changed once more.
        QCOMPARE(changed.count(), 2);
        fullCountsMatchServer(db->path()); // stored records were updated in place
        Inspect look(db->path());
        // file_path now points at the local copy instead of the server's file name.
        QCOMPARE(look.scalar("SELECT file_path FROM fit_foto WHERE id_fot = ?", {photoId}).toString(), copy.fileName());
        // An unchanged master table is asked only for newer rows, gets none and keeps its rows as they were.
        const QStringList ekoRequests = m_proxy->requestsContaining("/api/collections/fit_ekosistem/records");
        // Exactly one request for the table: a single page with nothing newer.
        QCOMPARE(ekoRequests.size(), 1);
        QVERIFY2(ekoRequests.first().contains(QStringLiteral("filter=updated > \"%1\"").arg(ekoUpdated)),
                 qPrintable(ekoRequests.first()));
        QVERIFY2(ekoRequests.first().contains("perPage=500"), qPrintable(ekoRequests.first()));
        // Same last_sync values: no row of the unchanged table was written again.
        QCOMPARE(look.scalar("SELECT group_concat(last_sync) FROM fit_ekosistem").toString(), ekoLastSync);
        // The big collections follow the server's change feed from the
        // cursor of the first run, one request each, and nothing unchanged
        // is fetched again.
        QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/").size(), 0);
        // One feed request per collection, all four of them.
        for (const char *collection : {"users", "fit_data_lapangan", "fit_data_opt_target", "fit_foto"}) {
            const QStringList feed =
                m_proxy->requestsContaining(QStringLiteral("/api/torvela/feed/%1?since=").arg(collection));
            QVERIFY2(feed.size() == 1, collection);
        }
        // The feed answered for these collections, so none of them is listed again.
        QCOMPARE(m_proxy->requestsContaining("/api/collections/users/records").size(), 0);
        QCOMPARE(m_proxy->requestsContaining("/api/collections/fit_data_lapangan/records").size(), 0);
        QCOMPARE(m_proxy->requestsContaining("/api/collections/fit_data_opt_target/records").size(), 0);
        // Only the photo whose local copy appeared is fetched again, by id.
        const QStringList fotoRequests = m_proxy->requestsContaining("/api/collections/fit_foto/records");
        QCOMPARE(fotoRequests.size(), 1);
        // The single photo request asks for that photo alone, by id.
        QVERIFY2(fotoRequests.first().contains(QStringLiteral("filter=id = \"%1\"").arg(photoId)),
                 qPrintable(fotoRequests.first()));
    }

    // A server without the index and the feed: the records list, only the
    // compared fields, 1000 a request in id order without totals.
    void aServerWithoutTheIndexIsScannedPageByPage()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        // The first run over the index and feed sets the cursors, so the second run is
        // incremental.
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        const QString added = createFieldRecord("04042026-TST-IDX-001").value("id").toString();
        LoopbackProxy::Rule rule;
        // A 404 for every request under this prefix acts like a server that has neither the index
        // nor the feed.
        rule.pathPart = QStringLiteral("/api/torvela/");
        rule.fault = LoopbackProxy::Fault::NotFound;
        m_proxy->addRule(rule);
        m_proxy->clearRequests();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        const QStringList lap = m_proxy->requestsContaining("/api/collections/fit_data_lapangan/records");
        // With the record counts of this suite, between 1001 and 2000 field records, the id scan
        // takes two pages of 1000, and then one request fetches the added record.
        QCOMPARE(lap.size(), 3); // two pages of ids, one fetch
        for (const QString &request : lap.mid(0, 2)) {
            QVERIFY2(request.contains("perPage=1000") && request.contains("skipTotal=1") && request.contains("sort=id"),
                     qPrintable(request));
            QVERIFY2(request.contains("fields=id,updated,") && !request.contains("expand="), qPrintable(request));
        }
        // The second page continues after the last id of the first, instead of using a page
        // number.
        QVERIFY2(lap.at(1).contains("filter=id > \""), qPrintable(lap.at(1)));
        QVERIFY2(lap.at(2).contains(QStringLiteral("filter=id = \"%1\"").arg(added)), qPrintable(lap.at(2)));
        fullCountsMatchServer(db->path());
    }

    void seededDatabaseAsksOnlyForNewerRegions()
    {
        QTemporaryDir dir;
        // Without an empty file made beforehand, DbHelper creates the seeded database, as
        // isNewDatabase confirms.
        DbHelper db(dir.path());
        awaitTask(db.database());
        QVERIFY(db.isNewDatabase());
        SyncService sync(m_client->service, db);
        m_proxy->clearRequests();
        // Only the master data is pulled, not a whole run.
        awaitTask(sync.pullMasterData());
        const QStringList kel = m_proxy->requestsContaining("/api/collections/mst_kelurahan/records");
        QVERIFY(!kel.isEmpty());
        // The seeded villages carry this stamp, so only newer server rows are asked for.
        QVERIFY2(kel.first().contains("filter=updated > \"2025-01-01 00:00:00.000Z\""), qPrintable(kel.first()));
        Inspect look(db.path());
        QCOMPARE(look.count("mst_kelurahan"), 83762); // the server's villages replaced their seeded rows
        QCOMPARE(look.count("fit_upt"), serverTotal("fit_upt"));
    }

    void secondStartSyncWhileRunningDoesNothing()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        MemorySyncNotifier notifier;
        sync.setNotifierLookup([&] { return &notifier; });
        QSignalSpy syncing(&sync, &SyncService::isSyncingChanged);
        LogCapture log;

        // The first run is started and left unawaited, so it is still running when the second call
        // comes.
        auto first = sync.startSync();
        QVERIFY(sync.isSyncing());
        auto second = sync.startSync();
        // The second call's task is ready before the event loop runs again.
        QVERIFY(second.isReady()); // returned at once
        awaitTask(std::move(second));
        awaitTask(std::move(first));
        // One start log line and one notification: only the first call ran.
        QCOMPARE(log.startingWith("Sync: Starting...").size(), 1);
        QCOMPARE(notifier.entries().size(), 1);
        // The flag changes twice in total, because the second call never touches it.
        QCOMPARE(syncing.count(), 2); // true, then false
        QVERIFY(!sync.isSyncing());
    }

    void localRowsOfAnOldFileArePushed()
    {
        const QString ekosistem = firstServerId("fit_ekosistem");
        const QString tanaman = firstServerId("fit_tanaman");
        const QString bagian = firstServerId("fit_bagian_sampel");
        const QString target = firstServerId("fit_opt_target");

        QTemporaryDir dir, photos;
        // A real file, so the push can upload it and then rename it.
        const QString photoPath = QDir(photos.path()).filePath("IMG_0001.jpg");
        {
            QFile f(photoPath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(jpegBytes());
        }
        // A version-2 file: the sampling table was still `lapangan`.
        {
            Inspect old(QDir(dir.path()).filePath(DbHelper::FileName));
            old.exec(
                "CREATE TABLE lapangan (id_lap TEXT PRIMARY KEY, server_id TEXT, kode_sampel_lapangan TEXT, latitude "
                "REAL, "
                "longitude REAL, id_user TEXT, id_upt TEXT, id_regional TEXT, id_provinsi TEXT, nama_provinsi TEXT, "
                "id_kabupaten TEXT, nama_kabupaten TEXT, id_kecamatan TEXT, nama_kecamatan TEXT, id_kelurahan TEXT, "
                "nama_kelurahan TEXT, id_ekosistem TEXT, id_tanaman TEXT, id_bagian_sampel TEXT, created TEXT, "
                "updated TEXT, is_synced INTEGER DEFAULT 0, nama_ekosistem TEXT, nama_tanaman TEXT, nama_bagian_sampel "
                "TEXT)");
            old.exec("CREATE TABLE foto (id_fot TEXT PRIMARY KEY, server_id TEXT, id_lap TEXT, file_path TEXT, "
                     "latitude REAL, "
                     "longitude REAL, created TEXT, updated TEXT, is_synced INTEGER DEFAULT 0)");
            old.exec("CREATE TABLE fit_data_opt_target (id TEXT PRIMARY KEY, server_id TEXT, id_data_lapangan TEXT, "
                     "id_opt_target TEXT, is_synced INTEGER DEFAULT 0)");
            old.exec("CREATE TABLE fit_opt_target (id TEXT PRIMARY KEY, name TEXT, deskripsi TEXT, last_sync TEXT, "
                     "created TEXT, updated TEXT)");
            // A local field record not yet on the server (is_synced 0, no server_id), owned by the
            // officer and pointing at existing master rows.
            old.exec(
                QStringLiteral(
                    "INSERT INTO lapangan (id_lap, kode_sampel_lapangan, latitude, longitude, id_user, id_upt, "
                    "id_regional, "
                    "id_provinsi, nama_provinsi, id_ekosistem, id_tanaman, id_bagian_sampel, created, updated, "
                    "is_synced) "
                    "VALUES ('local-1', '02022024-TST-PAD-001', -7.25, 112.75, '%1', '%2', '%3', '35', 'Jawa Timur', "
                    "'%4', '%5', '%6', '2024-02-02T09:00:00', '2024-02-02T09:00:00', 0)")
                    .arg(m_officer.id, m_officer.idUpt, m_officer.idRegional, ekosistem, tanaman, bagian));
            // foto-1 belongs to local-1 and has a file; foto-orphan points at a field row that
            // exists neither locally nor on the server, and has no file.
            old.exec(
                QStringLiteral("INSERT INTO foto (id_fot, id_lap, file_path, latitude, longitude, is_synced) VALUES "
                               "('foto-1', 'local-1', '%1', -7.25, 112.75, 0), "
                               "('foto-orphan', 'never-pushed', NULL, 1.0, 2.0, 0)")
                    .arg(photoPath));
            // Three links: a good one, one whose target does not exist, and one without its field
            // record.
            old.exec(QStringLiteral(
                         "INSERT INTO fit_data_opt_target (id, id_data_lapangan, id_opt_target, is_synced) VALUES "
                         "('link-1', 'local-1', '%1', 0), ('link-unknown', 'local-1', 'nosuchtarget00', 0), "
                         "('link-empty', NULL, '%1', 0)")
                         .arg(target));
            old.exec("PRAGMA user_version = 2");
        }
        // DbHelper opens the old file here, before the sync service uses it.
        DbHelper db(dir.path());
        SyncService sync(m_client->service, db);
        sync.setPhotosDirectory(photos.path());
        MemorySyncNotifier notifier;
        sync.setNotifierLookup([&] { return &notifier; });
        LogCapture log;
        const SyncOutcome outcome = awaitTask(sync.startSync());
        QCOMPARE(sync.syncStatus(), QString("Synchronization completed successfully."));
        // The orphan photo (below) is the one row the server refused: the
        // run names it, and its notification does not claim a success.
        QCOMPARE(outcome.held.size(), 1);
        QCOMPARE(outcome.held.first().part, HeldRecord::Photo);
        QCOMPARE(outcome.held.first().sampleCode, QString("never-pushed"));
        QCOMPARE(outcome.notSent, 0);
        QCOMPARE(notifier.entries().size(), 1);
        // One notification, titled as incomplete and of the error type, whose body names the held
        // row's sample code.
        QCOMPARE(notifier.entries().first().title, QString("Sync Belum Lengkap"));
        QVERIFY(notifier.entries().first().type == NotificationType::syncError);
        QVERIFY2(notifier.entries().first().body.contains("never-pushed"), qPrintable(notifier.entries().first().body));

        Inspect look(db.path());
        // The local field row now carries the server id it was given.
        const QString serverLap =
            look.scalar("SELECT server_id FROM fit_data_lapangan WHERE id_lap = 'local-1'").toString();
        QVERIFY(!serverLap.isEmpty());
        QCOMPARE(look.scalar("SELECT is_synced FROM fit_data_lapangan WHERE id_lap = 'local-1'").toInt(), 1);
        const QJsonObject lapOnServer = serverRecord("fit_data_lapangan", serverLap);
        // The server record carries the local row's sample code and owner.
        QCOMPARE(lapOnServer.value("kode_sampel_lapangan").toString(), QString("02022024-TST-PAD-001"));
        QCOMPARE(lapOnServer.value("id_user").toString(), m_officer.id);

        // The photo went up with the field row's new server id, its file renamed after its own.
        const QString serverFoto = look.scalar("SELECT server_id FROM fit_foto WHERE id_fot = 'foto-1'").toString();
        QVERIFY(!serverFoto.isEmpty());
        // The photo's server record points at the field row's new server id, not at local-1.
        QCOMPARE(serverRecord("fit_foto", serverFoto).value("id_data_lapangan").toString(), serverLap);
        // The uploaded file is moved to the photos directory under the photo's server id; the old
        // name no longer exists.
        const QString renamed = QDir(photos.path()).filePath(serverFoto + ".jpg");
        QCOMPARE(look.scalar("SELECT file_path FROM fit_foto WHERE id_fot = 'foto-1'").toString(), renamed);
        QVERIFY(QFile::exists(renamed));
        QVERIFY(!QFile::exists(photoPath));
        QCOMPARE(look.scalar("SELECT is_synced FROM fit_foto WHERE id_fot = 'foto-1'").toInt(), 1);

        // A photo whose field row never reached the server is refused and stays local.
        QCOMPARE(look.scalar("SELECT is_synced FROM fit_foto WHERE id_fot = 'foto-orphan'").toInt(), 0);
        // One failure log line for the orphan, which stays unsynced.
        QCOMPARE(log.startingWith("Failed to push foto record foto-orphan: ").size(), 1);

        // Links: one pushed with the new id, one skipped for its unknown target, one for missing fields.
        const QString serverLink =
            look.scalar("SELECT server_id FROM fit_data_opt_target WHERE id = 'link-1'").toString();
        QVERIFY(!serverLink.isEmpty());
        QCOMPARE(serverRecord("fit_data_opt_target", serverLink).value("id_data_lapangan").toString(), serverLap);
        // The link's local field id was mapped to the server id before the push.
        QVERIFY(log.contains(QStringLiteral("Found mapped remote ID: local-1 -> %1").arg(serverLap)));
        QVERIFY(log.contains(QStringLiteral("Successfully pushed OPT target record link-1 -> %1").arg(serverLink)));
        QVERIFY(log.contains(
            "Skipping OPT target record link-unknown: opt target nosuchtarget00 not found in local database"));
        QVERIFY(log.contains("Skipping OPT target record link-empty: missing required fields"));
        // A skipped link stays unsynced, to be tried again in a later run.
        QCOMPARE(look.scalar("SELECT is_synced FROM fit_data_opt_target WHERE id = 'link-unknown'").toInt(), 0);
        // No field row was left unsynced.
        QCOMPARE(look.scalar("SELECT count(*) FROM fit_data_lapangan WHERE is_synced = 0").toInt(), 0);
    }

    void faults_data()
    {
        QTest::addColumn<QString>("collection");
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("fromMatch");
        QTest::addColumn<bool>("thenDown");
        // The field record count expected after the faulty run, or -1 when all of the server's
        // records are expected.
        QTest::addColumn<int>("lapanganAfterFault"); // -1: all
        QTest::addColumn<QString>("logPrefix");
        // A cut from the second field-records request on, with the proxy then down: only the first
        // page of 1000 rows can be stored.
        QTest::addRow("server stops during the second page of field records")
            << "fit_data_lapangan" << int(LoopbackProxy::Fault::Cut) << 2 << true << 1000
            << "Sync: Pull lapangan error: ";
        // The links fail with a 500 while the field records all arrive.
        QTest::addRow("server answers 500 for links") << "fit_data_opt_target" << int(LoopbackProxy::Fault::Error500)
                                                      << 1 << false << -1 << "Sync: Pull opt targets error: ";
        QTest::addRow("photo answer is not JSON")
            << "fit_foto" << int(LoopbackProxy::Fault::Malformed) << 1 << false << -1 << "Pull foto error: ";
        // A cut while pulling a master table leaves that table empty while the run goes on.
        QTest::addRow("connection cut on a master table") << "fit_ekosistem" << int(LoopbackProxy::Fault::Cut) << 1
                                                          << false << -1 << "Sync Error for table fit_ekosistem: ";
    }
    void faults()
    {
        QFETCH(QString, collection);
        QFETCH(int, fault);
        QFETCH(int, fromMatch);
        QFETCH(bool, thenDown);
        QFETCH(int, lapanganAfterFault);
        QFETCH(QString, logPrefix);

        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        MemorySyncNotifier notifier;
        sync.setNotifierLookup([&] { return &notifier; });
        LoopbackProxy::Rule rule;
        // The rule hits every records request of the chosen collection.
        rule.pathPart = QStringLiteral("/api/collections/%1/records").arg(collection);
        rule.fault = LoopbackProxy::Fault(fault);
        rule.fromMatch = fromMatch;
        rule.thenDown = thenDown;
        m_proxy->addRule(rule);
        LogCapture log;

        QSignalSpy changed(&sync, &SyncService::changed);
        const SyncOutcome outcome = awaitTask(sync.startSync());
        // A collection that could not be read is logged, the run goes on with
        // the others, and it ends as failed: the copy is not complete.
        QVERIFY(outcome.failed());
        // The outcome's error starts with the collection that failed, and the status repeats it.
        QVERIFY2(outcome.error.startsWith(collection + ": "), qPrintable(outcome.error));
        QCOMPARE(sync.syncStatus(), "Synchronization failed: " + outcome.error);
        QVERIFY2(!log.startingWith(logPrefix).isEmpty(), qPrintable(log.tail()));
        // A failed run emits no changed signal but still sends one notification, titled as failed.
        QCOMPARE(changed.count(), 0);
        QCOMPARE(notifier.entries().size(), 1);
        QCOMPARE(notifier.entries().first().title, QString("Sync Gagal"));
        {
            Inspect look(db->path());
            QCOMPARE(look.scalar("PRAGMA integrity_check").toString(), QString("ok"));
            const int lapangan = look.count("fit_data_lapangan");
            QCOMPARE(lapangan, lapanganAfterFault < 0 ? serverTotal("fit_data_lapangan") : lapanganAfterFault);
            // Only the cut master table stays empty; the other master tables still arrive.
            if (collection == "fit_ekosistem")
                QCOMPARE(look.count("fit_ekosistem"), 0);
            else
                QVERIFY(look.count("fit_ekosistem") > 0);
        }

        // The server is back: the next run completes the copy.
        m_proxy->clearRules();
        m_proxy->setDown(false);
        log.clear();
        // With the rules gone and the proxy up, the next run on the same database completes the
        // copy, and the error prefix is not logged again.
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(sync.syncStatus(), QString("Synchronization completed successfully."));
        QVERIFY2(log.startingWith(logPrefix).isEmpty(), qPrintable(log.tail()));
        fullCountsMatchServer(db->path());
        QVERIFY(Inspect(db->path()).count("fit_ekosistem") > 0);
    }

    void theServerDownFailsTheRunAndASecondCallWaitsForNothing()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        // Every connection is refused from the start of the run.
        m_proxy->setDown(true);
        auto first = sync.startSync();
        // While one runs, a second call returns at once and says so.
        QCOMPARE(awaitTask(sync.startSync()).kind, SyncOutcome::AlreadyRunning);
        const SyncOutcome outcome = awaitTask(std::move(first));
        QVERIFY(outcome.failed());
        QVERIFY(!outcome.error.isEmpty());
        QCOMPARE(sync.syncStatus(), "Synchronization failed: " + outcome.error);
        QVERIFY(!sync.isSyncing());
    }

    // The connection is shared: a row another part of the program writes
    // while the run is back in the event loop must be committed on its own,
    // not join the run's transaction (and go down with it).
    void writesBetweenTheRunsPagesAreTheirOwn()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        DatabaseService store(*db);
        SyncService sync(m_client->service, *db);
        // A slice of 0 ms makes the run return to the event loop after every row, so the timer can
        // write between two rows.
        sync.setWriteSliceMs(0); // back to the loop after every row
        // The server stops at the photos, so the run ends failed.
        LoopbackProxy::Rule rule;
        rule.pathPart = QStringLiteral("/api/collections/fit_foto/records");
        rule.fault = LoopbackProxy::Fault::Cut;
        rule.fromMatch = 1;
        rule.thenDown = true;
        m_proxy->addRule(rule);

        Inspect look(db->path());
        int written = 0;
        // -1 so the first count with rows already counts as a change.
        int rowsSeen = -1;
        QStringList notVisible;
        QTimer writer;
        // An interval of 0 fires on every pass of the event loop.
        writer.setInterval(0);
        connect(&writer, &QTimer::timeout, this, [&] {
            // Only when the run wrote rows since the last time: then the
            // loop runs between two rows of a page.
            if (!sync.isSyncing())
                return;
            // Reads through the run's shared connection, which is the connection the inserted row
            // must not be tied to.
            QSqlQuery progress(awaitTask(db->database()));
            progress.exec(QStringLiteral("SELECT (SELECT count(*) FROM fit_data_lapangan) + "
                                         "(SELECT count(*) FROM fit_data_opt_target)"));
            const int rows = progress.next() ? progress.value(0).toInt() : 0;
            // finish releases the statement, so it holds nothing open on the shared connection.
            progress.finish();
            // A tick writes only when the run has added rows since the last write.
            if (rows == rowsSeen || rows == 0)
                return;
            rowsSeen = rows;
            NotificationModel n;
            n.id = QStringLiteral("during-%1").arg(written++);
            n.userId = QStringLiteral("u");
            n.title = QStringLiteral("t");
            n.body = QStringLiteral("b");
            n.createdAt = QDateTime::currentDateTimeUtc();
            // Completes at once: the database is open.
            awaitTask(store.insertNotification(n));
            // Another connection sees a committed row at once.
            if (look.scalar(QStringLiteral("SELECT count(*) FROM notifications WHERE id = ?"), {n.id}).toInt() != 1)
                notVisible << n.id;
        });
        writer.start();
        const SyncOutcome outcome = awaitTask(sync.startSync());
        writer.stop();
        QVERIFY(outcome.failed());
        // More than ten writes means the writer really ran between the rows of pages.
        QVERIFY2(written > 10, qPrintable(QString::number(written)));
        QVERIFY2(notVisible.isEmpty(), qPrintable(notVisible.join(", ")));
        // Every row written during the failed run remains: none was rolled back with it.
        QCOMPARE(look.scalar("SELECT count(*) FROM notifications WHERE id LIKE 'during-%'").toInt(), written);
        // The field records written before the photo cut are all still stored.
        QCOMPARE(look.count("fit_data_lapangan"), serverTotal("fit_data_lapangan"));
    }

    // Another process (a second tool, a backup) holds a write lock on the
    // file while the run writes: a short hold is waited for, a long one ends
    // the run as failed with what it wrote kept, and the next run completes.
    void aLockHeldByAnotherConnection_data()
    {
        QTest::addColumn<int>("holdMs");
        QTest::addColumn<int>("busyTimeoutMs");
        QTest::addColumn<bool>("completes");
        // A 0.5 s hold inside a 3 s busy wait lets the run continue; a 4 s hold outside a 1 s wait
        // ends the run as failed.
        QTest::newRow("held 0.5 s, waited up to 3 s") << 500 << 3000 << true;
        QTest::newRow("held 4 s, waited up to 1 s") << 4000 << 1000 << false;
    }
    void aLockHeldByAnotherConnection()
    {
        QFETCH(int, holdMs);
        QFETCH(int, busyTimeoutMs);
        QFETCH(bool, completes);
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        // The busy timeout is how long the run's writes wait on a locked file.
        db->setBusyTimeoutMs(busyTimeoutMs);
        SyncService sync(m_client->service, *db);
        const QString path = db->path();

        // Atomics, because the holder thread sets them while the test thread reads them.
        std::atomic<bool> holding = false;
        std::atomic<bool> released = false;
        std::unique_ptr<QThread> holder;
        connect(&sync, &SyncService::syncStatusChanged, this, [&](const QString &status) {
            // The lock is taken once, at the "Pulling users..." status, after the master tables
            // were written.
            if (holder || status != QLatin1String("Pulling users..."))
                return;
            // A thread with its own connection, since a Qt SQL connection is used only by the
            // thread that made it.
            holder.reset(QThread::create([&] {
                const QString name = QStringLiteral("lock_holder");
                {
                    QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
                    other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
                    other.setDatabaseName(path);
                    other.open();
                    QSqlQuery q(other);
                    // BEGIN IMMEDIATE takes the write lock at once. The insert is the other
                    // writer's row, committed after holdMs.
                    q.exec(QStringLiteral("BEGIN IMMEDIATE"));
                    q.exec(QStringLiteral("INSERT INTO notifications (id, user_id, title, body, type, created_at) "
                                          "VALUES ('other', 'u', 't', 'b', 'general', 1)"));
                    holding = true;
                    QThread::msleep(holdMs);
                    q.exec(QStringLiteral("COMMIT"));
                    released = true;
                    other.close();
                }
                QSqlDatabase::removeDatabase(name);
            }));
            holder->start();
            (void)QTest::qWaitFor([&] { return holding.load(); }, 5000);
        });

        const SyncOutcome outcome = awaitTask(sync.startSync());
        QVERIFY(holder);
        // The holder must end, so its row is committed before counting.
        QVERIFY(QTest::qWaitFor([&] { return holder->isFinished(); }, 10000));
        Inspect look(path);
        // The other writer's row is present, and the run's writes before the lock are kept.
        QCOMPARE(look.count("notifications"), 1); // the other writer's row
        QVERIFY(look.count("fit_ekosistem") > 0); // written before the lock
        if (completes) {
            QVERIFY2(outcome.succeeded(), qPrintable(outcome.error));
            fullCountsMatchServer(path);
            return;
        }
        QVERIFY(outcome.failed());
        // The failure's error text names the lock.
        QVERIFY2(outcome.error.contains(QLatin1String("locked")), qPrintable(outcome.error));
        QCOMPARE(sync.syncStatus(), "Synchronization failed: " + outcome.error);
        QVERIFY(released.load());
        // After the lock is released, a new run on the same file succeeds.
        QVERIFY2(awaitTask(sync.startSync()).succeeded(), qPrintable(sync.syncStatus()));
        fullCountsMatchServer(path);
    }

    // ---- runs after the first move only what changed ----

    // Every row of the three mirrored tables, in key order, for comparing two files.
    static QList<QVariantList> rowsOf(const QString &path, const QString &table, const QString &key)
    {
        QList<QVariantList> rows;
        // A UUID makes the connection name unique for each call.
        const QString name = QStringLiteral("rows_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(path);
            db.open();
            QSqlQuery q(db);
            // Ordering by key makes two files comparable regardless of the order in which their
            // rows were written.
            q.exec(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, key));
            while (q.next()) {
                QVariantList row;
                for (int i = 0; i < q.record().count(); ++i)
                    row << q.value(i);
                rows << row;
            }
        }
        // Called after the inner scope has closed the connection and its query.
        QSqlDatabase::removeDatabase(name);
        return rows;
    }

    QJsonObject createFieldRecord(const QString &code)
    {
        // A field record of the officer's unit, pointing at the first master rows, with the given
        // sample code.
        return m_server->createRecordAsSuperuser("fit_data_lapangan",
                                                 {{"kode_sampel_lapangan", code},
                                                  {"latitude", -6.2},
                                                  {"longitude", 106.8},
                                                  {"id_user", m_officer.id},
                                                  {"id_upt", m_officer.idUpt},
                                                  {"id_regional", m_officer.idRegional},
                                                  {"id_ekosistem", firstServerId("fit_ekosistem")},
                                                  {"id_tanaman", firstServerId("fit_tanaman")},
                                                  {"id_bagian_sampel", firstServerId("fit_bagian_sampel")}});
    }
    QJsonObject createLink(const QString &fieldId)
    {
        // A link from the given field record to the first pest target.
        return m_server->createRecordAsSuperuser(
            "fit_data_opt_target", {{"id_data_lapangan", fieldId}, {"id_opt_target", firstServerId("fit_opt_target")}});
    }
    void patch(const QString &collection, const QString &id, const QJsonObject &body)
    {
        const auto r = m_server->request("PATCH", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id),
                                         body, m_superToken);
        // Only a 200 counts as changed; otherwise the server's body is the failure message.
        QVERIFY2(r.status == 200, r.body.constData());
    }
    void remove(const QString &collection, const QString &id)
    {
        const auto r = m_server->request("DELETE", QStringLiteral("/api/collections/%1/records/%2").arg(collection, id),
                                         {}, m_superToken);
        // A deletion answers 204 with no content.
        QVERIFY2(r.status == 204, r.body.constData());
    }

    // The mirrored tables of the database at `path` hold exactly what a
    // whole copy into a new database holds now (local users, photos in
    // `photosPath`).
    void sameAsAWholeCopy(const QString &path, const QString &photosPath)
    {
        // A second database filled by one full run of the same client, to compare against.
        QTemporaryDir fresh;
        auto copy = unseededDb(fresh);
        SyncService whole(m_client->service, *copy);
        whole.setPhotosDirectory(photosPath);
        QVERIFY(awaitTask(whole.startSync()).succeeded());
        // The four tables are compared row by row in key order. The first difference names the
        // table and the row index.
        for (const auto &[table, key] :
             {std::pair{"fit_data_lapangan", "id_lap"}, std::pair{"fit_data_opt_target", "id"},
              std::pair{"fit_foto", "id_fot"}, std::pair{"users", "id"}}) {
            const QList<QVariantList> mine = rowsOf(path, table, key);
            const QList<QVariantList> theirs = rowsOf(copy->path(), table, key);
            QCOMPARE(mine.size(), theirs.size());
            for (qsizetype i = 0; i < mine.size(); ++i)
                QVERIFY2(mine.at(i) == theirs.at(i), qPrintable(QStringLiteral("%1 row %2 differs").arg(table).arg(i)));
        }
    }

    // Runs SQL on the server's own database file, as a change the API
    // cannot make would (a time stamp set by another clock).
    void onServerDatabase(const QString &sql)
    {
        // A UUID-named connection, opened with a 10 s busy timeout because the running server also
        // uses this file.
        const QString name = QStringLiteral("server_db_%1").arg(QUuid::createUuid().toString(QUuid::Id128));
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(QDir(m_server->dataDir()).filePath("data.db"));
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            QVERIFY(db.open());
            QSqlQuery q(db);
            // The SQL fails the test if it cannot run.
            QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
        }
        QSqlDatabase::removeDatabase(name);
    }

    int localCount(const QString &path, const QString &table, const QString &id)
    {
        // Each table's key column: id_lap for field records, id_fot for photos, id for the rest.
        const QString key = table == "fit_data_lapangan" ? "id_lap" : table == "fit_foto" ? "id_fot" : "id";
        return Inspect(path)
            .scalar(QStringLiteral("SELECT count(*) FROM %1 WHERE %2 = ?").arg(table, key), {id})
            .toInt();
    }

    void aRunAfterChangesEqualsAWholeCopy()
    {
        // Made before the first run, so both the deleted record and the changed one are already in
        // the local copy.
        const QString gone = createFieldRecord("02022026-TST-DEL-001").value("id").toString();
        const QString goneLink = createLink(gone).value("id").toString();
        const QString kept = createFieldRecord("02022026-TST-UPD-001").value("id").toString();
        const QString keptLink = createLink(kept).value("id").toString();

        QTemporaryDir dir, photos;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        sync.setPhotosDirectory(photos.path());
        QVERIFY(awaitTask(sync.startSync()).succeeded());

        // Meanwhile on the server: a record and its link deleted, one
        // changed, one added with a link, a link moved to another pest, a
        // photo deleted, and the plant of every new record renamed.
        remove("fit_data_opt_target", goneLink);
        remove("fit_data_lapangan", gone);
        patch("fit_data_lapangan", kept, {{"kode_sampel_lapangan", "02022026-TST-UPD-002"}, {"suhu", 27.5}});
        const QString added = createFieldRecord("02022026-TST-NEW-001").value("id").toString();
        createLink(added);
        // The second target, sorted by id, so the changed link really moves to a different pest.
        const auto targets =
            m_server->request("GET", "/api/collections/fit_opt_target/records?perPage=2&sort=id", {}, m_superToken);
        patch("fit_data_opt_target", keptLink,
              {{"id_opt_target", targets.json.value("items").toArray().at(1).toObject().value("id").toString()}});
        remove("fit_foto", firstServerId("fit_foto"));
        const QString plant = firstServerId("fit_tanaman");
        // A time-based name, so the rename is a real change on every test run.
        patch("fit_tanaman", plant,
              {{"nama_umum", QStringLiteral("Tanaman %1").arg(QDateTime::currentMSecsSinceEpoch())}});

        m_proxy->clearRequests();
        LogCapture log;
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        // Only what changed came again: the new and changed records and
        // those of the renamed plant, by id.
        const QStringList fetched =
            m_proxy->requestsContaining("/api/collections/fit_data_lapangan/records").filter("filter=id = ");
        QVERIFY(!fetched.isEmpty());
        QVERIFY(fetched.join(' ').contains(added) && fetched.join(' ').contains(kept));
        // The deleted record is reported as removed.
        QVERIFY2(log.contains("Sync: Removed 1 records no longer on the server from fit_data_lapangan"),
                 qPrintable(log.tail()));

        sameAsAWholeCopy(db->path(), photos.path());
        // Stops here if the comparison failed, so its own message is the one shown.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(Inspect(db->path()).scalar("SELECT count(*) FROM fit_data_lapangan WHERE id_lap = ?", {gone}).toInt(),
                 0);
    }

    // The whole index comes gzip-compressed to a client that asks for it,
    // and the client's network layer asks by itself: through the proxy (which
    // asks the server for plain answers) its index requests carry
    // Accept-Encoding gzip. Straight from the server, with no proxy in
    // between, a run over the index (cursors the server no longer serves)
    // applies the compressed answers: a record deleted meanwhile leaves the
    // copy, which then equals a whole copy made from plain answers.
    void theIndexComesCompressedStraightFromTheServer()
    {
        // Replaces every stored cursor with one the server does not serve, which makes the next
        // run read the whole index.
        const QString invalid("UPDATE sync_cursors SET cursor = '000000000000.1.0000000000000000'");
        {
            QTemporaryDir dir, photos;
            auto db = unseededDb(dir);
            SyncService sync(m_client->service, *db);
            sync.setPhotosDirectory(photos.path());
            QVERIFY(awaitTask(sync.startSync()).succeeded());
            Inspect(db->path()).exec(invalid);
            m_proxy->clearRequests();
            QVERIFY(awaitTask(sync.startSync()).succeeded());
            // Three index requests in the run over the index, each asking for gzip.
            int indexes = 0;
            for (const LoopbackProxy::Request &r : m_proxy->requests()) {
                if (!r.line().contains("/api/torvela/sync-index/"))
                    continue;
                ++indexes;
                const QByteArray accepted = r.headers.value("accept-encoding");
                QVERIFY2(accepted.contains("gzip"), accepted.constData());
            }
            QCOMPARE(indexes, 3);
        }

        // A second client signed in straight at the server's URL, with no proxy between them.
        Client direct;
        awaitTask(direct.service.initialize(QUrl(m_server->url()), &direct.secrets));
        const QString users("users");
        awaitTask(direct.service.client()->authWithPassword(users, m_officer.email, m_officer.password));
        QTemporaryDir dir, photos;
        auto db = unseededDb(dir);
        SyncService sync(direct.service, *db);
        sync.setPhotosDirectory(photos.path());
        // Created before the first run, so the copy holds it before it is deleted.
        const QString gone = createFieldRecord("08082026-TST-GZ-001").value("id").toString();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", gone), 1);
        Inspect(db->path()).exec(invalid);
        remove("fit_data_lapangan", gone);
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        // After the cursors are spoiled and the record is deleted, the run over the index removes
        // the record from the copy.
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", gone), 0);
        sameAsAWholeCopy(db->path(), photos.path());
    }

    // The equivalence over the feed: rounds of random creates, edits and
    // deletes of field records, links and photos on the server, each
    // followed by a run that reads the feed (never the whole index) and
    // leaves exactly what a whole copy holds.
    void randomChangesOverTheFeedEqualAWholeCopy()
    {
        // TORVELA_TEST_SEED replays a given sequence; without it, the current time is the seed.
        const quint32 seed = qEnvironmentVariableIsSet("TORVELA_TEST_SEED")
                                 ? quint32(qEnvironmentVariableIntValue("TORVELA_TEST_SEED"))
                                 : quint32(QDateTime::currentMSecsSinceEpoch());
        // Printed past the test log's message limit, so a failure can be replayed.
        std::fprintf(stderr, "randomChangesOverTheFeedEqualAWholeCopy: seed %u (TORVELA_TEST_SEED)\n", seed);
        QRandomGenerator random(seed);
        QTemporaryDir dir, photos;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        sync.setPhotosDirectory(photos.path());
        QVERIFY(awaitTask(sync.startSync()).succeeded());

        // The ids of the 40 newest records of a collection, as the pool for edits and deletions.
        auto ids = [&](const QString &collection) {
            const auto r = m_server->request(
                "GET", QStringLiteral("/api/collections/%1/records?perPage=40&sort=-created&fields=id").arg(collection),
                {}, m_superToken);
            QStringList out;
            for (const QJsonValue &item : r.json.value("items").toArray())
                out << item.toObject().value("id").toString();
            return out;
        };
        // A uniform pick from a non-empty list.
        auto pick = [&](const QStringList &list) { return list.at(random.bounded(int(list.size()))); };
        const auto targets =
            m_server->request("GET", "/api/collections/fit_opt_target/records?perPage=5&sort=id", {}, m_superToken);
        // Only field records created here are deleted or get photos.
        QStringList ours; // field records of this test: they have no lab results and may go
        int created = 0;
        // Three rounds of 14 random operations, each round followed by a run and a comparison.
        for (int round = 0; round < 3; ++round) {
            for (int op = 0; op < 14; ++op) {
                const QStringList links = ids("fit_data_opt_target");
                const QStringList fotos = ids("fit_foto");
                // Seven kinds of change: create a record with a link, add a photo, edit a record,
                // move a link, delete a link, edit or delete a photo, delete a record of ours.
                switch (random.bounded(7)) {
                case 0: {
                    const QString id =
                        createFieldRecord(QStringLiteral("05052026-RND-%1").arg(++created, 3, 10, QChar('0')))
                            .value("id")
                            .toString();
                    ours << id;
                    createLink(id);
                    break;
                }
                case 1:
                    if (!ours.isEmpty()) {
                        // Uploaded through the officer's own client, with a file part.
                        const QList<PbFile> files{{"file", "rnd.jpg", jpegBytes(), "image/jpeg"}};
                        const QJsonObject body{{"id_data_lapangan", pick(ours)}, {"latitude", -6.5}};
                        awaitTask(m_client->service.client()->create("fit_foto", body, files));
                    }
                    break;
                case 2:
                    patch("fit_data_lapangan", ours.isEmpty() ? firstServerId("fit_data_lapangan") : pick(ours),
                          {{"suhu", random.bounded(40)}, {"kode_sampel_lapangan", QStringLiteral("EDIT-%1").arg(op)}});
                    break;
                case 3:
                    patch("fit_data_opt_target", pick(links),
                          {{"id_opt_target", targets.json.value("items")
                                                 .toArray()
                                                 .at(random.bounded(2))
                                                 .toObject()
                                                 .value("id")
                                                 .toString()}});
                    break;
                case 4:
                    remove("fit_data_opt_target", pick(links));
                    break;
                case 5:
                    if (random.bounded(2))
                        patch("fit_foto", pick(fotos), {{"latitude", -1.0 * random.bounded(10)}});
                    else
                        remove("fit_foto", pick(fotos));
                    break;
                case 6:
                    if (!ours.isEmpty()) // its links and photos go with it
                        remove("fit_data_lapangan", ours.takeAt(random.bounded(int(ours.size()))));
                    break;
                }
                // Stops at the first failed helper check, so its message is the one reported.
                if (QTest::currentTestFailed())
                    return;
            }
            m_proxy->clearRequests();
            QVERIFY(awaitTask(sync.startSync()).succeeded());
            // Each round reads the feed, never the whole index, and ends equal to a whole copy.
            QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/").size(), 0);
            QVERIFY(!m_proxy->requestsContaining("/api/torvela/feed/fit_data_lapangan?since=").isEmpty());
            sameAsAWholeCopy(db->path(), photos.path());
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The cursor is the server's sequence, not a time: a write stamped with
    // the same millisecond as one already read, a write stamped by a clock
    // years behind, and a write committed while the run reads all arrive.
    void theFeedMissesNoChange()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        QVERIFY(awaitTask(sync.startSync()).succeeded());

        const QString x = createFieldRecord("06062026-TST-MS-001").value("id").toString();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", x), 1);
        const QString y = createFieldRecord("06062026-TST-MS-002").value("id").toString();
        // y gets exactly x's updated stamp, which the run had already read.
        onServerDatabase(QStringLiteral("UPDATE fit_data_lapangan SET updated = (SELECT updated FROM "
                                        "fit_data_lapangan WHERE id = '%1') WHERE id = '%2'")
                             .arg(x, y));
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", y), 1);

        // x goes back to a stamp from 2001 with a new code; the run must still bring in both.
        onServerDatabase(QStringLiteral("UPDATE fit_data_lapangan SET kode_sampel_lapangan = '06062026-TST-OLD-001', "
                                        "updated = '2001-01-01 00:00:00.000Z' WHERE id = '%1'")
                             .arg(x));
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(
            Inspect(db->path())
                .scalar("SELECT kode_sampel_lapangan || ' ' || updated FROM fit_data_lapangan WHERE id_lap = ?", {x})
                .toString(),
            QString("06062026-TST-OLD-001 2001-01-01 00:00:00.000Z"));

        // Written after the field records were read, before the run ends.
        QString during;
        // A record is created once field records have been read, at the "Pulling OPT targets..."
        // status.
        const auto connection = connect(&sync, &SyncService::syncStatusChanged, this, [&](const QString &status) {
            if (status == QLatin1String("Pulling OPT targets...") && during.isEmpty())
                during = createFieldRecord("06062026-TST-RUN-001").value("id").toString();
        });
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        // Disconnected so the later runs create no further records.
        disconnect(connection);
        QVERIFY(!during.isEmpty());
        // The record created during the run is not in that run's copy, and the next run brings it.
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", during), 0);
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", during), 1);
        fullCountsMatchServer(db->path());
    }

    // A cursor the server no longer serves (tombstones pruned past it, or of
    // another server database) falls back to the whole index once; the run
    // after it follows the feed again.
    void aCursorTheServerNoLongerServesFallsBackOnce()
    {
        QTemporaryDir dir, photos;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        sync.setPhotosDirectory(photos.path());
        const QString gone = createFieldRecord("07072026-TST-OLD-001").value("id").toString();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        // A cursor the server does not serve, set on every collection.
        Inspect(db->path()).exec("UPDATE sync_cursors SET cursor = '000000000000.1.0000000000000000'");
        remove("fit_data_lapangan", gone);
        m_proxy->clearRequests();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/fit_data_lapangan").size(), 1);
        // The users are listed whole again from page 1 during the fallback.
        QCOMPARE(m_proxy->requestsContaining("/api/collections/users/records?page=1").size(), 1); // whole again
        QCOMPARE(localCount(db->path(), "fit_data_lapangan", gone), 0);
        // After the fallback, no stored cursor still has the spoiled value.
        QCOMPARE(
            Inspect(db->path()).scalar("SELECT count(*) FROM sync_cursors WHERE cursor LIKE '000000000000.%'").toInt(),
            0);
        m_proxy->clearRequests();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        // The following run uses the feed again.
        QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/").size(), 0);
        sameAsAWholeCopy(db->path(), photos.path());
    }

    // Cursors belong to a server and an account: a second account on the
    // same file starts with the whole index and keeps its own cursors. The
    // feed gives an account only what it may list: an account of another
    // unit, changed, never reaches a unit head's copy.
    void cursorsArePerAccountAndTheFeedKeepsToTheView()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        Inspect look(db->path());
        // One cursor for each of the four feed collections, all for a single server.
        QCOMPARE(look.scalar("SELECT count(*) FROM sync_cursors WHERE account = ?", {m_officer.id}).toInt(), 4);
        QCOMPARE(look.scalar("SELECT count(DISTINCT server) FROM sync_cursors").toInt(), 1);

        // A second unit head of another unit, using the same file.
        const TestServer::Account other = m_server->createAccount("UPT");
        Client second;
        awaitTask(second.service.initialize(QUrl(m_proxy->url()), &second.secrets));
        awaitTask(second.service.client()->authWithPassword("users", other.email, other.password));
        SyncService secondSync(second.service, *db);
        m_proxy->clearRequests();
        QVERIFY(awaitTask(secondSync.startSync()).succeeded());
        // The second account has no cursors yet, so its run reads the index and stores four
        // cursors of its own.
        QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/fit_data_lapangan").size(), 1);
        QCOMPARE(look.scalar("SELECT count(*) FROM sync_cursors WHERE account = ?", {other.id}).toInt(), 4);

        // The other unit's head changes its name: not in the first unit head's view.
        patch("users", other.id, {{"name", "Renamed head"}});
        // A plain user in the officer's unit, to appear in the officer's view.
        const QString mate = m_server->createAccount("User", m_officer.idUpt, m_officer.idRegional).id;
        // The local copy is the other head's view now, which the first
        // head's cursor does not describe: its next run reads the whole
        // index and list once, and the copy ends as its own view.
        m_proxy->clearRequests();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/fit_data_lapangan").size(), 1);
        QVERIFY(!m_proxy->requestsContaining("/api/collections/users/records").isEmpty());
        // The officer's run lists users whole, with no filter.
        QCOMPARE(m_proxy->requestsContaining("/api/collections/users/records").filter("filter=").size(), 0);
        // The other unit's head does not remain in the officer's copy, while the unit mate is
        // present.
        QCOMPARE(localCount(db->path(), "users", other.id), 0);
        QCOMPARE(localCount(db->path(), "users", mate), 1);

        // From then on its own cursor serves: only the changed account is read.
        patch("users", mate, {{"name", "Renamed mate"}});
        m_proxy->clearRequests();
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        QCOMPARE(m_proxy->requestsContaining("/api/torvela/sync-index/").size(), 0);
        QCOMPARE(m_proxy->requestsContaining("/api/collections/users/records").filter("filter=").size(), 1);
        QCOMPARE(Inspect(db->path()).scalar("SELECT name FROM users WHERE id = ?", {mate}).toString(),
                 QString("Renamed mate"));
    }

    // The server stops halfway through the scan or the fetch by id: nothing
    // is removed on the strength of half a list, what was written stays, and
    // the next run completes.
    void aRunAfterChangesCutHalfway_data()
    {
        QTest::addColumn<QString>("pathPart");
        QTest::addColumn<int>("fromMatch");
        QTest::addColumn<bool>("withoutCursor");
        // Each row cuts one step of an incremental run, and the proxy is down from then on.
        QTest::newRow("during the scan") << "/api/torvela/sync-index/fit_data_lapangan" << 1 << true;
        QTest::newRow("during the feed") << "/api/torvela/feed/fit_data_lapangan" << 1 << false;
        QTest::newRow("during the fetch by id") << "filter=id = " << 1 << false;
    }
    void aRunAfterChangesCutHalfway()
    {
        QFETCH(QString, pathPart);
        QFETCH(int, fromMatch);
        QFETCH(bool, withoutCursor);
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        // With no cursors left, the run goes through the index.
        if (withoutCursor) // the index decides
            Inspect(db->path()).exec("DELETE FROM sync_cursors");
        const int before = Inspect(db->path()).count("fit_data_lapangan");
        const QString changedId =
            createFieldRecord(QStringLiteral("03032026-TST-CUT-%1").arg(fromMatch)).value("id").toString();

        LoopbackProxy::Rule rule;
        rule.pathPart = pathPart;
        rule.fault = LoopbackProxy::Fault::Cut;
        rule.fromMatch = fromMatch;
        rule.thenDown = true;
        m_proxy->addRule(rule);
        QVERIFY(awaitTask(sync.startSync()).failed());
        {
            Inspect look(db->path());
            QCOMPARE(look.scalar("PRAGMA integrity_check").toString(), QString("ok"));
            QCOMPARE(look.count("fit_data_lapangan"), before); // nothing removed, the new one not there yet
            // Nothing the run stored is marked as still unsynced.
            QCOMPARE(look.scalar("SELECT count(*) FROM fit_data_lapangan WHERE is_synced <> 1").toInt(), 0);
        }
        // The cut run kept no cursor past what it did not apply.
        m_proxy->clearRules();
        m_proxy->setDown(false);
        QVERIFY(awaitTask(sync.startSync()).succeeded());
        fullCountsMatchServer(db->path());
        QCOMPARE(
            Inspect(db->path()).scalar("SELECT count(*) FROM fit_data_lapangan WHERE id_lap = ?", {changedId}).toInt(),
            1);
    }

    void wrongTypedRecordsAreSkipped()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        SyncService sync(m_client->service, *db);
        LoopbackProxy::Rule lap;
        // page=1& limits the rewrite to the first page of the list, which is the full-pull
        // request.
        lap.pathPart = "/api/collections/fit_data_lapangan/records?page=1&";
        lap.fault = LoopbackProxy::Fault::Rewrite;
        // The fourth field record gets a text latitude.
        lap.rewrite = setItemField(3, "latitude", "north");
        m_proxy->addRule(lap);
        LoopbackProxy::Rule foto;
        foto.pathPart = "/api/collections/fit_foto/records?page=1&";
        foto.fault = LoopbackProxy::Fault::Rewrite;
        // The eighth photo gets an object where its creation time should be.
        foto.rewrite = setItemField(7, "created", QJsonObject{{"at", "noon"}});
        m_proxy->addRule(foto);
        LogCapture log;

        awaitTask(sync.startSync());
        // One error log line, naming latitude, and one skip line for the photo.
        const QStringList lapErrors = log.startingWith("Sync: Error processing record ");
        QCOMPARE(lapErrors.size(), 1);
        QVERIFY2(lapErrors.first().contains("latitude"), qPrintable(lapErrors.first()));
        QCOMPARE(log.startingWith("Sync: Skipping foto record ").size(), 1);
        {
            Inspect look(db->path());
            // Each rewritten record alone is missing; links are all stored.
            QCOMPARE(look.count("fit_data_lapangan"), serverTotal("fit_data_lapangan") - 1);
            QCOMPARE(look.count("fit_foto"), serverTotal("fit_foto") - 1);
            QCOMPARE(look.count("fit_data_opt_target"), serverTotal("fit_data_opt_target"));
        }
        m_proxy->clearRules();
        awaitTask(sync.startSync());
        // Without the rewrites, a further run fills the missing two.
        fullCountsMatchServer(db->path());
    }

    void databaseFailureFailsTheRun()
    {
        QTemporaryDir dir;
        auto db = unseededDb(dir);
        // The push needs the local target-pest table; without it the run fails.
        awaitTask(db->database());
        // Dropped after the database is open, on the database's own file.
        Inspect(db->path()).exec("DROP TABLE fit_opt_target");
        SyncService sync(m_client->service, *db);
        MemorySyncNotifier notifier;
        sync.setNotifierLookup([&] { return &notifier; });
        QSignalSpy changed(&sync, &SyncService::changed);
        LogCapture log;

        awaitTask(sync.startSync());
        QVERIFY2(sync.syncStatus().startsWith("Synchronization failed: "), qPrintable(sync.syncStatus()));
        QVERIFY2(sync.syncStatus().contains("fit_opt_target"), qPrintable(sync.syncStatus()));
        // The error text is the status minus its "Synchronization failed: " prefix; it must also
        // appear in the log, the notification body and the notification data.
        const QString error = sync.syncStatus().mid(QString("Synchronization failed: ").size());
        QVERIFY(log.contains("Sync Error: " + error));
        // The table's own pull failed alone, logged under the table's name.
        QVERIFY(!log.startingWith("Sync Error for table fit_opt_target: ").isEmpty()); // its pull failed alone
        QVERIFY(!sync.isSyncing());
        QCOMPARE(changed.count(), 0);
        QCOMPARE(notifier.entries().size(), 1);
        QCOMPARE(notifier.entries().first().title, QString("Sync Gagal"));
        QCOMPARE(notifier.entries().first().body, "Terjadi kesalahan saat sinkronisasi: " + error);
        QVERIFY(notifier.entries().first().type == NotificationType::syncError);
        QCOMPARE(notifier.entries().first().data.value("error").toString(), error);
        // What the pull wrote before the failure stays.
        QCOMPARE(Inspect(db->path()).count("fit_data_lapangan"), serverTotal("fit_data_lapangan"));

        // A broken notification store is logged and does not change the outcome.
        notifier.setFailing(true);
        log.clear();
        awaitTask(sync.startSync());
        QVERIFY(sync.syncStatus().startsWith("Synchronization failed: "));
        QCOMPARE(log.startingWith("Error creating sync notification: ").size(), 1);
        QVERIFY(!sync.isSyncing());
    }
};

// Runs the tests with a QCoreApplication, so signals, timers and network replies have an event
// loop.
QTEST_GUILESS_MAIN(TestSyncService)
#include "test_sync_service.moc"
