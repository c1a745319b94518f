#include "core/network/sync_service.h"

#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/services/sync_notifier.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>

#include <QCoroTimer>

#include <chrono>
#include <optional>

using namespace std::chrono_literals;

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

namespace
{

const QString kLapangan = QStringLiteral("fit_data_lapangan");
const QString kFoto = QStringLiteral("fit_foto");
const QString kOptLink = QStringLiteral("fit_data_opt_target");

QString nowIso()
{
    return QDateTime::currentDateTime().toString(Qt::ISODateWithMs);
}

QString errorText(const std::exception &e)
{
    if (const auto *app = dynamic_cast<const AppException *>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

QString jsonTypeName(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Array:
        return QStringLiteral("a list");
    case QJsonValue::Object:
        return QStringLiteral("an object");
    case QJsonValue::Bool:
        return QStringLiteral("a boolean");
    case QJsonValue::Double:
        return QStringLiteral("a number");
    case QJsonValue::String:
        return QStringLiteral("a text");
    default:
        return QStringLiteral("null");
    }
}

[[noreturn]] void wrongType(const QString &key, const QJsonValue &v, const char *wanted)
{
    throw AppException(QStringLiteral("field %1 is %2, not %3").arg(key, jsonTypeName(v), QLatin1String(wanted)));
}

// Any JSON value as text ("" for null or absent): texts as they are, numbers
// in their shortest form, booleans as true/false, lists and objects as
// compact JSON (a plant's survey years are a list).
QString anyAsText(const QJsonValue &v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        return QVariant(v.toDouble()).toString();
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    }
    return {};
}

// A field read as text; null or absent gives a null value.
QVariant textOrNull(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined())
        return QVariant(QMetaType::fromType<QString>());
    return anyAsText(v);
}

// The same, with empty text for null or absent.
QString text(const QJsonObject &o, const QString &key)
{
    const QVariant v = textOrNull(o, key);
    return v.isNull() ? QString() : v.toString();
}

// A number, 0.0 when null or absent.
double number(const QJsonObject &o, const QString &key)
{
    const QJsonValue v = o.value(key);
    if (v.isNull() || v.isUndefined())
        return 0.0;
    if (!v.isDouble())
        wrongType(key, v, "a number");
    return v.toDouble();
}

// A scalar JSON value as it is, for a table column.
QVariant scalarValue(const QJsonValue &v, const QString &key)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::Bool:
        return v.toBool() ? 1 : 0;
    case QJsonValue::Double:
        return v.toDouble();
    case QJsonValue::String:
        return v.toString();
    default:
        wrongType(key, v, "a single value");
    }
}

QVariant scalar(const QJsonObject &o, const QString &key)
{
    return scalarValue(o.value(key), key);
}

// The record's id: a text that is not empty.
QString recordId(const QJsonObject &record)
{
    const QJsonValue v = record.value(QStringLiteral("id"));
    if (!v.isString() || v.toString().isEmpty())
        throw AppException(QStringLiteral("the record has no id"));
    return v.toString();
}

// `primary`, or `fallback` when `primary` is null or absent.
QJsonValue either(const QJsonObject &o, const QString &primary, const QString &fallback)
{
    const QJsonValue v = o.value(primary);
    return (v.isNull() || v.isUndefined()) ? o.value(fallback) : v;
}

// The first expanded record of a relation, or an empty object.
QJsonObject expanded(const QJsonObject &record, const QString &relation)
{
    const QJsonValue v = record.value(QStringLiteral("expand")).toObject().value(relation);
    if (v.isObject())
        return v.toObject();
    if (v.isArray() && !v.toArray().isEmpty())
        return v.toArray().first().toObject();
    return {};
}

// A local column value as JSON; nulls stay null.
QJsonValue toJson(const QVariant &value)
{
    if (value.isNull() || !value.isValid())
        return QJsonValue(QJsonValue::Null);
    return QJsonValue::fromVariant(value);
}

QString jsonText(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Reads every page of a collection (1000 records a request, no total count)
// and asks for the next page as soon as one arrives, so the server prepares
// it while this one is written.
class PageReader
{
public:
    // By page number, or (`byId`) in id order, each page after the last id of
    // the one before: the server then walks its id index instead of
    // skipping every row of the pages before, so late pages cost what early
    // ones do.
    PageReader(PocketBaseClient *client, QString collection, PbListOptions options, bool byId = false)
        : m_client(client), m_collection(std::move(collection)), m_options(std::move(options)), m_byId(byId)
    {
        m_options.skipTotal = true;
        if (m_byId)
            m_options.sort = QStringLiteral("id");
    }

    // The next page; none once the last page was read.
    QCoro::Task<std::optional<QList<QJsonObject>>> next()
    {
        if (m_done)
            co_return std::nullopt;
        if (!m_pending)
            m_pending.emplace(request());
        PbListResult result = co_await std::move(*m_pending);
        m_pending.reset();
        if (result.items.size() < SyncService::FullListPageSize) {
            m_done = true;
        } else {
            ++m_page;
            m_lastId = result.items.last().value(QStringLiteral("id")).toString();
            m_pending.emplace(request());
        }
        co_return std::move(result.items);
    }

private:
    QCoro::Task<PbListResult> request()
    {
        if (!m_byId || m_lastId.isEmpty())
            return m_client->getList(m_collection, m_page, SyncService::FullListPageSize, m_options);
        PbListOptions options = m_options;
        QVariantMap params;
        params.insert(QStringLiteral("last"), m_lastId);
        options.filter = pbFilter(QStringLiteral("id > {:last}"), params);
        return m_client->getList(m_collection, 1, SyncService::FullListPageSize, options);
    }

    PocketBaseClient *m_client;
    QString m_collection;
    PbListOptions m_options;
    bool m_byId = false;
    QString m_lastId;
    int m_page = 1;
    bool m_done = false;
    std::optional<QCoro::Task<PbListResult>> m_pending;
};

// The local database itself failed (locked by another process beyond the
// busy timeout, or a commit refused): not a fault of one collection, so it
// ends the whole run.
class LocalDatabaseError : public AppException
{
public:
    using AppException::AppException;
};

// Writes one page of rows in as few transactions as the event loop allows.
// When the page's work has held the event loop for a slice of time, what it
// wrote so far is committed, the loop runs, and a new transaction begins
// before the next row: the connection is shared, so anything written while
// the loop runs (a notification, say) must not land inside the run's
// transaction. Whatever the page wrote is committed, also when the page
// ends early.
class PageWriter
{
public:
    PageWriter(DbHelper &db, int sliceMs) : m_db(db), m_sliceMs(sliceMs) {}
    ~PageWriter()
    {
        if (m_active)
            m_sql.commit();
    }
    PageWriter(const PageWriter &) = delete;
    PageWriter &operator=(const PageWriter &) = delete;

    QCoro::Task<void> begin()
    {
        m_sql = co_await m_db.database();
        co_await beginTransaction();
        m_clock.start();
    }

    QCoro::Task<void> maybeYield()
    {
        if (m_clock.elapsed() < m_sliceMs)
            co_return;
        commit();
        co_await QCoro::sleepFor(0ms);
        co_await beginTransaction();
        m_clock.start();
    }

    void commit()
    {
        if (!m_active)
            return;
        m_active = false;
        if (!m_sql.commit()) {
            const QString error = m_sql.lastError().databaseText();
            m_sql.rollback();
            throw LocalDatabaseError(error.isEmpty() ? m_sql.lastError().text() : error);
        }
    }

private:
    // Takes the write lock at the start (BEGIN IMMEDIATE), so no statement
    // inside the transaction can meet another process's lock. While another
    // process holds it, the attempt is repeated from the event loop (the
    // window stays responsive) until the database's busy timeout has passed;
    // then the run fails with a LocalDatabaseError.
    QCoro::Task<void> beginTransaction()
    {
        QElapsedTimer waited;
        waited.start();
        QSqlQuery noWait(m_sql);
        noWait.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        QString error;
        for (;;) {
            QSqlQuery begin(m_sql);
            if (begin.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                m_active = true;
                break;
            }
            error = begin.lastError().databaseText();
            if (error.isEmpty())
                error = begin.lastError().text();
            const bool busy = begin.lastError().nativeErrorCode() == QLatin1String("5") ||
                              error.contains(QLatin1String("locked"), Qt::CaseInsensitive);
            if (!busy)
                break;
            if (waited.elapsed() >= m_db.busyTimeoutMs())
                break;
            co_await QCoro::sleepFor(20ms);
        }
        QSqlQuery restore(m_sql);
        restore.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_db.busyTimeoutMs()));
        if (!m_active)
            throw LocalDatabaseError(error);
    }

    DbHelper &m_db;
    int m_sliceMs;
    QSqlDatabase m_sql;
    bool m_active = false;
    QElapsedTimer m_clock;
};

struct MasterTable {
    const char *table;
    const char *parentColumn; // or nullptr
};

// In the order they are pulled; each mirrors the collection of the same name.
const QList<MasterTable> &masterTables()
{
    static const QList<MasterTable> list = {
        {"fit_regional", nullptr},         {"fit_upt", "id_regional"},          {"fit_bagian_sampel", nullptr},
        {"fit_ekosistem", nullptr},        {"fit_golongan_komoditas", nullptr}, {"fit_opt_target", "golongan"},
        {"fit_tanaman", nullptr},          {"mst_provinsi", nullptr},           {"mst_kabupaten", "id_provinsi"},
        {"mst_kecamatan", "id_kabupaten"}, {"mst_kelurahan", "id_kecamatan"},
    };
    return list;
}

QVariantMap masterRow(const MasterTable &entry, const QJsonObject &record, const QString &now)
{
    QVariantMap row;
    row.insert(QStringLiteral("id"), recordId(record));
    row.insert(QStringLiteral("last_sync"), now);
    row.insert(QStringLiteral("created"), textOrNull(record, QStringLiteral("created")));
    row.insert(QStringLiteral("updated"), textOrNull(record, QStringLiteral("updated")));
    if (QLatin1String(entry.table) == QLatin1String("fit_tanaman")) {
        for (const char *column : {"nama_umum", "nama_ilmiah", "status_asal", "tahun"})
            row.insert(QLatin1String(column), textOrNull(record, QLatin1String(column)));
    } else {
        row.insert(QStringLiteral("name"), textOrNull(record, QStringLiteral("name")));
        if (entry.parentColumn)
            row.insert(QLatin1String(entry.parentColumn), textOrNull(record, QLatin1String(entry.parentColumn)));
    }
    if (record.contains(QStringLiteral("deskripsi")))
        row.insert(QStringLiteral("deskripsi"), textOrNull(record, QStringLiteral("deskripsi")));
    return row;
}

const QStringList &lapanganTextColumns()
{
    static const QStringList columns = {
        QStringLiteral("kode_sampel_lapangan"),
        QStringLiteral("id_user"),
        QStringLiteral("id_upt"),
        QStringLiteral("id_regional"),
        QStringLiteral("id_provinsi"),
        QStringLiteral("nama_provinsi"),
        QStringLiteral("id_kabupaten"),
        QStringLiteral("nama_kabupaten"),
        QStringLiteral("id_kecamatan"),
        QStringLiteral("nama_kecamatan"),
        QStringLiteral("id_kelurahan"),
        QStringLiteral("nama_kelurahan"),
        QStringLiteral("id_ekosistem"),
        QStringLiteral("nama_ekosistem"),
        QStringLiteral("id_tanaman"),
        QStringLiteral("nama_tanaman"),
        QStringLiteral("id_bagian_sampel"),
        QStringLiteral("nama_bagian_sampel"),
    };
    return columns;
}

// The text a real column is read from: a number's own value, a text parsed
// as a number; 0.0 for anything else.
double realFromValue(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = anyAsText(v).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QVariant isSyncedValue(const QJsonObject &map)
{
    const QJsonValue v = map.value(QStringLiteral("is_synced"));
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble())
        return qint64(v.toDouble());
    return v.toVariant();
}

// The row of a pulled field record. This is what _mapLapanganForDb makes of
// the record's fields once the pull has set its own values (the record id as
// local key and server id, is_synced 1, ids and names as text, the position as
// numbers, the expanded names), computed in one pass instead of through an
// intermediate copy of the record.
QVariantMap pulledLapanganRow(const QJsonObject &record)
{
    QVariantMap row;
    const QString id = recordId(record);
    row.insert(QStringLiteral("id_lap"), id);
    row.insert(QStringLiteral("server_id"), id);
    for (const QString &column : lapanganTextColumns())
        row.insert(column, text(record, column));
    row.insert(QStringLiteral("latitude"), number(record, QStringLiteral("latitude")));
    row.insert(QStringLiteral("longitude"), number(record, QStringLiteral("longitude")));
    for (const char *column : {"suhu", "kelembaban"})
        row.insert(QLatin1String(column), realFromValue(record.value(QLatin1String(column))));
    for (const char *column : {"created", "updated"}) {
        const QVariant v = textOrNull(record, QLatin1String(column));
        row.insert(QLatin1String(column), v.isNull() ? nowIso() : v.toString());
    }
    row.insert(QStringLiteral("is_synced"), qint64(1));

    const QJsonObject ekosistem = expanded(record, QStringLiteral("id_ekosistem"));
    if (!ekosistem.isEmpty())
        row.insert(QStringLiteral("nama_ekosistem"), text(ekosistem, QStringLiteral("name")));
    const QJsonObject tanaman = expanded(record, QStringLiteral("id_tanaman"));
    if (!tanaman.isEmpty())
        row.insert(QStringLiteral("nama_tanaman"),
                   QStringLiteral("%1 - %2").arg(text(tanaman, QStringLiteral("nama_umum")),
                                                 text(tanaman, QStringLiteral("status_asal"))));
    const QJsonObject bagian = expanded(record, QStringLiteral("id_bagian_sampel"));
    if (!bagian.isEmpty())
        row.insert(QStringLiteral("nama_bagian_sampel"), text(bagian, QStringLiteral("name")));
    return row;
}

} // namespace

PbListOptions SyncService::recordPullOptions(const QString &collection)
{
    PbListOptions options;
    options.skipTotal = true;
    if (collection == kLapangan) {
        options.expand = QStringLiteral("id_ekosistem,id_tanaman,id_bagian_sampel");
        options.fields = QStringLiteral("*,expand.id_ekosistem.name,expand.id_tanaman.nama_umum,"
                                        "expand.id_tanaman.status_asal,expand.id_bagian_sampel.name");
    } else if (collection == kOptLink) {
        options.fields = QStringLiteral("id,id_data_lapangan,id_opt_target");
    } else if (collection == kFoto) {
        options.fields = QStringLiteral("id,id_data_lapangan,file,latitude,longitude,created,updated");
    }
    return options;
}

SyncService &SyncService::instance()
{
    static SyncService *service = new SyncService(PocketBaseService::instance(), DbHelper::instance());
    return *service;
}

SyncService::SyncService(PocketBaseService &pocketBase, DbHelper &db, QObject *parent)
    : QObject(parent), m_pocketBase(pocketBase), m_db(db)
{
}

SyncService::~SyncService() = default;

QString SyncService::photosDirectory() const
{
    if (!m_photosDirectory.isEmpty())
        return m_photosDirectory;
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("photos"));
}

void SyncService::setSyncing(bool syncing)
{
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    emit isSyncingChanged(syncing);
}

void SyncService::setSyncStatus(const QString &status)
{
    if (m_syncStatus == status)
        return;
    m_syncStatus = status;
    emit syncStatusChanged(status);
}

// ---------------------------------------------------------------- the run

QCoro::Task<SyncOutcome> SyncService::startSync()
{
    if (m_isSyncing)
        co_return SyncOutcome{SyncOutcome::AlreadyRunning, {}};
    setSyncing(true);
    m_collectionFailure.clear();
    m_changedMaster.clear();
    setSyncStatus(QStringLiteral("Starting synchronization..."));
    const std::optional<QString> userId = m_pocketBase.currentUserId();
    TLOG << "Sync: Starting... Auth valid: " << (m_pocketBase.isAuthenticated() ? "true" : "false")
         << ", User ID: " << (userId ? *userId : QStringLiteral("null"));

    bool ok = false;
    QString error;
    try {
        co_await pullMasterData();
        co_await _pullData();
        co_await _pushData();
        ok = m_collectionFailure.isEmpty();
        error = m_collectionFailure;
    } catch (const std::exception &e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }

    if (ok) {
        setSyncStatus(QStringLiteral("Synchronization completed successfully."));
        co_await _createSyncNotification(true);
        emit changed();
    } else {
        setSyncStatus(QStringLiteral("Synchronization failed: %1").arg(error));
        TLOG << "Sync Error: " << error;
        co_await _createSyncNotification(false, error);
    }
    setSyncing(false);
    SyncOutcome outcome;
    outcome.kind = ok ? SyncOutcome::Completed : SyncOutcome::Failed;
    outcome.error = ok ? QString() : error;
    co_return outcome;
}

void SyncService::noteCollectionFailure(const QString &collection, const QString &error)
{
    if (m_isSyncing && m_collectionFailure.isEmpty())
        m_collectionFailure = QStringLiteral("%1: %2").arg(collection, error);
}

QCoro::Task<void> SyncService::_createSyncNotification(bool success, QString error)
{
    try {
        const std::optional<QString> current = m_pocketBase.currentUserId();
        const QString userId = current ? *current : QStringLiteral("current_user");
        SyncNotifier *notifier = m_notifierLookup ? m_notifierLookup() : nullptr;
        if (!notifier)
            co_return;
        QVariantMap data;
        if (!success)
            data.insert(QStringLiteral("error"), error);
        data.insert(QStringLiteral("timestamp"), nowIso());
        if (success)
            co_await notifier->createLocalNotification(QStringLiteral("Sync Berhasil"),
                                                       QStringLiteral("Data berhasil disinkronisasi dengan server"),
                                                       NotificationType::syncSuccess, data, userId);
        else
            co_await notifier->createLocalNotification(
                QStringLiteral("Sync Gagal"), QStringLiteral("Terjadi kesalahan saat sinkronisasi: %1").arg(error),
                NotificationType::syncError, data, userId);
    } catch (const std::exception &e) {
        TLOG << "Error creating sync notification: " << errorText(e);
    }
}

// ---------------------------------------------------------------- master data

QCoro::Task<void> SyncService::pullMasterData()
{
    setSyncStatus(QStringLiteral("Synchronizing master data..."));
    for (const MasterTable &entry : masterTables()) {
        const QString table = QLatin1String(entry.table);
        co_await _syncMasterTable(table, table);
    }
}

QCoro::Task<void> SyncService::_syncMasterTable(QString table, QString collection)
{
    setSyncStatus(QStringLiteral("Syncing %1...").arg(table));
    const MasterTable *entry = nullptr;
    for (const MasterTable &t : masterTables())
        if (QLatin1String(t.table) == table)
            entry = &t;
    try {
        if (!entry)
            throw AppException(QStringLiteral("%1 is not a master table").arg(table));
        DbQueryOptions newestQuery;
        newestQuery.orderBy = QStringLiteral("updated DESC");
        newestQuery.limit = 1;
        const QList<QVariantMap> newest = co_await m_db.query(table, newestQuery);
        PbListOptions options;
        if (!newest.isEmpty() && !newest.first().value(QStringLiteral("updated")).isNull()) {
            QVariantMap params;
            params.insert(QStringLiteral("since"), newest.first().value(QStringLiteral("updated")).toString());
            options.filter = pbFilter(QStringLiteral("updated > {:since}"), params);
        }
        PocketBaseClient *client = m_pocketBase.client();

        for (int page = 1;; ++page) {
            setSyncStatus(QStringLiteral("Pulling %1 (Page %2)...").arg(table).arg(page));
            const PbListResult result = co_await client->getList(collection, page, MasterPageSize, options);
            const QString now = nowIso();
            PageWriter writer(m_db, m_writeSliceMs);
            co_await writer.begin();
            for (const QJsonObject &record : result.items) {
                QVariantMap row;
                try {
                    row = masterRow(*entry, record, now);
                } catch (const AppException &e) {
                    TLOG << "Sync: Skipping " << table << " record " << anyAsText(record.value(QStringLiteral("id")))
                         << ": " << e.message();
                    continue;
                }
                co_await m_db.insert(table, row);
                if (m_isSyncing)
                    m_changedMaster[table].insert(row.value(QStringLiteral("id")).toString());
                co_await writer.maybeYield();
            }
            writer.commit();
            if (result.items.size() < MasterPageSize || page >= result.totalPages)
                break;
        }
        TLOG << "Sync: " << table << " completed.";
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Sync Error for table " << table << ": " << errorText(e);
        noteCollectionFailure(table, errorText(e));
    }
}

// ---------------------------------------------------------------- pull

QCoro::Task<void> SyncService::_pullData()
{
    setSyncStatus(QStringLiteral("Pulling data from server..."));
    co_await _pullUsers();
    co_await _pullLapangan();
    co_await _pullOptTargets();
    co_await _pullFotos();
}

QCoro::Task<qsizetype> SyncService::forEachPulledRecord(QString collection, const RecordStep &step)
{
    PageReader reader(m_pocketBase.client(), collection, recordPullOptions(collection));
    qsizetype count = 0;
    while (std::optional<QList<QJsonObject>> page = co_await reader.next()) {
        count += page->size();
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        for (const QJsonObject &record : *page) {
            co_await step(record);
            co_await writer.maybeYield();
        }
        writer.commit();
    }
    co_return count;
}

namespace
{

// The fields of the scan: enough to tell whether the local copy is current.
// A link is its three fields, so the scan carries the whole record.
QString scanFields(const QString &collection)
{
    if (collection == kOptLink)
        return QStringLiteral("id,id_data_lapangan,id_opt_target");
    if (collection == kLapangan)
        return QStringLiteral("id,updated,id_ekosistem,id_tanaman,id_bagian_sampel");
    return QStringLiteral("id,updated");
}

// A filter for one batch of ids, within the server's limits on filter length
// and expressions; `next` moves past the ids it took.
QString idBatchFilter(const QStringList &ids, qsizetype &next)
{
    constexpr qsizetype MaxIds = 100;
    constexpr qsizetype MaxLength = 3000;
    QString filter;
    qsizetype taken = 0;
    while (next < ids.size() && taken < MaxIds) {
        QVariantMap params;
        params.insert(QStringLiteral("id"), ids.at(next));
        const QString term = pbFilter(QStringLiteral("id = {:id}"), params);
        if (!filter.isEmpty() && filter.size() + term.size() + 4 > MaxLength)
            break;
        if (!filter.isEmpty())
            filter += QStringLiteral(" || ");
        filter += term;
        ++next;
        ++taken;
    }
    return filter;
}

} // namespace

QCoro::Task<QHash<QString, SyncService::LocalCopy>> SyncService::localCopies(QString table)
{
    QString sql;
    if (table == kOptLink)
        sql = QStringLiteral("SELECT server_id, '', id_data_lapangan, id_opt_target, is_synced FROM %1");
    else if (table == kFoto)
        sql = QStringLiteral("SELECT server_id, updated, file_path, '', is_synced FROM %1");
    else
        sql = QStringLiteral("SELECT server_id, updated, '', '', is_synced FROM %1");
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(sql.arg(table) + QStringLiteral(" WHERE server_id IS NOT NULL AND server_id <> ''")))
        throw AppException(q.lastError().text());
    QHash<QString, LocalCopy> copies;
    QElapsedTimer slice;
    slice.start();
    while (q.next()) {
        LocalCopy copy;
        copy.updated = q.value(1).toString();
        copy.first = q.value(2).toString();
        copy.second = q.value(3).toString();
        copy.synced = q.value(4).toInt() == 1;
        copies.insert(q.value(0).toString(), copy);
        if (slice.elapsed() >= m_writeSliceMs) {
            co_await QCoro::sleepFor(0ms);
            slice.start();
        }
    }
    co_return copies;
}

QCoro::Task<qsizetype> SyncService::pullChanged(QString collection, const RecordStep &step)
{
    const QHash<QString, LocalCopy> local = co_await localCopies(collection);
    bool anyFromServer = false;
    for (const LocalCopy &copy : local)
        anyFromServer = anyFromServer || copy.synced;
    // Nothing to compare with: the whole copy costs one pass instead of two.
    if (!anyFromServer)
        co_return co_await forEachPulledRecord(collection, step);

    // 1. The ids (and what tells a change) of everything the user may see:
    // the server's index of the collection in one answer, or, from a server
    // without it, the records list with only those fields, page by page.
    QSet<QString> seen;
    QStringList wanted;
    QList<QJsonObject> whole; // links: the scanned record is the record
    const QDir photos(photosDirectory());
    const QSet<QString> plants = m_changedMaster.value(QStringLiteral("fit_tanaman"));
    const QSet<QString> ecosystems = m_changedMaster.value(QStringLiteral("fit_ekosistem"));
    const QSet<QString> parts = m_changedMaster.value(QStringLiteral("fit_bagian_sampel"));
    auto compare = [&](const QJsonObject &record) {
        const QString id = text(record, QStringLiteral("id"));
        if (id.isEmpty())
            return;
        seen.insert(id);
        const auto it = local.constFind(id);
        const bool known = it != local.cend() && it->synced;
        if (collection == kOptLink) {
            if (!known || it->first != text(record, QStringLiteral("id_data_lapangan")) ||
                it->second != text(record, QStringLiteral("id_opt_target")))
                whole.append(record);
            return;
        }
        bool changed = !known || it->updated != text(record, QStringLiteral("updated"));
        // A field record copies the names of its plant, ecosystem and sample
        // part: a renamed one is fetched again.
        if (!changed && collection == kLapangan)
            changed = plants.contains(text(record, QStringLiteral("id_tanaman"))) ||
                      ecosystems.contains(text(record, QStringLiteral("id_ekosistem"))) ||
                      parts.contains(text(record, QStringLiteral("id_bagian_sampel")));
        // A photo row points at the local copy exactly when one exists.
        if (!changed && collection == kFoto && pbIsRecordId(id)) {
            const QString copyPath = photos.filePath(id + QStringLiteral(".jpg"));
            changed = QFileInfo::exists(copyPath) != (it->first == copyPath);
        }
        if (changed)
            wanted.append(id);
    };

    std::optional<QJsonObject> index;
    try {
        const QByteArray method("GET");
        const QString path = QStringLiteral("/api/torvela/sync-index/") + collection;
        index = co_await m_pocketBase.client()->send(method, path);
    } catch (const PocketBaseException &e) {
        if (e.status() != 404)
            throw;
    }
    if (index) {
        const QJsonArray columns = index->value(QStringLiteral("columns")).toArray();
        const QJsonArray items = index->value(QStringLiteral("items")).toArray();
        QElapsedTimer slice;
        slice.start();
        for (const QJsonValue &item : items) {
            const QJsonArray row = item.toArray();
            QJsonObject record;
            for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
                record.insert(columns.at(i).toString(), row.at(i));
            compare(record);
            if (slice.elapsed() >= m_writeSliceMs) {
                co_await QCoro::sleepFor(0ms);
                slice.start();
            }
        }
    } else {
        PbListOptions scan;
        scan.skipTotal = true;
        scan.fields = scanFields(collection);
        PageReader reader(m_pocketBase.client(), collection, scan, true);
        while (std::optional<QList<QJsonObject>> page = co_await reader.next())
            for (const QJsonObject &record : *page)
                compare(record);
    }

    // 2. Rows of records the server no longer returns (deleted, or no longer
    // visible to this user), unless they carry local changes.
    QStringList gone;
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        if (it->synced && !seen.contains(it.key()))
            gone.append(it.key());
    if (!gone.isEmpty()) {
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        QSqlDatabase db = co_await m_db.database();
        QSqlQuery remove(db);
        remove.prepare(QStringLiteral("DELETE FROM %1 WHERE server_id = ? AND is_synced = 1").arg(collection));
        for (const QString &id : std::as_const(gone)) {
            remove.addBindValue(id);
            if (!remove.exec())
                throw AppException(remove.lastError().text());
            co_await writer.maybeYield();
        }
        writer.commit();
        TLOG << "Sync: Removed " << gone.size() << " records no longer on the server from " << collection;
    }

    // 3. Links come whole with the scan.
    if (!whole.isEmpty()) {
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        for (const QJsonObject &record : std::as_const(whole)) {
            co_await step(record);
            co_await writer.maybeYield();
        }
        writer.commit();
    }

    // 4. New and changed records, a batch of ids at a time; the next batch is
    // asked for while this one is written.
    const PbListOptions fetch = recordPullOptions(collection);
    auto request = [this, &collection, &fetch](const QString &filter) {
        PbListOptions options = fetch;
        options.filter = filter;
        return m_pocketBase.client()->getList(collection, 1, FullListPageSize, options);
    };
    qsizetype next = 0;
    std::optional<QCoro::Task<PbListResult>> pending;
    if (next < wanted.size())
        pending.emplace(request(idBatchFilter(wanted, next)));
    while (pending) {
        PbListResult batch = co_await std::move(*pending);
        pending.reset();
        if (next < wanted.size())
            pending.emplace(request(idBatchFilter(wanted, next)));
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        for (const QJsonObject &record : std::as_const(batch.items)) {
            co_await step(record);
            co_await writer.maybeYield();
        }
        writer.commit();
    }
    TLOG << "Sync: " << collection << ": " << seen.size() << " on the server, " << (wanted.size() + whole.size())
         << " new or changed, " << gone.size() << " removed";
    co_return seen.size();
}

QCoro::Task<void> SyncService::_pullUsers()
{
    setSyncStatus(QStringLiteral("Pulling users..."));
    try {
        const QString users = QStringLiteral("users");
        const RecordStep step = [this, users](const QJsonObject &record) -> QCoro::Task<void> {
            QVariantMap row;
            try {
                row.insert(QStringLiteral("id"), recordId(record));
                for (const char *column : {"name", "email", "id_regional", "avatar"})
                    row.insert(QLatin1String(column), textOrNull(record, QLatin1String(column)));
            } catch (const AppException &e) {
                TLOG << "Sync: Skipping user record " << anyAsText(record.value(QStringLiteral("id"))) << ": "
                     << e.message();
                co_return;
            }
            co_await m_db.insert(users, row);
        };
        co_await forEachPulledRecord(users, step);
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Pull users error: " << errorText(e);
        noteCollectionFailure(QStringLiteral("users"), errorText(e));
    }
}

QCoro::Task<void> SyncService::_pullLapangan()
{
    setSyncStatus(QStringLiteral("Pulling field data..."));
    try {
        const RecordStep step = [this](const QJsonObject &record) -> QCoro::Task<void> {
            const QString id = anyAsText(record.value(QStringLiteral("id")));
            try {
                const QVariantMap row = pulledLapanganRow(record);
                TLOG << "Sync: Upserting record " << id << ": "
                     << row.value(QStringLiteral("kode_sampel_lapangan")).toString();
                co_await m_db.upsertByServerId(kLapangan, row);
            } catch (const std::exception &e) {
                TLOG << "Sync: Error processing record " << id << ": " << errorText(e);
            }
        };
        const qsizetype count = co_await pullChanged(kLapangan, step);
        TLOG << "Sync: Pulled " << count << " records from fit_data_lapangan";
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Sync: Pull lapangan error: " << errorText(e);
        noteCollectionFailure(kLapangan, errorText(e));
        setSyncStatus(QStringLiteral("Error pulling field data: %1").arg(errorText(e)));
    }
}

QCoro::Task<void> SyncService::_pullOptTargets()
{
    setSyncStatus(QStringLiteral("Pulling OPT targets..."));
    try {
        const RecordStep step = [this](const QJsonObject &record) -> QCoro::Task<void> {
            QVariantMap row;
            try {
                const QString id = recordId(record);
                row.insert(QStringLiteral("id"), id);
                row.insert(QStringLiteral("server_id"), id);
                row.insert(QStringLiteral("id_data_lapangan"), textOrNull(record, QStringLiteral("id_data_lapangan")));
                row.insert(QStringLiteral("id_opt_target"), textOrNull(record, QStringLiteral("id_opt_target")));
                row.insert(QStringLiteral("is_synced"), 1);
            } catch (const AppException &e) {
                TLOG << "Sync: Skipping OPT target record " << anyAsText(record.value(QStringLiteral("id"))) << ": "
                     << e.message();
                co_return;
            }
            co_await m_db.upsertByServerId(kOptLink, row);
        };
        co_await pullChanged(kOptLink, step);
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Sync: Pull opt targets error: " << errorText(e);
        noteCollectionFailure(kOptLink, errorText(e));
        setSyncStatus(QStringLiteral("Error pulling OPT targets: %1").arg(errorText(e)));
    }
}

QCoro::Task<void> SyncService::_pullFotos()
{
    setSyncStatus(QStringLiteral("Pulling photos..."));
    try {
        const QDir photos(photosDirectory());
        const RecordStep step = [this, photos](const QJsonObject &record) -> QCoro::Task<void> {
            QVariantMap row;
            try {
                const QString id = recordId(record);
                QJsonObject data = record;
                data.insert(QStringLiteral("server_id"), id);
                data.insert(QStringLiteral("id_fot"), id);
                data.insert(QStringLiteral("id_lap"), record.value(QStringLiteral("id_data_lapangan")));
                data.insert(QStringLiteral("is_synced"), 1);
                // Only the server's id alphabet becomes part of a file name.
                if (pbIsRecordId(id)) {
                    const QString local = photos.filePath(id + QStringLiteral(".jpg"));
                    if (QFileInfo::exists(local))
                        data.insert(QStringLiteral("file_path"), local);
                }
                row = _mapFotoForDb(data);
            } catch (const AppException &e) {
                TLOG << "Sync: Skipping foto record " << anyAsText(record.value(QStringLiteral("id"))) << ": "
                     << e.message();
                co_return;
            }
            co_await m_db.upsertByServerId(kFoto, row);
        };
        co_await pullChanged(kFoto, step);
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Pull foto error: " << errorText(e);
        noteCollectionFailure(kFoto, errorText(e));
    }
}

QVariantMap SyncService::_mapLapanganForDb(const QJsonObject &map)
{
    QVariantMap row;
    row.insert(QStringLiteral("id_lap"), anyAsText(either(map, QStringLiteral("id_lap"), QStringLiteral("id"))));
    row.insert(QStringLiteral("server_id"), anyAsText(either(map, QStringLiteral("server_id"), QStringLiteral("id"))));
    for (const QString &column : lapanganTextColumns())
        row.insert(column, anyAsText(map.value(column)));
    for (const char *column : {"latitude", "longitude", "suhu", "kelembaban"})
        row.insert(QLatin1String(column), realFromValue(map.value(QLatin1String(column))));
    for (const char *column : {"created", "updated"}) {
        const QJsonValue v = map.value(QLatin1String(column));
        row.insert(QLatin1String(column), (v.isNull() || v.isUndefined()) ? nowIso() : anyAsText(v));
    }
    row.insert(QStringLiteral("is_synced"), isSyncedValue(map));
    return row;
}

QVariantMap SyncService::_mapFotoForDb(const QJsonObject &map)
{
    QVariantMap row;
    row.insert(QStringLiteral("id_fot"),
               scalarValue(either(map, QStringLiteral("id_fot"), QStringLiteral("id")), QStringLiteral("id_fot")));
    row.insert(QStringLiteral("server_id"), scalar(map, QStringLiteral("server_id")));
    row.insert(QStringLiteral("id_lap"),
               scalarValue(either(map, QStringLiteral("id_lap"), QStringLiteral("id_data_lapangan")),
                           QStringLiteral("id_lap")));

    const QJsonValue file = either(map, QStringLiteral("file_path"), QStringLiteral("file"));
    if (file.isArray() && !file.toArray().isEmpty())
        row.insert(QStringLiteral("file_path"), anyAsText(file.toArray().first()));
    else if (file.isNull() || file.isUndefined() || file.isArray())
        row.insert(QStringLiteral("file_path"), QVariant(QMetaType::fromType<QString>()));
    else
        row.insert(QStringLiteral("file_path"), anyAsText(file));

    for (const char *column : {"latitude", "longitude", "created", "updated"})
        row.insert(QLatin1String(column), scalar(map, QLatin1String(column)));
    row.insert(QStringLiteral("is_synced"), isSyncedValue(map));
    return row;
}

// ---------------------------------------------------------------- push

QCoro::Task<void> SyncService::_pushData()
{
    // Step A: field records.
    setSyncStatus(QStringLiteral("Pushing local data to server..."));
    QHash<QString, QString> createdIds; // id_lap -> new server id, this push only
    DbQueryOptions unsynced;
    unsynced.where = QStringLiteral("is_synced = 0");
    const QList<QVariantMap> lapangan = co_await m_db.query(kLapangan, unsynced);
    setSyncStatus(QStringLiteral("Pushing %1 field records...").arg(lapangan.size()));
    for (const QVariantMap &row : lapangan) {
        const QString idLap = row.value(QStringLiteral("id_lap")).toString();
        try {
            QJsonObject body;
            static const QSet<QString> excluded = {QStringLiteral("id_lap"), QStringLiteral("server_id"),
                                                   QStringLiteral("is_synced"), QStringLiteral("created"),
                                                   QStringLiteral("updated")};
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                if (!excluded.contains(it.key()))
                    body.insert(it.key(), toJson(it.value()));
            const QJsonObject created = co_await m_pocketBase.createRecord(kLapangan, body);
            const QString newId = created.value(QStringLiteral("id")).toString();
            QVariantMap values;
            values.insert(QStringLiteral("server_id"), newId);
            values.insert(QStringLiteral("is_synced"), 1);
            const QVariantList args{row.value(QStringLiteral("id_lap"))};
            co_await m_db.update(kLapangan, values, QStringLiteral("id_lap = ?"), args);
            createdIds.insert(idLap, newId);
        } catch (const std::exception &e) {
            TLOG << "Failed to push lapangan record " << idLap << ": " << errorText(e);
        }
    }

    // Step B: photos.
    const QList<QVariantMap> fotos = co_await m_db.query(kFoto, unsynced);
    setSyncStatus(QStringLiteral("Pushing %1 photos...").arg(fotos.size()));
    for (const QVariantMap &row : fotos) {
        const QString idFot = row.value(QStringLiteral("id_fot")).toString();
        try {
            const QVariant idLap = row.value(QStringLiteral("id_lap"));
            QVariant remote = idLap;
            if (!idLap.isNull() && createdIds.contains(idLap.toString())) {
                remote = createdIds.value(idLap.toString());
            } else {
                DbQueryOptions byKey;
                byKey.where = QStringLiteral("id_lap = ?");
                byKey.whereArgs = QVariantList{idLap};
                const QList<QVariantMap> parents = co_await m_db.query(kLapangan, byKey);
                if (!parents.isEmpty() && !parents.first().value(QStringLiteral("server_id")).isNull())
                    remote = parents.first().value(QStringLiteral("server_id"));
            }

            QJsonObject body;
            body.insert(QStringLiteral("id_data_lapangan"), toJson(remote));
            body.insert(QStringLiteral("latitude"), toJson(row.value(QStringLiteral("latitude"))));
            body.insert(QStringLiteral("longitude"), toJson(row.value(QStringLiteral("longitude"))));
            const QString filePath = row.value(QStringLiteral("file_path")).toString();
            const bool hasFile = !filePath.isEmpty() && QFileInfo(filePath).isFile();
            QList<PbFile> files;
            if (hasFile) {
                QFile file(filePath);
                if (!file.open(QIODevice::ReadOnly))
                    throw AppException(QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));
                files.append(PbFile{QStringLiteral("file"), QFileInfo(filePath).fileName(), file.readAll(),
                                    QStringLiteral("application/octet-stream")});
            }

            const QJsonObject created = co_await m_pocketBase.createRecord(kFoto, body, files);
            const QString newId = created.value(QStringLiteral("id")).toString();

            QString newPath = filePath;
            if (hasFile) {
                if (!pbIsRecordId(newId)) {
                    TLOG << "Failed to rename local photo on sync: the new record id is not a valid file name";
                } else {
                    const QString target = QFileInfo(filePath).dir().filePath(newId + QStringLiteral(".jpg"));
                    QFile file(filePath);
                    if (file.rename(target))
                        newPath = target;
                    else
                        TLOG << "Failed to rename local photo on sync: " << file.errorString();
                }
            }
            QVariantMap values;
            values.insert(QStringLiteral("server_id"), newId);
            values.insert(QStringLiteral("file_path"),
                          newPath.isEmpty() ? row.value(QStringLiteral("file_path")) : QVariant(newPath));
            values.insert(QStringLiteral("is_synced"), 1);
            const QVariantList args{row.value(QStringLiteral("id_fot"))};
            co_await m_db.update(kFoto, values, QStringLiteral("id_fot = ?"), args);
        } catch (const std::exception &e) {
            TLOG << "Failed to push foto record " << idFot << ": " << errorText(e);
        }
    }

    // Step C: target-pest links.
    const QList<QVariantMap> links = co_await m_db.query(kOptLink, unsynced);
    setSyncStatus(QStringLiteral("Pushing %1 OPT target records...").arg(links.size()));
    const QList<QVariantMap> targets = co_await m_db.query(QStringLiteral("fit_opt_target"));
    QSet<QString> targetIds;
    for (const QVariantMap &t : targets)
        targetIds.insert(t.value(QStringLiteral("id")).toString());
    TLOG << "Available local opt targets: " << targetIds.size() << " options";

    for (const QVariantMap &row : links) {
        const QString id = row.value(QStringLiteral("id")).toString();
        const QVariant localV = row.value(QStringLiteral("id_data_lapangan"));
        const QVariant targetV = row.value(QStringLiteral("id_opt_target"));
        const QString local = localV.isNull() ? QStringLiteral("null") : localV.toString();
        const QString target = targetV.isNull() ? QStringLiteral("null") : targetV.toString();
        TLOG << "Processing OPT target record " << id << ": id_lap_local=" << local << ", id_opt_target=" << target;
        if (localV.isNull() || targetV.isNull()) {
            TLOG << "Skipping OPT target record " << id << ": missing required fields";
            continue;
        }
        QJsonObject body;
        try {
            QString remote;
            if (createdIds.contains(local)) {
                remote = createdIds.value(local);
                TLOG << "Found mapped remote ID: " << local << " -> " << remote;
            } else {
                TLOG << "No mapping found for " << local << ", checking database...";
                DbQueryOptions byKey;
                byKey.where = QStringLiteral("id_lap = ?");
                byKey.whereArgs = QVariantList{localV};
                const QList<QVariantMap> parents = co_await m_db.query(kLapangan, byKey);
                TLOG << "Found " << parents.size() << " lapangan records for " << local;
                if (!parents.isEmpty()) {
                    const QVariant serverId = parents.first().value(QStringLiteral("server_id"));
                    TLOG << "Server ID from database: "
                         << (serverId.isNull() ? QStringLiteral("null") : serverId.toString());
                    if (!serverId.toString().isEmpty()) {
                        remote = serverId.toString();
                        TLOG << "Using server ID: " << remote;
                    } else {
                        remote = local;
                        TLOG << "Server ID is null or empty for " << local;
                    }
                } else {
                    remote = local;
                    TLOG << "No lapangan records found for " << local;
                }
            }
            if (!targetIds.contains(target)) {
                TLOG << "Skipping OPT target record " << id << ": opt target " << target
                     << " not found in local database";
                continue;
            }
            if (remote.isEmpty()) {
                TLOG << "Skipping OPT target record " << id << ": invalid remote ID mapping (local: " << local
                     << ", remote: " << remote << ")";
                continue;
            }
            body.insert(QStringLiteral("id_data_lapangan"), remote);
            body.insert(QStringLiteral("id_opt_target"), target);
            TLOG << "Creating OPT target with body: " << jsonText(body);
            const QJsonObject created = co_await m_pocketBase.createRecord(kOptLink, body);
            const QString newId = created.value(QStringLiteral("id")).toString();
            QVariantMap values;
            values.insert(QStringLiteral("server_id"), newId);
            values.insert(QStringLiteral("is_synced"), 1);
            const QVariantList args{row.value(QStringLiteral("id"))};
            co_await m_db.update(kOptLink, values, QStringLiteral("id = ?"), args);
            TLOG << "Successfully pushed OPT target record " << id << " -> " << newId;
        } catch (const std::exception &e) {
            TLOG << "Failed to push OPT target record " << id << ": " << errorText(e);
            TLOG << "Request body was: " << jsonText(body);
        }
    }
}
