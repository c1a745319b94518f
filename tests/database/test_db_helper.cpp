// The offline database: schema of a new file, seeding, upgrades of older
// files, files it must not touch, one shared open, and the five operations.
#include <QCryptographicHash>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QtTest>

#include <QCoroTask>

#include "core/network/db_helper.h"
#include "core/utils/app_exception.h"
#include "support/await_task.h"
#include "support/log_capture.h"

namespace
{

// A second, independent connection for building and inspecting files.
class RawDb
{
public:
    // Each instance gets its own connection name (raw_1, raw_2, ...) from the shared counter.
    // Several RawDb objects and DbHelper's own connection can then be open on one file at the same
    // time, and Qt never replaces one connection with another of the same name.
    explicit RawDb(const QString &path) : m_name(QStringLiteral("raw_%1").arg(++s_counter))
    {
        // The QSQLITE driver creates the file if it is absent. A failed open ends the whole test
        // run through qFatal, not just the current test.
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        m_db.setDatabaseName(path);
        if (!m_db.open())
            qFatal("cannot open %s", qPrintable(path));
    }
    // The handle is closed and then swapped for an empty QSqlDatabase before removeDatabase. Qt
    // does not cleanly remove a connection while a QSqlDatabase value still refers to it.
    ~RawDb()
    {
        m_db.close();
        m_db = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
    }

    // QFAIL inside this helper returns from exec only and marks the running test as failed. The
    // calling test goes on, so a broken setup statement shows up first with its SQL and SQLite's
    // error text.
    void exec(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql))
            QFAIL(qPrintable(sql + QStringLiteral(": ") + q.lastError().text()));
    }
    // Returns the first column of the first row. If the statement fails or returns no row, it
    // returns a text value starting with "<error:", so the caller's comparison fails and prints
    // that text.
    QVariant scalar(const QString &sql)
    {
        QSqlQuery q(m_db);
        if (!q.exec(sql) || !q.next())
            return QVariant(QStringLiteral("<error: %1>").arg(q.lastError().text()));
        return q.value(0);
    }
    // Collects the first column of every row as text. Errors are not reported, so a failing
    // statement simply gives an empty list.
    QStringList column(const QString &sql)
    {
        QStringList out;
        QSqlQuery q(m_db);
        q.exec(sql);
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    QStringList columnsOf(const QString &table)
    {
        return column(QStringLiteral("SELECT name FROM pragma_table_info('%1')").arg(table));
    }
    // Sorted by name, so two results can be compared as lists, as
    // currentVersionFileRunsNoSchemaWork does.
    QStringList tables()
    {
        return column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    }
    // SQLite's automatic indexes, named sqlite_ (for example those behind PRIMARY KEY), are left
    // out. Only explicitly created indexes are compared with DbHelper::schemaIndexes().
    QStringList indexes()
    {
        return column(QStringLiteral(
            "SELECT name FROM sqlite_master WHERE type = 'index' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    }
    // Goes through scalar, so a missing table yields the "<error:" text, whose toInt() is 0.
    int count(const QString &table) { return scalar(QStringLiteral("SELECT count(*) FROM %1").arg(table)).toInt(); }

private:
    QString m_name;
    QSqlDatabase m_db;
    // Shared by all instances for the whole run and never reset, so connection names never repeat,
    // even across tests.
    static inline int s_counter = 0;
};

// SHA-256 of the whole file, used to prove that opening a file left it byte-for-byte unchanged. An
// unreadable or missing file gives an empty array.
QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Full column list of fit_data_lapangan in a new file, in declaration order. A new file must match
// it exactly. Upgraded files only need to contain every entry, because ALTER TABLE appends columns
// at the end.
const QStringList lapanganColumns = {
    "id_lap",       "server_id",      "kode_sampel_lapangan", "latitude",           "longitude",    "id_user",
    "id_upt",       "id_regional",    "id_provinsi",          "nama_provinsi",      "id_kabupaten", "nama_kabupaten",
    "id_kecamatan", "nama_kecamatan", "id_kelurahan",         "nama_kelurahan",     "id_ekosistem", "nama_ekosistem",
    "id_tanaman",   "nama_tanaman",   "id_bagian_sampel",     "nama_bagian_sampel", "created",      "updated",
    "is_synced",    "suhu",           "kelembaban",           "sync_error",         "sync_conflict"};

// The schema as files of older versions had it, built step by step the way
// those versions changed it, with one row in each field table.
void buildLegacyFile(const QString &path, int version)
{
    // The connection lives only until this function returns, so it is closed and removed before
    // the test's DbHelper opens the file.
    RawDb raw(path);
    // The version 1 baseline has the old names lapangan and foto and five fit_ tables of one
    // shared shape. lapangan lacks the name, climate and sync columns that later versions add.
    raw.exec("CREATE TABLE users (id TEXT PRIMARY KEY, name TEXT, email TEXT, id_regional TEXT, avatar TEXT, last_sync "
             "TEXT)");
    raw.exec(
        "CREATE TABLE lapangan (id_lap TEXT PRIMARY KEY, server_id TEXT, kode_sampel_lapangan TEXT, latitude REAL, "
        "longitude REAL, id_user TEXT, id_upt TEXT, id_regional TEXT, id_provinsi TEXT, nama_provinsi TEXT, "
        "id_kabupaten TEXT, nama_kabupaten TEXT, id_kecamatan TEXT, nama_kecamatan TEXT, id_kelurahan TEXT, "
        "nama_kelurahan TEXT, id_ekosistem TEXT, id_tanaman TEXT, id_bagian_sampel TEXT, created TEXT, "
        "updated TEXT, is_synced INTEGER DEFAULT 0)");
    raw.exec("CREATE TABLE foto (id_fot TEXT PRIMARY KEY, server_id TEXT, id_lap TEXT, file_path TEXT, latitude REAL, "
             "longitude REAL, created TEXT, updated TEXT, is_synced INTEGER DEFAULT 0)");
    for (const char *t :
         {"fit_bagian_sampel", "fit_ekosistem", "fit_golongan_komoditas", "fit_opt_target", "fit_regional"})
        raw.exec(QStringLiteral("CREATE TABLE %1 (id TEXT PRIMARY KEY, name TEXT, deskripsi TEXT, last_sync TEXT, "
                                "created TEXT, updated TEXT)")
                     .arg(QLatin1String(t)));
    // L1 has no server_id and is_synced 0, a record still waiting for upload. The upgrade test
    // checks that each of its values survives.
    raw.exec("INSERT INTO lapangan (id_lap, server_id, kode_sampel_lapangan, latitude, longitude, is_synced) "
             "VALUES ('L1', NULL, '01022024-KAB-TAN-001', -6.2, 106.8, 0)");
    raw.exec("INSERT INTO foto (id_fot, id_lap, file_path, is_synced) VALUES ('F1', 'L1', '/tmp/f1.jpg', 0)");
    raw.exec("INSERT INTO fit_opt_target (id, name) VALUES ('T1', 'Ralstonia')");
    // The blocks add up: version 4 runs the steps for 2, 3 and 4 in that order. The rename at
    // version 3 must come after the version 2 ALTER TABLE, because that statement names the old
    // table lapangan.
    if (version >= 2) {
        for (const char *c : {"nama_ekosistem", "nama_tanaman", "nama_bagian_sampel"})
            raw.exec(QStringLiteral("ALTER TABLE lapangan ADD COLUMN %1 TEXT").arg(QLatin1String(c)));
        // Created only from version 2 on, so for a version 1 file the upgrade must create
        // fit_data_opt_target itself.
        raw.exec("CREATE TABLE fit_data_opt_target (id TEXT PRIMARY KEY, server_id TEXT, id_data_lapangan TEXT, "
                 "id_opt_target TEXT, is_synced INTEGER DEFAULT 0)");
        raw.exec("INSERT INTO fit_data_opt_target (id, id_data_lapangan, id_opt_target) VALUES ('K1', 'L1', 'T1')");
        raw.exec("UPDATE lapangan SET nama_tanaman = 'Padi - Lokal'");
    }
    if (version >= 3) {
        // From version 3 on, the later steps use the new names fit_data_lapangan and fit_foto.
        raw.exec("ALTER TABLE lapangan RENAME TO fit_data_lapangan");
        raw.exec("ALTER TABLE foto RENAME TO fit_foto");
    }
    if (version >= 4) {
        raw.exec("ALTER TABLE fit_data_lapangan ADD COLUMN suhu REAL");
        raw.exec("ALTER TABLE fit_data_lapangan ADD COLUMN kelembaban REAL");
        // Only version 4 and later files carry suhu = 28.5. For older files the upgraded column
        // stays NULL, as the test checks.
        raw.exec("UPDATE fit_data_lapangan SET suhu = 28.5");
    }
    // golongan is appended after updated here, while a new file has it right after deskripsi. That
    // is why upgraded files are checked for membership, not column order.
    if (version >= 5)
        raw.exec("ALTER TABLE fit_opt_target ADD COLUMN golongan TEXT");
    if (version >= 6) {
        // Version 6 files already hold one province and one notification. After the upgrade,
        // mst_provinsi must still hold exactly that one row, not the full seed.
        raw.exec("CREATE TABLE mst_provinsi (id TEXT PRIMARY KEY, name TEXT NOT NULL, last_sync TEXT, created TEXT, "
                 "updated TEXT)");
        raw.exec("INSERT INTO mst_provinsi (id, name) VALUES ('11', 'Aceh')");
        raw.exec("CREATE TABLE notifications (id TEXT PRIMARY KEY, user_id TEXT NOT NULL, title TEXT NOT NULL, body "
                 "TEXT NOT NULL, "
                 "type TEXT NOT NULL, data TEXT, is_read INTEGER DEFAULT 0, created_at INTEGER NOT NULL, updated_at "
                 "INTEGER)");
        raw.exec("INSERT INTO notifications (id, user_id, title, body, type, created_at) VALUES ('1', 'u', 't', 'b', "
                 "'general', 1)");
    }
    // Written last, after all table changes, as the version mark the upgrade tests rely on.
    raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(version));
}

} // namespace

class TestDbHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs twice in one temporary folder. The capture spans both rounds and is cleared at the end
    // of each, so each round's checks see only that round's messages.
    void newFileGetsTheWholeSchemaAndIsSeeded()
    {
        QTemporaryDir dir;
        LogCapture log;
        for (int round = 0; round < 2; ++round) {
            // Round 2: the file was deleted; starting again recreates it.
            {
                // Scoped so the helper's connection closes before RawDb inspects the file and
                // before the file is removed at the end of the round.
                DbHelper helper(dir.path());
                QSqlDatabase db = awaitTask(helper.database());
                QVERIFY(db.isOpen());
                QVERIFY(helper.isNewDatabase());
            }
            // Log lines are compared as exact text, so rewording a DbHelper message breaks these
            // checks.
            QVERIFY(log.contains("DbHelper: Database exists: false"));
            QVERIFY(log.contains("DbHelper: New database detected. Starting seeding process..."));
            QVERIFY(log.contains("DbHelper: Seeding completed and temp file deleted."));
            QVERIFY(log.startingWith("DbHelper: Warning seeding").isEmpty());
            // Seeding goes through a temporary seed_temp.db in the same folder, which must be gone
            // after a successful run.
            QVERIFY(!QFile::exists(dir.filePath("seed_temp.db")));

            RawDb raw(dir.filePath("vandra_offline.db"));
            QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version);
            for (const QString &t : DbHelper::schemaTables())
                QVERIFY2(raw.tables().contains(t), qPrintable(t));
            // Only the number of indexes is compared, not their names.
            QCOMPARE(raw.indexes().size(), DbHelper::schemaIndexes().size());
            // Exact, ordered comparison, which holds only for a freshly created table.
            QCOMPARE(raw.columnsOf("fit_data_lapangan"), lapanganColumns);
            QCOMPARE(raw.columnsOf("fit_foto"), (QStringList{"id_fot", "server_id", "id_lap", "file_path", "latitude",
                                                             "longitude", "created", "updated", "is_synced"}));
            QCOMPARE(raw.columnsOf("fit_opt_target"),
                     (QStringList{"id", "name", "deskripsi", "golongan", "last_sync", "created", "updated"}));

            // Real region data with the official codes, units of the server seed.
            QCOMPARE(raw.count("mst_provinsi"), 38);
            QCOMPARE(raw.count("mst_kabupaten"), 514);
            QCOMPARE(raw.count("mst_kecamatan"), 7285);
            QCOMPARE(raw.count("mst_kelurahan"), 83762);
            // One known row checks both its name and its parent key. A seed with the right row
            // count but shifted columns would fail here.
            QCOMPARE(raw.scalar("SELECT name FROM mst_kelurahan WHERE id = '1101012001'").toString(),
                     QString("Keude Bakongan"));
            QCOMPARE(raw.scalar("SELECT id_kecamatan FROM mst_kelurahan WHERE id = '1101012001'").toString(),
                     QString("110101"));
            QCOMPARE(raw.count("fit_regional"), 8);
            QCOMPARE(raw.count("fit_upt"), 50);
            QVERIFY(raw.count("mst_tahun") > 0);
            // Counts UPT rows whose id_regional has no fit_regional row. It must be zero.
            QCOMPARE(raw.scalar("SELECT count(*) FROM fit_upt WHERE id_regional NOT IN (SELECT id FROM fit_regional)")
                         .toInt(),
                     0);
            // last_sync carries the seed row's `updated`; descriptions are empty.
            QCOMPARE(raw.scalar("SELECT count(*) FROM mst_kelurahan WHERE last_sync IS NULL OR last_sync != updated")
                         .toInt(),
                     0);
            // NULL != '' is NULL, not true, so rows with a NULL description pass as well as rows
            // with ''.
            QCOMPARE(raw.scalar("SELECT count(*) FROM fit_upt WHERE deskripsi != ''").toInt(), 0);
            QCOMPARE(raw.count("fit_data_lapangan"), 0);

            // QVERIFY makes sure round 2 really starts without a database file, which is what
            // makes it test recreation.
            QVERIFY(QFile::remove(dir.filePath("vandra_offline.db")));
            log.clear();
        }
    }

    void concurrentFirstRequestsShareOneOpen()
    {
        QTemporaryDir dir;
        LogCapture log;
        DbHelper helper(dir.path());
        // Tasks start at once; the second asks while the first is seeding.
        auto first = helper.database();
        auto second = helper.database();
        // Neither task has finished the open yet, which proves the second request overlaps the
        // first rather than following it.
        QVERIFY(!helper.isOpen());
        QSqlDatabase a = awaitTask(std::move(first));
        QSqlDatabase b = awaitTask(std::move(second));
        // Both callers get the same connection name: one shared open, not two connections to the
        // file.
        QCOMPARE(a.connectionName(), b.connectionName());
        QVERIFY(b.isOpen());
        // Exactly one existence check and one seeding are logged for the two requests.
        QCOMPARE(log.startingWith("DbHelper: Database exists:").size(), 1);
        QCOMPARE(log.count("DbHelper: Seeding completed and temp file deleted."), 1);
        // The second caller got the database only after seeding ended.
        RawDb raw(helper.path());
        // The full kelurahan seed count shows the file was completely seeded by the time both
        // tasks finished.
        QCOMPARE(raw.count("mst_kelurahan"), 83762);
    }

    // One data row per legacy version, 1 to 6. QtTest runs the test below once per row, with the
    // value in version.
    void olderFilesAreUpgradedWithTheirRows_data()
    {
        QTest::addColumn<int>("version");
        for (int v = 1; v <= 6; ++v)
            QTest::addRow("version %d", v) << v;
    }
    void olderFilesAreUpgradedWithTheirRows()
    {
        QFETCH(int, version);
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        buildLegacyFile(path, version);
        // The capture starts after the legacy file is built, so it only sees what DbHelper logs
        // while opening.
        LogCapture log;
        {
            DbHelper helper(dir.path());
            awaitTask(helper.database());
            // An existing file is never new, whatever older version it has.
            QVERIFY(!helper.isNewDatabase());
        }
        QVERIFY(log.contains("DbHelper: Database exists: true"));
        QVERIFY(!log.contains("DbHelper: New database detected. Starting seeding process..."));

        RawDb raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version);
        // The old table names must be gone, so the data was renamed or moved, not copied next to
        // the old tables.
        QVERIFY(!raw.tables().contains("lapangan"));
        QVERIFY(!raw.tables().contains("foto"));
        for (const QString &t : DbHelper::schemaTables())
            QVERIFY2(raw.tables().contains(t), qPrintable(t));
        // Membership only, because upgraded columns sit in a different order from the fresh
        // schema.
        for (const QString &c : lapanganColumns)
            QVERIFY2(raw.columnsOf("fit_data_lapangan").contains(c), qPrintable(c));
        QVERIFY(raw.columnsOf("fit_opt_target").contains("golongan"));
        // The upgraded file ends up with as many indexes as a new file.
        QCOMPARE(raw.indexes().size(), DbHelper::schemaIndexes().size());

        // Every row of the old file is still there, under the new names.
        QCOMPARE(raw.count("fit_data_lapangan"), 1);
        QCOMPARE(raw.scalar("SELECT kode_sampel_lapangan FROM fit_data_lapangan WHERE id_lap = 'L1'").toString(),
                 QString("01022024-KAB-TAN-001"));
        // -6.2 is stored as REAL and read back as the same double, so an exact comparison holds.
        QCOMPARE(raw.scalar("SELECT latitude FROM fit_data_lapangan").toDouble(), -6.2);
        QCOMPARE(raw.scalar("SELECT is_synced FROM fit_data_lapangan").toInt(), 0);
        QCOMPARE(raw.scalar("SELECT file_path FROM fit_foto WHERE id_fot = 'F1'").toString(), QString("/tmp/f1.jpg"));
        QCOMPARE(raw.scalar("SELECT name FROM fit_opt_target WHERE id = 'T1'").toString(), QString("Ralstonia"));
        if (version >= 2) {
            QCOMPARE(raw.count("fit_data_opt_target"), 1);
            QCOMPARE(raw.scalar("SELECT nama_tanaman FROM fit_data_lapangan").toString(), QString("Padi - Lokal"));
        }
        // suhu exists in the file only from version 4 on. For older files the upgrade adds the
        // column, and L1 gets NULL.
        if (version >= 4)
            QCOMPARE(raw.scalar("SELECT suhu FROM fit_data_lapangan").toDouble(), 28.5);
        else
            QVERIFY(raw.scalar("SELECT suhu FROM fit_data_lapangan").isNull());
        if (version >= 6) {
            QCOMPARE(raw.count("mst_provinsi"), 1);
            QCOMPARE(raw.count("notifications"), 1);
        } else {
            QCOMPARE(raw.count("mst_provinsi"), 0); // an existing file is never seeded
        }
    }

    // A version 2 file with only a minimal lapangan table lacks every fit_ and mst_ table,
    // including fit_tanaman and mst_tahun, which buildLegacyFile never makes. Opening it must
    // create them all.
    void upgradedFileWithoutMasterTablesGainsThem()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            RawDb raw(path);
            raw.exec("CREATE TABLE lapangan (id_lap TEXT PRIMARY KEY, server_id TEXT, kode_sampel_lapangan TEXT, "
                     "is_synced INTEGER DEFAULT 0)");
            raw.exec("INSERT INTO lapangan (id_lap, kode_sampel_lapangan) VALUES ('L9', 'K9')");
            raw.exec("PRAGMA user_version = 2");
        }
        DbHelper helper(dir.path());
        awaitTask(helper.database());
        // The tables the master pull writes exist and take rows.
        awaitTask(helper.insert("fit_tanaman", {{"id", "p1"}, {"nama_umum", "Padi"}}));
        awaitTask(helper.insert("fit_opt_target", {{"id", "t1"}, {"name", "X"}, {"golongan", "Virus"}}));
        awaitTask(helper.insert("mst_tahun", {{"id", "2026"}, {"name", "2026"}}));
        // Columns the old sampling table lacked are there; the row kept its values.
        const auto rows = awaitTask(helper.query("fit_data_lapangan"));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().value("kode_sampel_lapangan").toString(), QString("K9"));
        for (const QString &c : lapanganColumns)
            QVERIFY2(rows.first().contains(c), qPrintable(c));
    }

    // A file of the previous version gains the column that keeps the
    // server's reason for refusing an upload; its waiting rows stay waiting.
    void version7FileGainsTheRefusalColumn()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            // The first helper writes a current file. It is scoped so its connection is closed
            // before RawDb rebuilds the table.
            DbHelper helper(dir.path());
            awaitTask(helper.database());
        }
        {
            RawDb raw(path);
            // The version 7 layout is the current column list minus sync_error and sync_conflict.
            // Declaring every column TEXT is accepted, because SQLite column types are only
            // affinities.
            QStringList v7 = lapanganColumns;
            v7.removeAll(QStringLiteral("sync_error"));
            v7.removeAll(QStringLiteral("sync_conflict"));
            raw.exec("DROP TABLE fit_data_lapangan");
            raw.exec(
                QStringLiteral("CREATE TABLE fit_data_lapangan (%1 TEXT)").arg(v7.join(QStringLiteral(" TEXT, "))));
            // L7 is a waiting record (is_synced 0) that must stay waiting after the upgrade.
            raw.exec("INSERT INTO fit_data_lapangan (id_lap, kode_sampel_lapangan, is_synced) VALUES ('L7', 'K7', 0)");
            raw.exec("PRAGMA user_version = 7");
        }
        {
            DbHelper helper(dir.path());
            awaitTask(helper.database());
            const auto rows = awaitTask(helper.query("fit_data_lapangan"));
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().value("kode_sampel_lapangan").toString(), QString("K7"));
            QVERIFY(rows.first().contains("sync_error"));
            // The added column exists for the old row and holds NULL, meaning no refusal is
            // recorded.
            QVERIFY(rows.first().value("sync_error").isNull());
        }
        RawDb raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version);
        // Under TEXT affinity the inserted 0 is stored as the text "0", and toInt() still gives 0.
        QCOMPARE(raw.scalar("SELECT is_synced FROM fit_data_lapangan WHERE id_lap = 'L7'").toInt(), 0);
    }

    // A file of version 8 gains the table of the synchronisation's feed
    // cursors; one cursor per server, account and collection.
    void version8FileGainsTheCursorTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            DbHelper helper(dir.path());
            awaitTask(helper.database());
        }
        {
            RawDb raw(path);
            // Dropping the table and lowering the version to 8 turns a current file back into a
            // version 8 file, so the upgrade step has to recreate sync_cursors.
            raw.exec("DROP TABLE sync_cursors");
            raw.exec("PRAGMA user_version = 8");
        }
        DbHelper helper(dir.path());
        awaitTask(helper.database());
        const QVariantMap cursor{
            {"server", "http://a"}, {"account", "u1"}, {"collection", "fit_foto"}, {"cursor", "1"}};
        awaitTask(helper.insert("sync_cursors", cursor));
        QVariantMap newer = cursor;
        newer.insert("cursor", "2");
        // newer has the same server, account and collection as cursor. Because insert replaces a
        // row with the same key, the first cursor, "1", is overwritten by "2".
        awaitTask(helper.insert("sync_cursors", newer));
        QVariantMap otherAccount = cursor;
        otherAccount.insert("account", "u2");
        // A different account makes a separate row. Afterwards the rows are (u1, "2") and (u2,
        // "1"), so ordering by account yields "2,1".
        awaitTask(helper.insert("sync_cursors", otherAccount));
        RawDb raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version);
        QCOMPARE(raw.scalar("SELECT group_concat(cursor) FROM (SELECT cursor FROM sync_cursors ORDER BY account)")
                     .toString(),
                 QString("2,1"));
    }

    // A file of version 9 gains the table that says whose view each local
    // copy holds: one row per collection.
    void version9FileGainsTheCopyTable()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            DbHelper helper(dir.path());
            awaitTask(helper.database());
        }
        {
            RawDb raw(path);
            // Same approach as the cursor test: drop the table and lower the version to 9, so the
            // upgrade must create sync_copies.
            raw.exec("DROP TABLE sync_copies");
            raw.exec("PRAGMA user_version = 9");
        }
        DbHelper helper(dir.path());
        awaitTask(helper.database());
        const QVariantMap copy{{"collection", "users"}, {"server", "http://a"}, {"account", "u1"}};
        awaitTask(helper.insert("sync_copies", copy));
        QVariantMap other = copy;
        other.insert("account", "u2");
        // other differs only in account but has the same collection. One row per collection means
        // it replaces the first, leaving just u2.
        awaitTask(helper.insert("sync_copies", other));
        RawDb raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version);
        QCOMPARE(raw.scalar("SELECT group_concat(account) FROM sync_copies").toString(), QString("u2"));
    }

    // A file of version 10 gains the conflict mark of waiting records; rows
    // it holds are not in conflict.
    void version10FileGainsTheConflictMark()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            DbHelper helper(dir.path());
            awaitTask(helper.database());
        }
        {
            RawDb raw(path);
            // Removing the column and adding a refused waiting row w1 recreates a version 10 file
            // that already holds data.
            raw.exec("ALTER TABLE fit_data_lapangan DROP COLUMN sync_conflict");
            raw.exec("INSERT INTO fit_data_lapangan (id_lap, kode_sampel_lapangan, is_synced, sync_error) "
                     "VALUES ('w1', 'K-1', 0, 'refused')");
            raw.exec("PRAGMA user_version = 10");
        }
        DbHelper helper(dir.path());
        awaitTask(helper.database());
        // w2 is written after the upgrade with the mark set, to show the new column takes values.
        awaitTask(helper.insert("fit_data_lapangan", {{"id_lap", "w2"}, {"is_synced", 0}, {"sync_conflict", 1}}));
        RawDb raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version);
        // If any sync_conflict were NULL, the || concatenation for that row would be NULL and
        // group_concat would skip it. The expected "w1:0:refused,w2:1:" therefore proves the
        // upgrade gave w1 a 0, kept its sync_error, and that COALESCE turned w2's missing error
        // into an empty string.
        QCOMPARE(raw.scalar("SELECT group_concat(id_lap || ':' || sync_conflict || ':' || COALESCE(sync_error, '')) "
                            "FROM (SELECT * FROM fit_data_lapangan ORDER BY id_lap)")
                     .toString(),
                 QString("w1:0:refused,w2:1:"));
    }

    // A file already at the current version, holding only an unrelated table, gets no new tables
    // and no seeding. The version number alone decides what schema work runs.
    void currentVersionFileRunsNoSchemaWork()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            RawDb raw(path);
            raw.exec("CREATE TABLE only_this (id TEXT)");
            raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(DbHelper::Version));
        }
        LogCapture log;
        DbHelper helper(dir.path());
        awaitTask(helper.database());
        // The "DbHelper: Seeding" prefix matches the "Seeding completed..." line that a seeding
        // run logs.
        QVERIFY(log.startingWith("DbHelper: Seeding").isEmpty());
        RawDb raw(path);
        // The exact list shows that no schema table was created.
        QCOMPARE(raw.tables(), QStringList{"only_this"});
    }

    // A file from a newer version is opened and read as it is: no downgrade, no added columns, no
    // version change.
    void newerVersionFileOpensUnchanged()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            RawDb raw(path);
            raw.exec("CREATE TABLE fit_data_lapangan (id_lap TEXT PRIMARY KEY, future_column TEXT)");
            raw.exec("INSERT INTO fit_data_lapangan VALUES ('L1', 'x')");
            raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(DbHelper::Version + 1));
        }
        // Hashed before any DbHelper touches the file, to be compared after the helper is gone.
        const QByteArray before = fileHash(path);
        {
            DbHelper helper(dir.path());
            awaitTask(helper.database());
            const auto rows = awaitTask(helper.query("fit_data_lapangan"));
            QCOMPARE(rows.size(), 1);
            QCOMPARE(rows.first().value("future_column").toString(), QString("x"));
        }
        // Opening and querying must not write to the file at all.
        QCOMPARE(fileHash(path), before);
        RawDb raw(path);
        QCOMPARE(raw.scalar("PRAGMA user_version").toInt(), DbHelper::Version + 1);
    }

    // A plain text file at the database path must fail to open with an error naming the path, and
    // must be left on disk unchanged.
    void fileThatIsNotADatabaseFailsAndIsKept()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("vandra_offline.db");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Only text is written, so the file does not start like an SQLite file. SQLite reports
            // that as "file is not a database".
            for (int i = 0; i < 200; ++i)
                f.write("These are the notes of a field officer, not a database.\n");
        }
        const QByteArray before = fileHash(path);
        DbHelper helper(dir.path());
        for (int attempt = 0; attempt < 2; ++attempt) { // a later request tries again and fails the same way
            try {
                awaitTask(helper.database());
                QFAIL("opening a file that is not a database succeeded");
            } catch (const AppException &e) {
                QVERIFY2(e.message().contains("not a database"), qPrintable(e.message()));
                // The message must contain the file path, so the user can find the file in
                // question.
                QVERIFY2(e.message().contains(path), qPrintable(e.message()));
            }
            // Operations awaiting the database fail with it.
            QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(helper.query("fit_data_lapangan")));
        }
        // After both failed attempts the helper is still not open, so no half-open state remains.
        QVERIFY(!helper.isOpen());
        // The hash is unchanged, so the file was neither overwritten nor replaced by a new seeded
        // database.
        QCOMPARE(fileHash(path), before);
        // No temporary seed file is left behind by a failed open.
        QVERIFY(!QFile::exists(dir.filePath("seed_temp.db")));
    }

    void operations()
    {
        QTemporaryDir dir;
        // An empty existing file gets the schema but no seed, which keeps this fast.
        QFile(dir.filePath("vandra_offline.db")).open(QIODevice::WriteOnly);
        // No await on the open here: the first operation below waits for the database itself.
        DbHelper helper(dir.path());

        // insert replaces a row with the same key and returns the row id.
        const qint64 first =
            awaitTask(helper.insert("fit_opt_target", {{"id", "a"}, {"name", "Alpha"}, {"golongan", "Virus"}}));
        // insert returns the SQLite rowid of the written row, which is positive.
        QVERIFY(first > 0);
        awaitTask(helper.insert("fit_opt_target", {{"id", "b"}, {"name", "Beta"}}));
        // A row with the same id is deleted and written again, so columns not given, here
        // golongan, become NULL instead of keeping their old value.
        awaitTask(helper.insert("fit_opt_target", {{"id", "a"}, {"name", "Alpha 2"}}));
        // The fields are, in order: where, whereArgs, orderBy and limit. An empty where means all
        // rows, and -1 means no limit.
        auto rows = awaitTask(helper.query("fit_opt_target", DbQueryOptions{"", {}, "id", -1}));
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].value("name").toString(), QString("Alpha 2"));
        QVERIFY(rows[0].value("golongan").isNull()); // replaced whole
        // All seven columns of fit_opt_target are keys, including the ones holding NULL.
        QCOMPARE(rows[0].keys().size(), 7);

        // query: where with arguments, order and limit.
        rows = awaitTask(helper.query(
            "fit_opt_target", {.where = "name LIKE ?", .whereArgs = {"%a%"}, .orderBy = "id DESC", .limit = 1}));
        // SQLite's LIKE ignores ASCII case, so "%a%" matches both "Alpha 2" and "Beta". With id
        // DESC, b comes first, and limit 1 leaves only b.
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0].value("id").toString(), QString("b"));
        // A value with quotes stays a value.
        rows = awaitTask(helper.query("fit_opt_target", DbQueryOptions{"id = ?", {"a' OR '1'='1"}, "", -1}));
        // The argument is bound as a single text value, so the quotes never become SQL. No id
        // equals that text, which gives zero rows.
        QCOMPARE(rows.size(), 0);

        // update returns the number of changed rows.
        QCOMPARE(awaitTask(helper.update("fit_opt_target", {{"golongan", "Serangga"}}, "id IN (?, ?)", {"a", "b"})), 2);
        // A WHERE clause that matches nothing returns 0; it is not an error.
        QCOMPARE(awaitTask(helper.update("fit_opt_target", {{"golongan", "x"}}, "id = ?", {"none"})), 0);

        // upsertByServerId: inserts when no row has the server id ...
        awaitTask(
            helper.upsertByServerId("fit_data_opt_target", {{"id", "s1"}, {"server_id", "s1"}, {"is_synced", 1}}));
        // A second local row that shares server_id s1 under a different id.
        awaitTask(helper.insert("fit_data_opt_target", {{"id", "local2"}, {"server_id", "s1"}, {"is_synced", 0}}));
        // ... and updates every row that shares it.
        awaitTask(helper.upsertByServerId("fit_data_opt_target",
                                          {{"server_id", "s1"}, {"id_opt_target", "t9"}, {"is_synced", 1}}));
        // Both rows now carry t9 and is_synced 1. The update touched every row with the server id
        // and kept their own ids.
        rows = awaitTask(helper.query("fit_data_opt_target", DbQueryOptions{"", {}, "id", -1}));
        QCOMPARE(rows.size(), 2);
        for (const auto &row : rows) {
            QCOMPARE(row.value("id_opt_target").toString(), QString("t9"));
            QCOMPARE(row.value("is_synced").toInt(), 1);
        }
        // The insert branch is a plain insert: a taken key fails.
        QVERIFY_THROWS_EXCEPTION(AppException, awaitTask(helper.upsertByServerId(
                                                   "fit_data_opt_target", {{"id", "s1"}, {"server_id", "other"}})));
        // server_id must be text.
        QVERIFY_THROWS_EXCEPTION(AppException,
                                 awaitTask(helper.upsertByServerId("fit_data_opt_target", {{"id", "x"}})));

        // SQLite's own errors reach the caller.
        try {
            // The message includes SQLite's own text ("no such table"), not just a generic
            // failure.
            awaitTask(helper.insert("no_such_table", {{"id", "x"}}));
            QFAIL("insert into a missing table succeeded");
        } catch (const AppException &e) {
            QVERIFY2(e.message().contains("no such table"), qPrintable(e.message()));
        }
        try {
            // mst_provinsi declares name NOT NULL. Omitting it makes SQLite's constraint error
            // reach the caller.
            awaitTask(helper.insert("mst_provinsi", {{"id", "11"}}));
            QFAIL("a NOT NULL column was accepted empty");
        } catch (const AppException &e) {
            QVERIFY2(e.message().contains("NOT NULL"), qPrintable(e.message()));
        }
    }
};

// Builds a main around a QCoreApplication, since no widgets are needed. The .moc include follows
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestDbHelper)
#include "test_db_helper.moc"
