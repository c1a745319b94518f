/*
 * Helpers the upload calls when a row cannot go up or gets a new key. They move waiting photos and
 * links onto a field record's new server id and write a refusal or conflict onto the field
 * record's row. They also count uploads that got no answer, and turn an upload error into a
 * refusal reason or into nothing. Each database write goes through m_db.
 */
#include "core/network/create_once.h"
#include "core/network/db_helper.h"
#include "core/network/pocketbase_client.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <functional>

using namespace sync_internal;

// createdIds maps a local key to the id the server gave the record on create. Only rows still
// waiting (is_synced 0) are moved, so their own upload names the server's id.
QCoro::Task<void> SyncService::_repointWaitingRows(QHash<QString, QString> createdIds)
{
    if (createdIds.isEmpty())
        co_return;
    // All the updates for every pair form one body handed to a single m_db.transaction call. The
    // lambda captures createdIds by reference, which stays valid because the call is awaited
    // inside this coroutine.
    const std::function<void(QSqlDatabase &)> repoint = [&](QSqlDatabase &db) {
        for (auto it = createdIds.cbegin(); it != createdIds.cend(); ++it) {
            runQuery(db, QStringLiteral("UPDATE fit_foto SET id_lap = ? WHERE id_lap = ? AND is_synced = 0"),
                     {it.value(), it.key()});
            runQuery(db,
                     QStringLiteral("UPDATE fit_data_opt_target SET id_data_lapangan = ? "
                                    "WHERE id_data_lapangan = ? AND is_synced = 0"),
                     {it.value(), it.key()});
        }
    };
    co_await m_db.transaction(repoint);
}

QString SyncService::refusalReason(const std::exception &error)
{
    // Another record under the row's id: it stays waiting, with the reason.
    if (const auto *taken = dynamic_cast<const RecordIdTakenError *>(&error))
        return taken->message();
    // An empty reason tells the caller the error is no refusal: anything not a
    // PocketBaseException, or a network error. A refusal reads as the server message followed by
    // its per-field messages.
    const auto *pb = dynamic_cast<const PocketBaseException *>(&error);
    if (!pb || pb->isNetworkError())
        return {};
    return pb->message() + pb->fieldMessages();
}

QCoro::Task<void> SyncService::_noteRefusal(QString idLap, QString reason)
{
    QVariantMap values;
    values.insert(QStringLiteral("sync_error"), reason);
    const QVariantList args{idLap};
    // Writes only sync_error, leaving sync_conflict as it was.
    co_await m_db.update(kLapangan, values, QStringLiteral("id_lap = ?"), args);
}

QCoro::Task<void> SyncService::_noteConflict(QString idLap, QString reason)
{
    QVariantMap values;
    values.insert(QStringLiteral("sync_error"), reason);
    values.insert(QStringLiteral("sync_conflict"), 1);
    const QVariantList args{idLap};
    co_await m_db.update(kLapangan, values, QStringLiteral("id_lap = ?"), args);
}

void SyncService::noteNotSent(const std::exception &error)
{
    // Post-increment: the text is taken only on the first failure of the run, and later failures
    // just raise the count.
    if (m_notSent++ == 0)
        m_notSentError = errorText(error);
}

QCoro::Task<QString> SyncService::sampleCodeOf(QString key)
{
    DbQueryOptions byKey;
    // The key may be either a local id or a server id. When no row matches, or its code is empty,
    // the key itself is returned.
    byKey.where = QStringLiteral("id_lap = ? OR server_id = ?");
    byKey.whereArgs = QVariantList{key, key};
    byKey.limit = 1;
    const QList<QVariantMap> rows = co_await m_db.query(kLapangan, byKey);
    const QString code =
        rows.isEmpty() ? QString() : rows.first().value(QStringLiteral("kode_sampel_lapangan")).toString();
    co_return code.isEmpty() ? key : code;
}
