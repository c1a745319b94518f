#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class DbHelper;

// Field records that wait for upload: written into the local tables in the
// very row shape the upload phase of the synchronisation engine pushes
// (`is_synced` 0, no `server_id`), with their target-pest links and photos.
//
// Every change of a record together with its links is one SQLite
// transaction, committed before the call returns: a crash or a power cut
// afterwards loses nothing, one before it leaves nothing half written.
// A waiting record, link or photo is kept under the id it will have on the
// server (newRecordId(), made when it is made), so its upload can be sent
// again without making a second copy. Rows of older files may still wait
// under local keys "local-…"; those take the server's id when uploaded.
//
// Waiting records belong to the account that captured them (WaitingRows):
// with an account lookup, every read and change here sees only the signed-in
// account's records, and a new record without `idUser` gets that account.
// A store without the lookup (tools) sees every waiting record.
class FitDataLapanganLocalStore
{
public:
    // `photosDirectory`: where photo files of pending records are kept (the
    // folder of the local photo copies).
    FitDataLapanganLocalStore(DbHelper &db, QString photosDirectory);

    // A key of the older kind ("local-…"), never a server id.
    static bool isLegacyLocalId(const QString &id);
    QString photosDirectory() const { return m_photosDirectory; }

    // Writes a new pending record with links to `optTargetIds` (empty ids
    // are left out); with the key of a pending record, replaces its values
    // and links and keeps its creation time. Fails (AppException) when that
    // key is not a pending record any more.
    QCoro::Task<FitDataLapanganModel> savePending(FitDataLapanganFields fields, QStringList optTargetIds,
                                                  QString idLap = {});
    // Writes a new pending record under `id` (the id a direct save already
    // sent, or a new one), with its links. Fails when a row holds that key.
    QCoro::Task<FitDataLapanganModel> createPending(QString id, FitDataLapanganFields fields, QStringList optTargetIds);

    // Every pending record, newest first.
    QCoro::Task<QList<PendingFieldRecord>> pendingRecords();
    QCoro::Task<std::optional<PendingFieldRecord>> pendingRecord(QString idLap);
    // The server id of a record captured offline and uploaded since: from
    // its row while that keeps the local key, else from the lookup below
    // (the pull gives the row the server id as its key); empty otherwise.
    QCoro::Task<QString> uploadedServerId(QString idLap);
    // Where uploaded local keys are remembered beyond their rows (the
    // synchronisation engine's SyncService::uploadedServerId).
    void setUploadedIdLookup(std::function<QString(const QString &)> lookup) { m_uploadedIds = std::move(lookup); }
    // Who is signed in (the account id; empty: nobody).
    void setAccountLookup(std::function<QString()> lookup) { m_account = std::move(lookup); }

    // Names of the record's target pests from the local master table, in
    // link order, each once.
    QCoro::Task<QStringList> targetNames(QString idLap);
    // Photos kept for a pending record; `fileName` is the local file.
    QCoro::Task<QList<FitFotoModel>> photos(QString idLap);
    // Reduces and stamps the image as an upload does and keeps it as a
    // pending photo row and file.
    QCoro::Task<FitFotoModel> addPhoto(QByteArray imageBytes, QString idLap, double latitude, double longitude);
    QCoro::Task<bool> isPendingPhoto(QString idFot);
    QCoro::Task<void> deletePhoto(QString idFot);
    // Removes a pending record with its links, photo rows and photo files.
    QCoro::Task<void> deletePending(QString idLap);

private:
    QCoro::Task<FitDataLapanganModel> writePending(QString key, bool creating, FitDataLapanganFields fields,
                                                   QStringList optTargetIds);

    DbHelper &m_db;
    QString m_photosDirectory;
    std::function<QString(const QString &)> m_uploadedIds;
    std::function<QString()> m_account;

    // " AND {owned}" with its argument appended to `args`, for the waiting
    // record rows of the signed-in account; empty without a lookup.
    QString ownedClause(QVariantList &args) const;
};
