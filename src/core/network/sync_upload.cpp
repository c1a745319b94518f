/*
 * Uploads the rows of the run's account that wait for upload in three steps: field records, then
 * photos, then target-pest links. Each row is created through createOnce, under its own key when
 * that key has the new-record shape. A field record that stays waiting (conflict, refusal or no
 * answer) goes into notUploaded, and its photos and links are skipped, so nothing goes up pointing
 * at a local key. createdIds maps each record created in this push to its server id, for the later
 * steps and for _repointWaitingRows. Refusals and conflicts go to m_held, while failures with no
 * answer are only counted through noteNotSent. Each successful create marks its row synced and
 * stores the server id.
 */
#include "core/network/create_once.h"
#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/network/waiting_rows.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.
//
// A waiting row's key is the id it is created under (see createOnce): a
// create whose answer was lost, in this run, an earlier one or the capture
// form's direct save, is found on the server by the next attempt and counts
// as done. Rows of older files kept under keys "local-…" are created without
// an id and take the server's.

namespace
{

// The id a waiting row is created under; none for an older local key.
void putRowId(QJsonObject &body, const QVariant &key)
{
    const QString id = key.toString();
    // A key without that shape leaves the body without an id, so the server chooses the record's
    // id.
    if (isNewRecordIdShape(id))
        body.insert(QStringLiteral("id"), id);
}

} // namespace

using namespace sync_internal;

// ---------------------------------------------------------------- push

QCoro::Task<void> SyncService::_pushData()
{
    // Only the rows of the run's account go up, under its session; without
    // an account nothing does.
    checkAccountUnchanged();
    // This is copied after checkAccountUnchanged has confirmed that the signed-in account is still
    // the run's account.
    const QString account = m_runAccount;
    // With no account the filter reads "is_synced = 0 AND 0", which matches no row, so all three
    // steps find nothing. Otherwise the ownership condition is bound to the account as its one
    // argument.
    const auto waitingOf = [&account](const QString &owned) {
        DbQueryOptions options;
        options.where = QStringLiteral("is_synced = 0 AND ") + (account.isEmpty() ? QStringLiteral("0") : owned);
        if (!account.isEmpty())
            options.whereArgs = QVariantList{account};
        return options;
    };
    if (account.isEmpty()) {
        TLOG << "Sync: Nobody is signed in; nothing is uploaded";
    } else {
        const int adopted = co_await WaitingRows::adoptOwnerless(m_db, account);
        if (adopted > 0)
            TLOG << "Sync: " << adopted << " waiting records without an owner are uploaded as " << account;
    }

    // Step A: field records.
    setSyncStatus(QStringLiteral("Pushing local data to server..."));
    // Covers only this push. m_uploadedIds keeps the same pairs across runs for uploadedServerId.
    QHash<QString, QString> createdIds; // id_lap -> new server id, this push only
    const DbQueryOptions unsynced = waitingOf(WaitingRows::recordOwned());
    const QList<QVariantMap> lapangan = co_await m_db.query(kLapangan, unsynced);
    setSyncStatus(QStringLiteral("Pushing %1 field records...").arg(lapangan.size()));
    // Records that stay waiting: their photos and links wait with them
    // rather than go up pointing at a local key.
    QSet<QString> notUploaded;
    for (const QVariantMap &row : lapangan) {
        const QString idLap = row.value(QStringLiteral("id_lap")).toString();
        QString code = row.value(QStringLiteral("kode_sampel_lapangan")).toString();
        // Falls back to the local key so a held entry always names the record.
        if (code.isEmpty())
            code = idLap;
        // A conflicted row makes no request at all. Its stored sync_error is reported as the
        // reason.
        if (row.value(QStringLiteral("sync_conflict")).toInt() == 1) {
            // The officer decides; until then nothing of it goes up.
            TLOG << "Skipping lapangan record " << idLap << ": in conflict with the server's record";
            notUploaded.insert(idLap);
            m_held.append({HeldRecord::Conflict, HeldRecord::Record, idLap, code,
                           row.value(QStringLiteral("sync_error")).toString()});
            continue;
        }
        QString refusal;
        bool conflict = false;
        try {
            QJsonObject body;
            // These local bookkeeping columns stay out of the body. Every other column is sent as
            // it stands, so a column added to the local table is uploaded too.
            static const QSet<QString> excluded = {QStringLiteral("id_lap"),       QStringLiteral("server_id"),
                                                   QStringLiteral("is_synced"),    QStringLiteral("created"),
                                                   QStringLiteral("updated"),      QStringLiteral("sync_error"),
                                                   QStringLiteral("sync_conflict")};
            for (auto it = row.cbegin(); it != row.cend(); ++it)
                if (!excluded.contains(it.key()))
                    body.insert(it.key(), toJson(it.value()));
            // id_lap itself is excluded above and comes back only as the body's id, through the
            // shape check.
            putRowId(body, row.value(QStringLiteral("id_lap")));
            const QJsonObject created = co_await createOnce(m_pocketBase.client(), kLapangan, body);
            const QString newId = created.value(QStringLiteral("id")).toString();
            QVariantMap values;
            values.insert(QStringLiteral("server_id"), newId);
            values.insert(QStringLiteral("is_synced"), 1);
            // A null string clears the reason left by an earlier refusal.
            values.insert(QStringLiteral("sync_error"), QVariant(QMetaType::fromType<QString>()));
            const QVariantList args{row.value(QStringLiteral("id_lap"))};
            // The row keeps its local key. server_id holds the server's id until a pull rekeys the
            // row.
            co_await m_db.update(kLapangan, values, QStringLiteral("id_lap = ?"), args);
            createdIds.insert(idLap, newId);
            m_uploadedIds.insert(idLap, newId);
            emit recordUploaded(idLap, newId);
            // Skips the failure bookkeeping below, which handles every path that reaches it.
            continue;
        } catch (const RecordChangedOnServerError &e) {
            TLOG << "Failed to push lapangan record " << idLap << ": " << e.message();
            refusal = e.message();
            conflict = true;
        } catch (const std::exception &e) {
            TLOG << "Failed to push lapangan record " << idLap << ": " << errorText(e);
            // An empty reason means no server answer. The row is counted as not sent, gets no held
            // entry and keeps its sync_error.
            refusal = refusalReason(e);
            if (refusal.isEmpty())
                noteNotSent(e);
        }
        // Every failure lands here, including unsent rows, so the record's photos and links also
        // wait this run.
        notUploaded.insert(idLap);
        if (conflict) {
            co_await _noteConflict(idLap, refusal);
            m_held.append({HeldRecord::Conflict, HeldRecord::Record, idLap, code, refusal});
        } else if (!refusal.isEmpty()) {
            co_await _noteRefusal(idLap, refusal);
            m_held.append({HeldRecord::Refused, HeldRecord::Record, idLap, code, refusal});
        }
    }

    // Step B: photos.
    const DbQueryOptions unsyncedFotos = waitingOf(WaitingRows::photoOwned());
    const QList<QVariantMap> fotos = co_await m_db.query(kFoto, unsyncedFotos);
    setSyncStatus(QStringLiteral("Pushing %1 photos...").arg(fotos.size()));
    for (const QVariantMap &row : fotos) {
        const QString idFot = row.value(QStringLiteral("id_fot")).toString();
        // Skipped photos are neither held nor counted. They go up in a later run together with
        // their record.
        if (notUploaded.contains(row.value(QStringLiteral("id_lap")).toString())) {
            TLOG << "Skipping foto record " << idFot << ": its field record is not uploaded yet";
            continue;
        }
        QString refusal;
        try {
            const QVariant idLap = row.value(QStringLiteral("id_lap"));
            QVariant remote = idLap;
            // Parent id: first this push's map, else the parent row's server_id, else the local
            // key as it is. For example, a parent created now as "s1" gives "s1", and one uploaded
            // earlier with server_id "s0" gives "s0".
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
            putRowId(body, row.value(QStringLiteral("id_fot")));
            body.insert(QStringLiteral("id_data_lapangan"), toJson(remote));
            body.insert(QStringLiteral("latitude"), toJson(row.value(QStringLiteral("latitude"))));
            body.insert(QStringLiteral("longitude"), toJson(row.value(QStringLiteral("longitude"))));
            const QString filePath = row.value(QStringLiteral("file_path")).toString();
            // A photo whose path is empty or no longer a file is still created, just without a
            // file.
            const bool hasFile = !filePath.isEmpty() && QFileInfo(filePath).isFile();
            QList<PbFile> files;
            if (hasFile) {
                QFile file(filePath);
                // The thrown AppException is caught below, where it is not a server answer, so the
                // photo counts as not sent.
                if (!file.open(QIODevice::ReadOnly))
                    throw AppException(QStringLiteral("Cannot read %1: %2").arg(filePath, file.errorString()));
                files.append(PbFile{QStringLiteral("file"), QFileInfo(filePath).fileName(), file.readAll(),
                                    QStringLiteral("application/octet-stream")});
            }

            const QJsonObject created = co_await createOnce(m_pocketBase.client(), kFoto, body, files);
            const QString newId = created.value(QStringLiteral("id")).toString();

            QString newPath = filePath;
            if (hasFile) {
                // The new id becomes a file name, so it is checked first. When the check fails the
                // photo keeps its old file and path.
                if (!pbIsRecordId(newId)) {
                    TLOG << "Failed to rename local photo on sync: the new record id is not a valid file name";
                } else {
                    const QString target = QFileInfo(filePath).dir().filePath(newId + QStringLiteral(".jpg"));
                    QFile file(filePath);
                    // Compares the files the two paths name, so a photo already saved as
                    // "{id}.jpg" is not renamed onto itself.
                    if (QFileInfo(target) == QFileInfo(filePath))
                        newPath = target; // kept under its id from the start
                    else if (file.rename(target))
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
            continue;
        } catch (const std::exception &e) {
            TLOG << "Failed to push foto record " << idFot << ": " << errorText(e);
            refusal = refusalReason(e);
            if (refusal.isEmpty())
                noteNotSent(e);
        }
        // A refused photo is reported under its field record's key and sample code. Its own row is
        // not marked.
        if (!refusal.isEmpty()) {
            const QString owner = row.value(QStringLiteral("id_lap")).toString();
            const QString code = co_await sampleCodeOf(owner);
            m_held.append({HeldRecord::Refused, HeldRecord::Photo, owner, code, refusal});
        }
    }

    // Step C: target-pest links.
    const DbQueryOptions unsyncedLinks = waitingOf(WaitingRows::linkOwned());
    const QList<QVariantMap> links = co_await m_db.query(kOptLink, unsyncedLinks);
    setSyncStatus(QStringLiteral("Pushing %1 OPT target records...").arg(links.size()));
    // The target ids are read once for the whole loop. A link to a target missing locally is
    // skipped below, before any request.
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
        // A link missing either side is skipped every run and never reported in the outcome.
        if (localV.isNull() || targetV.isNull()) {
            TLOG << "Skipping OPT target record " << id << ": missing required fields";
            continue;
        }
        if (notUploaded.contains(local)) {
            TLOG << "Skipping OPT target record " << id << ": its field record is not uploaded yet";
            continue;
        }
        // Declared outside the try so the handler can log the body that was sent.
        QJsonObject body;
        QString refusal;
        try {
            QString remote;
            // The record is resolved as for photos, but an empty server_id also falls back to the
            // local key. For example, parent "L1" created now as "s1" gives "s1", and an unsynced
            // parent gives "L1".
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
            // Reached only when id_data_lapangan holds an empty string, since null was excluded
            // above.
            if (remote.isEmpty()) {
                TLOG << "Skipping OPT target record " << id << ": invalid remote ID mapping (local: " << local
                     << ", remote: " << remote << ")";
                continue;
            }
            putRowId(body, row.value(QStringLiteral("id")));
            body.insert(QStringLiteral("id_data_lapangan"), remote);
            body.insert(QStringLiteral("id_opt_target"), target);
            TLOG << "Creating OPT target with body: " << jsonText(body);
            const QJsonObject created = co_await createOnce(m_pocketBase.client(), kOptLink, body);
            const QString newId = created.value(QStringLiteral("id")).toString();
            QVariantMap values;
            values.insert(QStringLiteral("server_id"), newId);
            values.insert(QStringLiteral("is_synced"), 1);
            const QVariantList args{row.value(QStringLiteral("id"))};
            co_await m_db.update(kOptLink, values, QStringLiteral("id = ?"), args);
            TLOG << "Successfully pushed OPT target record " << id << " -> " << newId;
            continue;
        } catch (const std::exception &e) {
            TLOG << "Failed to push OPT target record " << id << ": " << errorText(e);
            TLOG << "Request body was: " << jsonText(body);
            refusal = refusalReason(e);
            if (refusal.isEmpty())
                noteNotSent(e);
        }
        if (!refusal.isEmpty()) {
            // A refused link is reported under its field record, like a photo.
            const QString code = co_await sampleCodeOf(local);
            m_held.append({HeldRecord::Refused, HeldRecord::Link, local, code, refusal});
        }
    }

    // Rows that could not follow their record keep pointing at it after the
    // next pull renames its row.
    co_await _repointWaitingRows(createdIds);
}
