#pragma once

// What the parts of the synchronisation engine share: the names of the
// synchronised tables, how record fields are read as column values, and the
// page reader and writer of the pulls. Not for use outside the engine.

#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"

#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QJsonValue>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <QCoroTask>
#include <QCoroTimer>

#include <chrono>
#include <exception>
#include <optional>

namespace sync_internal
{

using namespace std::chrono_literals;

inline const QString kLapangan = QStringLiteral("fit_data_lapangan");
inline const QString kFoto = QStringLiteral("fit_foto");
inline const QString kOptLink = QStringLiteral("fit_data_opt_target");

QString nowIso();
// Prepares, binds and runs one statement of the local copy; throws
// AppException with the driver's text when it fails.
QSqlQuery runQuery(QSqlDatabase &db, const QString &sql, const QVariantList &args = {});
QString errorText(const std::exception &e);
// Any JSON value as text ("" for null or absent): texts as they are, numbers
// in their shortest form, booleans as true/false, lists and objects as
// compact JSON (a plant's survey years are a list).
QString anyAsText(const QJsonValue &v);
// A field read as text; null or absent gives a null value.
QVariant textOrNull(const QJsonObject &o, const QString &key);
// The same, with empty text for null or absent.
QString text(const QJsonObject &o, const QString &key);
// A number, 0.0 when null or absent.
double number(const QJsonObject &o, const QString &key);
// A scalar JSON value as it is, for a table column.
QVariant scalarValue(const QJsonValue &v, const QString &key);
QVariant scalar(const QJsonObject &o, const QString &key);
// The record's id: a text that is not empty.
QString recordId(const QJsonObject &record);
// `primary`, or `fallback` when `primary` is null or absent.
QJsonValue either(const QJsonObject &o, const QString &primary, const QString &fallback);
// The first expanded record of a relation, or an empty object.
QJsonObject expanded(const QJsonObject &record, const QString &relation);
// A local column value as JSON; nulls stay null.
QJsonValue toJson(const QVariant &value);
QString jsonText(const QJsonObject &o);

// The rows of a pulled field record, target-pest link and photo (see
// sync_row_mapping.cpp); a photo row points at its local copy in `photos`
// when one exists. Each throws AppException for a record without an id.
QVariantMap pulledLapanganRow(const QJsonObject &record);
QVariantMap pulledLinkRow(const QJsonObject &record);
QVariantMap pulledFotoRow(const QJsonObject &record, const QDir &photos);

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

} // namespace sync_internal
