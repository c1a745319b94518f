/*
 * Keeps one named SQLite connection to the offline database and hands it out through database(),
 * which opens it only once: callers that arrive while it is opening wait for openFinished and
 * share its result or its error. Opening tightens the file permissions, creates the file, reads
 * user_version, migrates inside one transaction, switches to a write-ahead log, and seeds a new
 * file from a bundled resource. insert, query, update and upsertByServerId build their SQL once
 * and keep the prepared statements in m_statements, keyed by statementKey. closeConnection drops
 * those statements before it removes the connection. transaction() runs caller code inside one
 * transaction and can force a full sync for that commit.
 */
#include "core/network/db_helper.h"

#include "core/network/db_schema.h"

#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "core/utils/private_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>

#include <QCoroSignal>
#include <QCoroTimer>

#include <chrono>

using namespace std::chrono_literals;

// The seed database is a resource of the static core library; registering it
// here keeps the linker from dropping it.
static void registerSeedResource()
{
    // A function-local static is initialised once per process, so the resource is registered only
    // on the first seeding, however many helpers seed.
    static const bool registered = [] {
        Q_INIT_RESOURCE(master_seed);
        return true;
    }();
    Q_UNUSED(registered);
}

namespace
{

// An identifier in double quotes. Table and column names come from this
// program, never from user input; quoting keeps odd names from breaking SQL.
QString ident(const QString &name)
{
    // Embedded quotes are doubled, so a"b becomes "a""b".
    QString quoted = name;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// columns names the target columns in main; sources gives the matching expressions read from the
// seed, in the same order and count. For example, last_sync takes the seed's updated, and
// deskripsi takes an empty text.
struct SeedCopy {
    const char *table;
    const char *columns;
    const char *sources;
};

const QList<SeedCopy> &seedCopies()
{
    // If the columns and sources of an entry differ in count, that table's insert fails; the
    // failure is logged and the table is skipped at the catch below.
    static const QList<SeedCopy> list = {
        {"mst_provinsi", "id, name, created, updated, last_sync", "id, name, created, updated, updated"},
        {"mst_kabupaten", "id, id_provinsi, name, created, updated, last_sync",
         "id, id_provinsi, name, created, updated, updated"},
        {"mst_kecamatan", "id, id_kabupaten, name, created, updated, last_sync",
         "id, id_kabupaten, name, created, updated, updated"},
        {"mst_kelurahan", "id, id_kecamatan, name, created, updated, last_sync",
         "id, id_kecamatan, name, created, updated, updated"},
        {"fit_regional", "id, name, created, updated, last_sync, deskripsi", "id, name, created, updated, updated, ''"},
        {"fit_upt", "id, id_regional, name, created, updated, last_sync, deskripsi",
         "id, id_regional, name, created, updated, updated, ''"},
        {"mst_tahun", "id, name, created, updated, last_sync", "id, name, created, updated, updated"},
    };
    return list;
}

// Rows copied per seed statement, and bytes per piece of the seed file copy:
// the event loop runs between them, so the copy of a large table (the
// villages) never holds it for long.
constexpr qint64 SeedChunkRows = 2000;
// 1 << 20 bytes, which is 1 MiB per read.
constexpr qint64 SeedCopyBytes = 1 << 20;

QString sqlErrorText(const QSqlError &error)
{
    // The driver's own message is preferred; the generic text is used only when the driver gave
    // none.
    const QString db = error.databaseText();
    return db.isEmpty() ? error.text() : db;
}

// An empty g_defaultDirectory means the platform location is used. The counter gives each helper
// its own connection name (torvela_offline_1, _2, and so on). Qt registers connections by name, so
// two helpers sharing a name would replace each other's connection.
QString g_defaultDirectory;
int g_connectionCounter = 0;

} // namespace

DbHelper &DbHelper::instance()
{
    // The directory is read once, on the first call, so setDefaultDirectory must run before that
    // call to affect the shared helper. The helper is never deleted, so its destructor does not
    // run.
    static DbHelper *helper = new DbHelper(defaultDirectory());
    return *helper;
}

DbHelper::DbHelper(const QString &directory, QObject *parent)
    : QObject(parent), m_directory(directory),
      m_connectionName(QStringLiteral("torvela_offline_%1").arg(++g_connectionCounter))
{
}

DbHelper::~DbHelper()
{
    closeConnection();
}

QString DbHelper::defaultDirectory()
{
    if (!g_defaultDirectory.isEmpty())
        return g_defaultDirectory;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("databases"));
}

void DbHelper::setDefaultDirectory(const QString &directory)
{
    g_defaultDirectory = directory;
}

QString DbHelper::path() const
{
    return QDir(m_directory).filePath(QLatin1String(FileName));
}

QCoro::Task<QSqlDatabase> DbHelper::database()
{
    if (m_state == State::Open)
        co_return m_db;
    if (m_state == State::Opening) {
        // Only one open runs at a time. A waiter whose open failed gets the stored message and
        // does not start another attempt.
        co_await qCoro(this, &DbHelper::openFinished);
        if (m_state != State::Open)
            throw AppException(m_lastOpenError);
        co_return m_db;
    }

    // The state is set before the first suspension, so a caller that arrives during open() (for
    // example while seeding) takes the waiting branch.
    m_state = State::Opening;
    m_lastOpenError.clear();
    try {
        co_await open();
    } catch (const AppException &e) {
        // After a failure the connection is removed and the state goes back to Closed, so the next
        // call to database() tries again from the start.
        closeConnection();
        m_state = State::Closed;
        m_lastOpenError = e.message();
        emit openFinished();
        throw;
    }
    m_state = State::Open;
    emit openFinished();
    co_return m_db;
}

QCoro::Task<void> DbHelper::open()
{
    const QString filePath = path();
    // Whether the file existed is taken before anything creates it; this later decides whether the
    // file is seeded.
    const bool exists = QFileInfo::exists(filePath);
    TLOG << "DbHelper: Database exists: " << (exists ? "true" : "false");

    // The local copy holds the server's data and the accounts in view: its
    // folder and files are the user's alone, whatever the umask, and a copy
    // left readable by an older version is tightened before it is opened.
    if (!PrivateFiles::makeFolder(m_directory))
        throw AppException(QStringLiteral("Cannot create the database folder %1").arg(m_directory));
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        PrivateFiles::restrict(filePath + QLatin1String(suffix));
    PrivateFiles::restrict(QDir(m_directory).filePath(QLatin1String(SeedTempFileName)));
    if (!exists) {
        // Created 0600 here rather than by SQLite, which would follow the
        // umask; SQLite gives its side files (-wal, -shm, -journal) the mode
        // of the database file. An empty file is an empty database.
        QFile created(filePath);
        // NewOnly refuses a file that already exists. A file that appeared after the existence
        // check therefore counts as success, thanks to the second check.
        if (!PrivateFiles::openForWriting(created, QIODevice::WriteOnly | QIODevice::NewOnly) &&
            !QFileInfo::exists(filePath))
            throw AppException(
                QStringLiteral("Cannot create the offline database %1: %2").arg(filePath, created.errorString()));
    }

    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(filePath);
    // A lock another process holds for a moment is waited for, not failed on.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_busyTimeoutMs));
    if (!m_db.open())
        throw AppException(
            QStringLiteral("Cannot open the offline database %1: %2").arg(filePath, sqlErrorText(m_db.lastError())));

    // Reading the version is the first real access to the file: a file that
    // is not an SQLite database fails here, before anything is written.
    int version = 0;
    {
        // The query sits in its own scope, so it is gone before the transaction begins.
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
            throw AppException(
                QStringLiteral("Cannot open the offline database %1: %2").arg(filePath, sqlErrorText(q.lastError())));
        version = q.value(0).toInt();
    }

    // A new file reads version 0 and runs every step. Writing user_version in the same transaction
    // means that a failed migration leaves the old number, so the next open repeats it.
    if (version < Version) {
        if (!m_db.transaction())
            throw AppException(QStringLiteral("Cannot open the offline database %1: %2")
                                   .arg(filePath, sqlErrorText(m_db.lastError())));
        try {
            migrate(version);
            exec(QStringLiteral("PRAGMA user_version = %1").arg(Version));
        } catch (const AppException &e) {
            m_db.rollback();
            throw AppException(QStringLiteral("Cannot prepare the offline database %1: %2").arg(filePath, e.message()));
        }
        if (!m_db.commit()) {
            const QString error = sqlErrorText(m_db.lastError());
            // After a failed commit, the rollback ends the transaction so that the connection is
            // not left inside one.
            m_db.rollback();
            throw AppException(QStringLiteral("Cannot prepare the offline database %1: %2").arg(filePath, error));
        }
    }
    // A file of a newer version is used as it is. Ours write ahead into a
    // log: a commit then appends to the log without waiting for the disk, and
    // only the occasional checkpoint syncs the file (a sync on a busy disk can
    // hold the event loop for hundreds of milliseconds). A crash of the machine
    // may lose the last commits but never damages the file.
    if (version <= Version) {
        // Switching the journal mode returns the mode now in force. Only when that is wal is
        // synchronous lowered; otherwise the default stays.
        QSqlQuery mode(m_db);
        if (mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && mode.next() &&
            mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
            mode.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }

    m_newDatabase = !exists;
    if (m_newDatabase) {
        TLOG << "DbHelper: New database detected. Starting seeding process...";
        // Seeding runs while the state is still Opening, so every other caller waits until the
        // seeded tables are in place.
        co_await seedDataFromAssets();
    }
}

QCoro::Task<void> DbHelper::seedDataFromAssets()
{
    // SQLite cannot open a Qt resource path, so the seed is copied to a real file that ATTACH can
    // use.
    const QString tempPath = QDir(m_directory).filePath(QLatin1String(SeedTempFileName));
    bool attached = false;
    // Seeding failures are logged and swallowed: the database still opens, with the master tables
    // empty or only partly filled.
    try {
        TLOG << "DbHelper: Loading seed asset...";
        registerSeedResource();
        QFile asset(QString::fromLatin1(SeedResource));
        if (!asset.open(QIODevice::ReadOnly))
            throw AppException(
                QStringLiteral("Cannot load %1: %2").arg(QLatin1String(SeedResource), asset.errorString()));
        {
            QFile temp(tempPath);
            if (!PrivateFiles::openForWriting(temp, QIODevice::WriteOnly | QIODevice::Truncate))
                throw AppException(QStringLiteral("Cannot write %1: %2").arg(tempPath, temp.errorString()));
            // Copied in pieces, with the event loop running in between.
            while (!asset.atEnd()) {
                const QByteArray piece = asset.read(SeedCopyBytes);
                // An empty read ends the loop with an error; without it, a read failure before
                // atEnd would loop forever.
                if (piece.isEmpty() || temp.write(piece) != piece.size())
                    throw AppException(QStringLiteral("Cannot write %1: %2").arg(tempPath, temp.errorString()));
                // A zero sleep suspends the coroutine, so pending events run before the next piece
                // is copied.
                co_await QCoro::sleepFor(0ms);
            }
            if (!temp.flush())
                throw AppException(QStringLiteral("Cannot write %1: %2").arg(tempPath, temp.errorString()));
            temp.close();
        }
        asset.close();
        TLOG << "DbHelper: Seed asset copied to " << tempPath;

        exec(QStringLiteral("ATTACH DATABASE ? AS seed"), {tempPath});
        attached = true;
        TLOG << "DbHelper: Seed database attached.";

        // One transaction for the whole copy: nothing else reaches the
        // database while it is being opened, and one commit costs one sync
        // of the file instead of one per chunk.
        const bool inTransaction = m_db.transaction();
        for (const SeedCopy &copy : seedCopies()) {
            const QString table = QLatin1String(copy.table);
            TLOG << "DbHelper: Seeding table " << table << "...";
            try {
                QSqlQuery range(m_db);
                // The rows are copied in rowid ranges. With rows 1 to 4500 there are three
                // statements: 1–2000, 2001–4000 and 4001–6000. Gaps in rowid only make a chunk
                // smaller.
                if (!range.exec(QStringLiteral("SELECT min(rowid), max(rowid) FROM seed.%1").arg(ident(table))) ||
                    !range.next())
                    throw AppException(sqlErrorText(range.lastError()));
                // min(rowid) is NULL for an empty seed table, so the loop runs zero times.
                const bool empty = range.value(0).isNull();
                const qint64 first = range.value(0).toLongLong();
                const qint64 last = range.value(1).toLongLong();
                range.finish();
                // With OR REPLACE, a row already present under the same key is replaced, not
                // reported as a conflict.
                const QString sql = QStringLiteral("INSERT OR REPLACE INTO main.%1 (%2) SELECT %3 FROM seed.%1 "
                                                   "WHERE rowid BETWEEN ? AND ?")
                                        .arg(ident(table), QLatin1String(copy.columns), QLatin1String(copy.sources));
                for (qint64 from = first; !empty && from <= last; from += SeedChunkRows) {
                    exec(sql, {from, from + SeedChunkRows - 1});
                    co_await QCoro::sleepFor(0ms);
                }
            } catch (const AppException &e) {
                // The failed table is skipped and the rest go on. Chunks of that table already
                // inserted stay in the transaction.
                TLOG << "DbHelper: Warning seeding " << table << ": " << e.message();
            }
        }
        if (inTransaction && !m_db.commit()) {
            const QString error = sqlErrorText(m_db.lastError());
            m_db.rollback();
            throw AppException(error);
        }

        exec(QStringLiteral("DETACH DATABASE seed"));
        attached = false;
        QFile::remove(tempPath);
        TLOG << "DbHelper: Seeding completed and temp file deleted.";
    } catch (const AppException &e) {
        TLOG << "DbHelper: ERROR during seeding: " << e.message();
        if (attached)
            QSqlQuery(QStringLiteral("DETACH DATABASE seed"), m_db);
        QFile::remove(tempPath);
    }
}

void DbHelper::closeConnection()
{
    // The cached statements belong to this connection, so they are deleted before it is closed and
    // removed.
    qDeleteAll(m_statements);
    m_statements.clear();
    m_columnNames.clear();
    if (m_db.isValid()) {
        m_db.close();
        m_db = QSqlDatabase();
    }
    if (QSqlDatabase::contains(m_connectionName))
        QSqlDatabase::removeDatabase(m_connectionName);
}

void DbHelper::exec(const QString &sql, const QVariantList &args)
{
    QSqlQuery q(m_db);
    // Each call prepares a fresh statement; nothing is cached.
    if (!q.prepare(sql))
        throw AppException(sqlErrorText(q.lastError()));
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    if (!q.exec())
        throw AppException(sqlErrorText(q.lastError()));
}

bool DbHelper::tableExists(const QString &table)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ?"));
    q.addBindValue(table);
    if (!q.exec())
        throw AppException(sqlErrorText(q.lastError()));
    return q.next();
}

QStringList DbHelper::columnsOf(const QString &table)
{
    QStringList columns;
    QSqlQuery q(m_db);
    // Column 1 of table_info is the column name.
    if (!q.exec(QStringLiteral("PRAGMA table_info(%1)").arg(ident(table))))
        throw AppException(sqlErrorText(q.lastError()));
    while (q.next())
        columns << q.value(1).toString();
    return columns;
}

void DbHelper::addColumnIfMissing(const QString &table, const QString &column, const QString &type)
{
    if (!tableExists(table))
        return; // created whole by the last upgrade step
    // The check ignores case, as SQLite does for identifiers.
    if (columnsOf(table).contains(column, Qt::CaseInsensitive))
        return;
    exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3").arg(ident(table), ident(column), type));
}

QSqlQuery &DbHelper::prepared(const QString &key, const std::function<QString()> &makeSql)
{
    auto it = m_statements.find(key);
    // makeSql is called only when the key is not in the cache, so a hit costs no SQL building.
    if (it != m_statements.end())
        return **it;
    // Once the cache holds 64 statements, all of them are dropped and rebuilt as they are needed
    // again.
    if (m_statements.size() >= 64) {
        qDeleteAll(m_statements);
        m_statements.clear();
    }
    auto *q = new QSqlQuery(m_db);
    q->setForwardOnly(true); // rows are read once, in order; nothing is cached
    if (!q->prepare(makeSql())) {
        const QString error = sqlErrorText(q->lastError());
        delete q;
        throw AppException(error);
    }
    m_statements.insert(key, q);
    return *q;
}

namespace
{

// The cache key of a statement over these columns: cheap to build, unlike
// the SQL text itself.
QString statementKey(QChar kind, const QString &table, const QVariantMap &values, const QString &tail = {})
{
    QString key;
    key.reserve(table.size() + tail.size() + values.size() * 16 + 4);
    // The layout is the kind letter, then the table, then each column preceded by 0x1f, then 0x1e
    // and the tail. For example, an insert into t of {a,b} gives "Rt", 0x1f, "a", 0x1f, "b", 0x1e.
    key += kind;
    key += table;
    for (auto it = values.keyBegin(); it != values.keyEnd(); ++it) {
        key += QChar(0x1f);
        key += *it;
    }
    key += QChar(0x1e);
    key += tail;
    return key;
}

QString columnList(const QVariantMap &values)
{
    QStringList columns;
    // QVariantMap iterates its keys in sorted order, so this column list matches the order in
    // which the callers bind the values.
    for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
        columns << ident(*it);
    return columns.join(u", ");
}

QString placeholders(qsizetype n)
{
    QStringList marks;
    for (qsizetype i = 0; i < n; ++i)
        marks << QStringLiteral("?");
    return marks.join(u", ");
}

QString assignments(const QVariantMap &values)
{
    QStringList sets;
    for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
        sets << ident(*it) + QStringLiteral(" = ?");
    return sets.join(u", ");
}

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    // Bool counts as a number, so a stored 1 equals true.
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// Whether a stored column value already is what would be written.
bool sameValue(const QVariant &stored, const QVariant &wanted)
{
    // Null and invalid values are treated alike: two of them match, and one of them against a
    // value does not.
    const bool storedNull = stored.isNull() || !stored.isValid();
    const bool wantedNull = wanted.isNull() || !wanted.isValid();
    if (storedNull || wantedNull)
        return storedNull == wantedNull;
    if (isNumber(stored) && isNumber(wanted))
        return stored.toDouble() == wanted.toDouble();
    if (stored.typeId() == QMetaType::QString && wanted.typeId() == QMetaType::QString)
        return stored.toString() == wanted.toString();
    return false; // anything else is written again
}

} // namespace

QCoro::Task<qint64> DbHelper::insert(const QString &table, const QVariantMap &values)
{
    co_await database();
    // When a row conflicts on a unique key, OR REPLACE deletes it and inserts the new one;
    // lastInsertId then gives the new row's rowid.
    QSqlQuery &q = prepared(statementKey(u'R', table, values), [&] {
        return QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
            .arg(ident(table), columnList(values), placeholders(values.size()));
    });
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw AppException(sqlErrorText(q.lastError()));
    const qint64 rowId = q.lastInsertId().toLongLong();
    // finish() releases the cached statement, so it can run again on the next call.
    q.finish();
    co_return rowId;
}

QCoro::Task<QList<QVariantMap>> DbHelper::query(const QString &table, DbQueryOptions options)
{
    co_await database();
    QString sql = QStringLiteral("SELECT * FROM %1").arg(ident(table));
    if (!options.where.isEmpty())
        sql += QStringLiteral(" WHERE ") + options.where;
    if (!options.orderBy.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + options.orderBy;
    if (options.limit >= 0)
        sql += QStringLiteral(" LIMIT %1").arg(options.limit);
    // The key is the SQL text itself, so each distinct where, order or limit gets its own entry.
    // The argument values are only bound, so they are not part of the key.
    QSqlQuery &q = prepared(u'S' + sql, [&] { return sql; });
    for (const QVariant &v : options.whereArgs)
        q.addBindValue(v);
    if (!q.exec())
        throw AppException(sqlErrorText(q.lastError()));
    QList<QVariantMap> rows;
    const QSqlRecord record = q.record();
    while (q.next()) {
        QVariantMap row;
        // The field names come from the record read once before the loop.
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), q.value(i));
        rows.append(std::move(row));
    }
    q.finish();
    co_return rows;
}

QCoro::Task<int> DbHelper::update(const QString &table, const QVariantMap &values, const QString &where,
                                  const QVariantList &whereArgs)
{
    co_await database();
    // The where text is the key's tail: the same columns with another condition need another
    // statement.
    QSqlQuery &q = prepared(statementKey(u'U', table, values, where), [&] {
        QString sql = QStringLiteral("UPDATE %1 SET %2").arg(ident(table), assignments(values));
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        return sql;
    });
    for (const QVariant &v : values)
        q.addBindValue(v);
    // The bind order is the SET values first, then the WHERE arguments, matching the order of the
    // placeholders.
    for (const QVariant &v : whereArgs)
        q.addBindValue(v);
    if (!q.exec())
        throw AppException(sqlErrorText(q.lastError()));
    const int changed = q.numRowsAffected();
    q.finish();
    co_return changed;
}

QCoro::Task<void> DbHelper::upsertByServerId(const QString &table, const QVariantMap &values)
{
    const QVariant serverId = values.value(QStringLiteral("server_id"));
    // A non-text server_id, including a missing one, is rejected before the database is touched.
    if (serverId.typeId() != QMetaType::QString)
        throw AppException(QStringLiteral("upsertByServerId into %1 needs a text server_id").arg(table));
    co_await database();

    // Rows that already hold every value are left alone: rewriting them
    // would change nothing but cost a write.
    bool found = false;
    bool allSame = true;
    {
        QSqlQuery &select = prepared(
            u'F' + table, [&] { return QStringLiteral("SELECT * FROM %1 WHERE server_id = ?").arg(ident(table)); });
        select.addBindValue(serverId);
        if (!select.exec())
            throw AppException(sqlErrorText(select.lastError()));
        // Column names are cached per table from the first select on this connection, and cleared
        // in closeConnection.
        QStringList &names = m_columnNames[table];
        if (names.isEmpty()) {
            const QSqlRecord record = select.record();
            for (int i = 0; i < record.count(); ++i)
                names << record.fieldName(i);
        }
        // Every row with this server_id is checked. A key in values that is not a column leaves
        // matched below values.size(), so the row is written. For example, stored name "A" against
        // sent name "B" makes allSame false, which leads to an update.
        while (allSame && select.next()) {
            found = true;
            qsizetype matched = 0;
            for (int i = 0; i < names.size() && allSame; ++i) {
                const auto it = values.constFind(names.at(i));
                if (it == values.cend())
                    continue;
                ++matched;
                allSame = sameValue(select.value(i), it.value());
            }
            allSame = allSame && matched == values.size();
        }
        select.finish();
    }
    if (found && allSame)
        co_return;

    // The update writes every row that carries this server_id.
    if (found) {
        QSqlQuery &q = prepared(statementKey(u'V', table, values), [&] {
            return QStringLiteral("UPDATE %1 SET %2 WHERE server_id = ?").arg(ident(table), assignments(values));
        });
        for (const QVariant &v : values)
            q.addBindValue(v);
        q.addBindValue(serverId);
        if (!q.exec())
            throw AppException(sqlErrorText(q.lastError()));
        q.finish();
        co_return;
    }

    // This is a plain INSERT: if the row breaks a unique constraint, exec fails and an exception
    // is thrown instead of the row being replaced.
    QSqlQuery &q = prepared(statementKey(u'I', table, values), [&] {
        return QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
            .arg(ident(table), columnList(values), placeholders(values.size()));
    });
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (!q.exec())
        throw AppException(sqlErrorText(q.lastError()));
    q.finish();
}

QCoro::Task<void> DbHelper::transaction(std::function<void(QSqlDatabase &)> work, bool durable)
{
    QSqlDatabase db = co_await database();
    QString synchronous;
    // durable switches to synchronous = FULL for this commit only; the earlier setting is read
    // first so it can be put back.
    if (durable) {
        QSqlQuery q(db);
        if (q.exec(QStringLiteral("PRAGMA synchronous")) && q.next())
            synchronous = q.value(0).toString();
        q.finish();
        exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }
    auto restore = [&] {
        if (!synchronous.isEmpty())
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = %1").arg(synchronous.toInt()));
    };
    if (!db.transaction()) {
        restore();
        throw AppException(sqlErrorText(db.lastError()));
    }
    try {
        // work runs synchronously, with no suspension, so no other coroutine reaches the database
        // between begin and commit.
        work(db);
    } catch (...) {
        db.rollback();
        restore();
        throw;
    }
    if (!db.commit()) {
        const QString error = sqlErrorText(db.lastError());
        db.rollback();
        restore();
        throw AppException(error);
    }
    restore();
}
