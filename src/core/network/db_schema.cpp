#include "core/network/db_schema.h"

#include "core/network/db_helper.h"

namespace db_schema
{

namespace
{

QList<Column> masterShape()
{
    return {{"id", "TEXT", "PRIMARY KEY"}, {"name", "TEXT", ""},    {"deskripsi", "TEXT", ""}, {"golongan", "TEXT", ""},
            {"last_sync", "TEXT", ""},     {"created", "TEXT", ""}, {"updated", "TEXT", ""}};
}

} // namespace

// Every table of the current schema, in creation order. `mst_tahun` holds the
// years of the seed database; without it the seed's year list would be lost.
const QList<Table> &tables()
{
    static const QList<Table> tables = {
        {"users",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"name", "TEXT", ""},
          {"email", "TEXT", ""},
          {"id_regional", "TEXT", ""},
          {"avatar", "TEXT", ""},
          {"last_sync", "TEXT", ""}},
         nullptr},
        {"fit_data_lapangan",
         {{"id_lap", "TEXT", "PRIMARY KEY"},
          {"server_id", "TEXT", ""},
          {"kode_sampel_lapangan", "TEXT", ""},
          {"latitude", "REAL", ""},
          {"longitude", "REAL", ""},
          {"id_user", "TEXT", ""},
          {"id_upt", "TEXT", ""},
          {"id_regional", "TEXT", ""},
          {"id_provinsi", "TEXT", ""},
          {"nama_provinsi", "TEXT", ""},
          {"id_kabupaten", "TEXT", ""},
          {"nama_kabupaten", "TEXT", ""},
          {"id_kecamatan", "TEXT", ""},
          {"nama_kecamatan", "TEXT", ""},
          {"id_kelurahan", "TEXT", ""},
          {"nama_kelurahan", "TEXT", ""},
          {"id_ekosistem", "TEXT", ""},
          {"nama_ekosistem", "TEXT", ""},
          {"id_tanaman", "TEXT", ""},
          {"nama_tanaman", "TEXT", ""},
          {"id_bagian_sampel", "TEXT", ""},
          {"nama_bagian_sampel", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""},
          {"is_synced", "INTEGER", "DEFAULT 0"},
          {"suhu", "REAL", ""},
          {"kelembaban", "REAL", ""},
          // Why the server refused the upload of a row captured offline.
          {"sync_error", "TEXT", ""},
          // 1: the server holds this waiting row's record under its id and
          // somebody worked on it there since this device first sent it; the
          // upload leaves the row until the officer keeps the server's version
          // or sends the row as a new record.
          {"sync_conflict", "INTEGER", "DEFAULT 0"}},
         nullptr},
        {"fit_foto",
         {{"id_fot", "TEXT", "PRIMARY KEY"},
          {"server_id", "TEXT", ""},
          {"id_lap", "TEXT", ""},
          {"file_path", "TEXT", ""},
          {"latitude", "REAL", ""},
          {"longitude", "REAL", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""},
          {"is_synced", "INTEGER", "DEFAULT 0"}},
         "FOREIGN KEY (id_lap) REFERENCES fit_data_lapangan (id_lap) ON DELETE CASCADE"},
        {"fit_data_opt_target",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"server_id", "TEXT", ""},
          {"id_data_lapangan", "TEXT", ""},
          {"id_opt_target", "TEXT", ""},
          {"is_synced", "INTEGER", "DEFAULT 0"}},
         nullptr},
        {"fit_bagian_sampel", masterShape(), nullptr},
        {"fit_ekosistem", masterShape(), nullptr},
        {"fit_golongan_komoditas", masterShape(), nullptr},
        {"fit_opt_target", masterShape(), nullptr},
        {"fit_regional", masterShape(), nullptr},
        {"fit_tanaman",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"nama_umum", "TEXT", ""},
          {"nama_ilmiah", "TEXT", ""},
          {"status_asal", "TEXT", ""},
          {"tahun", "TEXT", ""},
          {"deskripsi", "TEXT", ""},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         nullptr},
        {"mst_provinsi",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"name", "TEXT", "NOT NULL"},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         nullptr},
        {"mst_kabupaten",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"id_provinsi", "TEXT", "NOT NULL"},
          {"name", "TEXT", "NOT NULL"},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         "FOREIGN KEY (id_provinsi) REFERENCES mst_provinsi (id)"},
        {"mst_kecamatan",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"id_kabupaten", "TEXT", "NOT NULL"},
          {"name", "TEXT", "NOT NULL"},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         "FOREIGN KEY (id_kabupaten) REFERENCES mst_kabupaten (id)"},
        {"mst_kelurahan",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"id_kecamatan", "TEXT", "NOT NULL"},
          {"name", "TEXT", "NOT NULL"},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         "FOREIGN KEY (id_kecamatan) REFERENCES mst_kecamatan (id)"},
        {"fit_upt",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"id_regional", "TEXT", "NOT NULL"},
          {"name", "TEXT", "NOT NULL"},
          {"deskripsi", "TEXT", ""},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         "FOREIGN KEY (id_regional) REFERENCES fit_regional (id)"},
        {"notifications",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"user_id", "TEXT", "NOT NULL"},
          {"title", "TEXT", "NOT NULL"},
          {"body", "TEXT", "NOT NULL"},
          {"type", "TEXT", "NOT NULL"},
          {"data", "TEXT", ""},
          {"is_read", "INTEGER", "DEFAULT 0"},
          {"created_at", "INTEGER", "NOT NULL"},
          {"updated_at", "INTEGER", ""}},
         nullptr},
        {"mst_tahun",
         {{"id", "TEXT", "PRIMARY KEY"},
          {"name", "TEXT", ""},
          {"last_sync", "TEXT", ""},
          {"created", "TEXT", ""},
          {"updated", "TEXT", ""}},
         nullptr},
        // Where the synchronisation of each mirrored collection stands on a
        // server, for one account: the server's change-feed cursor (opaque
        // text), and when it was kept (local time).
        {"sync_cursors",
         {{"server", "TEXT", "NOT NULL"},
          {"account", "TEXT", "NOT NULL"},
          {"collection", "TEXT", "NOT NULL"},
          {"cursor", "TEXT", "NOT NULL"},
          {"updated", "TEXT", ""}},
         "PRIMARY KEY (server, account, collection)"},
        // Whose view of the server the local copy of each mirrored
        // collection holds: the server and the account of the last
        // synchronisation that changed it. Another account's cursor does not
        // describe that copy.
        {"sync_copies",
         {{"collection", "TEXT", "PRIMARY KEY"},
          {"server", "TEXT", "NOT NULL"},
          {"account", "TEXT", "NOT NULL"},
          {"updated", "TEXT", ""}},
         nullptr},
    };
    return tables;
}

// Beyond the first seven: the server-id look-up of every pulled record
// (without these each look-up scans the whole mirrored table), and the
// newest-row look-up that starts the pull of a region table (without these it
// scans all 83,762 villages).
const QList<Index> &indexes()
{
    static const QList<Index> list = {
        {"idx_kab_prov", "mst_kabupaten", "id_provinsi"}, {"idx_kec_kab", "mst_kecamatan", "id_kabupaten"},
        {"idx_kel_kec", "mst_kelurahan", "id_kecamatan"}, {"idx_upt_reg", "fit_upt", "id_regional"},
        {"idx_lap_user", "fit_data_lapangan", "id_user"}, {"idx_lap_synced", "fit_data_lapangan", "is_synced"},
        {"idx_foto_lap", "fit_foto", "id_lap"},           {"idx_lap_server", "fit_data_lapangan", "server_id"},
        {"idx_foto_server", "fit_foto", "server_id"},     {"idx_opt_link_server", "fit_data_opt_target", "server_id"},
        {"idx_prov_updated", "mst_provinsi", "updated"},  {"idx_kab_updated", "mst_kabupaten", "updated"},
        {"idx_kec_updated", "mst_kecamatan", "updated"},  {"idx_kel_updated", "mst_kelurahan", "updated"},
    };
    return list;
}

const Table *findTable(const QString &name)
{
    for (const Table &t : tables())
        if (QLatin1String(t.name) == name)
            return &t;
    return nullptr;
}

QString createTableSql(const Table &t, bool ifNotExists)
{
    QStringList parts;
    for (const Column &c : t.columns) {
        QString part = QStringLiteral("%1 %2").arg(QLatin1String(c.name), QLatin1String(c.type));
        if (*c.constraint)
            part += u' ' + QLatin1String(c.constraint);
        parts << part;
    }
    if (t.foreignKey)
        parts << QLatin1String(t.foreignKey);
    return QStringLiteral("CREATE TABLE %1%2 (%3)")
        .arg(ifNotExists ? QStringLiteral("IF NOT EXISTS ") : QString(), QLatin1String(t.name), parts.join(u", "));
}

QString createIndexSql(const Index &i)
{
    return QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
        .arg(QLatin1String(i.name), QLatin1String(i.table), QLatin1String(i.column));
}

} // namespace db_schema

using namespace db_schema;

QStringList DbHelper::schemaTables()
{
    QStringList names;
    for (const Table &t : tables())
        names << QLatin1String(t.name);
    return names;
}

QStringList DbHelper::schemaIndexes()
{
    QStringList names;
    for (const Index &i : indexes())
        names << QLatin1String(i.name);
    return names;
}

void DbHelper::migrate(int oldVersion)
{
    if (oldVersion == 0)
        createFreshSchema();
    else
        upgrade(oldVersion);
}

void DbHelper::createFreshSchema()
{
    for (const Table &t : tables())
        exec(createTableSql(t, false));
    for (const Index &i : indexes())
        exec(createIndexSql(i));
}

void DbHelper::upgrade(int oldVersion)
{
    if (oldVersion < 2) {
        // The sampling table was called `lapangan` before version 3.
        for (const char *column : {"nama_ekosistem", "nama_tanaman", "nama_bagian_sampel"})
            addColumnIfMissing(QStringLiteral("lapangan"), QLatin1String(column), QStringLiteral("TEXT"));
        exec(createTableSql(*findTable(QStringLiteral("fit_data_opt_target")), true));
    }
    if (oldVersion < 3) {
        if (tableExists(QStringLiteral("lapangan")))
            exec(QStringLiteral("ALTER TABLE lapangan RENAME TO fit_data_lapangan"));
        if (tableExists(QStringLiteral("foto")))
            exec(QStringLiteral("ALTER TABLE foto RENAME TO fit_foto"));
    }
    if (oldVersion < 4) {
        addColumnIfMissing(QStringLiteral("fit_data_lapangan"), QStringLiteral("suhu"), QStringLiteral("REAL"));
        addColumnIfMissing(QStringLiteral("fit_data_lapangan"), QStringLiteral("kelembaban"), QStringLiteral("REAL"));
    }
    if (oldVersion < 5)
        addColumnIfMissing(QStringLiteral("fit_opt_target"), QStringLiteral("golongan"), QStringLiteral("TEXT"));
    if (oldVersion < 6) {
        for (const char *name :
             {"mst_provinsi", "mst_kabupaten", "mst_kecamatan", "mst_kelurahan", "fit_upt", "notifications"})
            exec(createTableSql(*findTable(QLatin1String(name)), true));
    }
    if (oldVersion < 7) {
        // Older files may lack tables that later versions write (the plant
        // table of the master pull, the year list of the seed) or columns of
        // them: create what is missing and keep every existing row.
        for (const Table &t : tables()) {
            const QString name = QLatin1String(t.name);
            if (!tableExists(name)) {
                exec(createTableSql(t, false));
                continue;
            }
            for (const Column &c : t.columns) {
                QString type = QLatin1String(c.type);
                if (QLatin1String(c.constraint).startsWith(QLatin1String("DEFAULT")))
                    type += u' ' + QLatin1String(c.constraint);
                addColumnIfMissing(name, QLatin1String(c.name), type);
            }
        }
        for (const Index &i : indexes())
            exec(createIndexSql(i));
    }
    if (oldVersion < 8) {
        // Records captured offline keep the server's reason for refusing them.
        addColumnIfMissing(QStringLiteral("fit_data_lapangan"), QStringLiteral("sync_error"), QStringLiteral("TEXT"));
    }
    if (oldVersion < 9) {
        // The synchronisation follows the server's change feed from a cursor.
        exec(createTableSql(*findTable(QStringLiteral("sync_cursors")), true));
    }
    if (oldVersion < 10) {
        // The local copy follows the account signed in.
        exec(createTableSql(*findTable(QStringLiteral("sync_copies")), true));
    }
    if (oldVersion < 11) {
        // A waiting record can be in conflict with the server's record.
        addColumnIfMissing(QStringLiteral("fit_data_lapangan"), QStringLiteral("sync_conflict"),
                           QStringLiteral("INTEGER DEFAULT 0"));
    }
}
