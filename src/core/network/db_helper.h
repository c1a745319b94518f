#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>

// Optional parts of a query(): `where` is an SQL condition with `?`
// placeholders filled from `whereArgs` in order; `orderBy` an SQL ordering;
// `limit` a row count (negative: no limit).
struct DbQueryOptions {
    QString where;
    QVariantList whereArgs;
    QString orderBy;
    int limit = -1;
};

// The offline SQLite database `vandra_offline.db` (schema version 11): creates
// the file, brings older files up to the current schema, fills a brand-new
// file with region and unit master data from the bundled seed database, and
// offers five small operations on it.
//
// All work runs on the thread that owns the helper (the GUI thread). The first
// database() request opens the file; requests made while that open is still
// running wait for it and share it, so the file is never opened twice. A
// failed open reaches every waiting request; the next request tries again.
// Errors of the SQL operations are AppExceptions carrying SQLite's own text.
class DbHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr int Version = 11;
    static constexpr const char *FileName = "vandra_offline.db";
    // How long a statement waits for a lock that another process (a second
    // tool, a backup) holds on the file before it fails with "database is
    // locked".
    static constexpr int DefaultBusyTimeoutMs = 5000;
    static constexpr const char *SeedTempFileName = "seed_temp.db";
    static constexpr const char *SeedResource = ":/assets/database/master_seed.db";

    // The application's database in defaultDirectory().
    static DbHelper &instance();

    // An independent helper on its own directory and connection (tests,
    // benchmarks, tools). Its database is closed when it is destroyed.
    explicit DbHelper(const QString &directory, QObject *parent = nullptr);
    ~DbHelper() override;

    // The per-user folder that holds the database and the temporary seed copy
    // (application local data folder, sub-folder "databases"), unless set.
    static QString defaultDirectory();
    // Takes effect for instance() when called before its first use.
    static void setDefaultDirectory(const QString &directory);

    QString directory() const { return m_directory; }
    QString path() const;

    // The busy timeout of the connection (set before the first open; tests
    // shorten it).
    int busyTimeoutMs() const { return m_busyTimeoutMs; }
    void setBusyTimeoutMs(int ms) { m_busyTimeoutMs = ms; }
    bool isOpen() const { return m_state == State::Open; }
    // Whether the file did not exist before the last open (it was seeded).
    bool isNewDatabase() const { return m_newDatabase; }

    QCoro::Task<QSqlDatabase> database();

    // INSERT OR REPLACE of `values` (column -> value); returns the new row id.
    QCoro::Task<qint64> insert(const QString &table, const QVariantMap &values);
    // All columns of the matching rows, each row as column -> value.
    QCoro::Task<QList<QVariantMap>> query(const QString &table, DbQueryOptions options = {});
    // Sets `values` on the matching rows; returns how many rows changed.
    QCoro::Task<int> update(const QString &table, const QVariantMap &values, const QString &where = {},
                            const QVariantList &whereArgs = {});
    // `values` must hold a text `server_id`. Every row with that server_id is
    // updated with `values`; when there is none, `values` is inserted as a new
    // row (a plain INSERT, which fails when the primary key is taken).
    QCoro::Task<void> upsertByServerId(const QString &table, const QVariantMap &values);

    // Runs `work` between BEGIN and COMMIT without returning to the event
    // loop, so nothing else the program writes joins the transaction; an
    // exception from `work` (or a failed commit) rolls everything back and
    // reaches the caller. `durable`: the commit reaches the disk before the
    // call returns (a power cut right after it loses nothing), at the cost
    // of one disk sync; routine writes leave that to the next checkpoint.
    QCoro::Task<void> transaction(std::function<void(QSqlDatabase &)> work, bool durable = false);

    // Table names of the current schema, in creation order.
    static QStringList schemaTables();
    // Index names of the current schema, in creation order.
    static QStringList schemaIndexes();

Q_SIGNALS:
    // The running open has ended (successfully or not).
    void openFinished();

private:
    enum class State { Closed, Opening, Open };

    QCoro::Task<void> open();
    void migrate(int oldVersion);
    void createFreshSchema();
    void upgrade(int oldVersion);
    QCoro::Task<void> seedDataFromAssets();
    void closeConnection();

    // Runs one statement; throws AppException with SQLite's text on failure.
    void exec(const QString &sql, const QVariantList &args = {});
    bool tableExists(const QString &table);
    QStringList columnsOf(const QString &table);
    void addColumnIfMissing(const QString &table, const QString &column, const QString &type);
    // The prepared statement cached under `key`, made from makeSql() on first use.
    QSqlQuery &prepared(const QString &key, const std::function<QString()> &makeSql);

    QString m_directory;
    QString m_connectionName;
    QSqlDatabase m_db;
    State m_state = State::Closed;
    QString m_lastOpenError;
    bool m_newDatabase = false;
    int m_busyTimeoutMs = DefaultBusyTimeoutMs;
    QHash<QString, QSqlQuery *> m_statements;
    QHash<QString, QStringList> m_columnNames; // per table, in SELECT * order
};
