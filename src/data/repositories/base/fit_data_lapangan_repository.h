#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_foto_model.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

// The values a field record is created or changed with: the columns of
// the field record table other than its id, sync flag and dates.
struct FitDataLapanganFields {
#define TORVELA_FIELDS_MEMBER(member, key, kind) TORVELA_COLUMN_WRITTEN_##kind(TORVELA_COLUMN_MEMBER_##kind(member))
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_FIELDS_MEMBER)
#undef TORVELA_FIELDS_MEMBER
};

// A field record captured without a connection, as the local database holds
// it until the next synchronisation run uploads it.
struct PendingFieldRecord {
    FitDataLapanganModel record; // id: the local key (`id_lap`), isSynced false
    // Why the server refused the last upload; empty when it was not tried
    // yet or failed only for lack of a connection.
    QString syncError;
    // The server holds a record under this id that was worked on there
    // since this device first sent it (syncError says how): the upload
    // waits until the officer keeps the server's version or sends this one
    // as a new record.
    bool syncConflict = false;
};

// Field records with their photos and target-pest links, on the server.
class FitDataLapanganRepository
{
public:
    virtual ~FitDataLapanganRepository() = default;

    // One page of field records, newest first. An empty region or unit, or
    // no year, means no condition on it. Fails with
    // "Gagal ambil data secara online: {error}".
    virtual QCoro::Task<QList<FitDataLapanganModel>> getAllFitDataLapangan(QString idRegional, QString idUpt, int page,
                                                                           int perPage, std::optional<int> year) = 0;
    // Creates the record under `id`, chosen by the caller with
    // newRecordId() (core/network/create_once.h) and kept for every attempt
    // of the same record: an attempt whose answer was lost after the server
    // stored it leaves that record, which a later attempt answers.
    virtual QCoro::Task<FitDataLapanganModel> createFitDataLapangan(QString id, FitDataLapanganFields fields) = 0;
    virtual QCoro::Task<FitDataLapanganModel> updateFitDataLapangan(QString id, FitDataLapanganFields fields) = 0;
    // Deletes the record with its lab results, photos and links. Refused
    // before anything is removed when lab results of the record stay (the
    // signed-in user may not remove them).
    virtual QCoro::Task<void> deleteFitDataLapangan(QString id) = 0;

    // Every photo of a record; `fileName` is the photo's server address.
    virtual QCoro::Task<QList<FitFotoModel>> getPhotosByDataId(QString idDataLapangan) = 0;
    // Reduces and stamps the image, uploads it under an id of its own made
    // here, keeps a local copy.
    virtual QCoro::Task<FitFotoModel> createPhotoRecord(QByteArray imageBytes, QString fileName, QString idDataLapangan,
                                                        double latitude, double longitude) = 0;
    // Deletes the photo record and its local copy.
    virtual QCoro::Task<void> deletePhotoRecord(QString id) = 0;

    // Names of the record's target pests, each once, in link order; an
    // empty list when they cannot be read.
    virtual QCoro::Task<QStringList> getOPTTargetNamesByDataId(QString idDataLapangan) = 0;
    // Replaces the record's target-pest links (each new link with an id of
    // its own made here).
    virtual QCoro::Task<void> saveOPTTargets(QString idDataLapangan, QStringList optTargetIds) = 0;

    // Records captured without a connection that wait for upload, newest
    // first, with the same conditions as getAllFitDataLapangan(); none
    // unless the repository keeps such records.
    virtual QCoro::Task<QList<PendingFieldRecord>> getPendingFitDataLapangan(QString idRegional, QString idUpt,
                                                                             std::optional<int> year)
    {
        Q_UNUSED(idRegional);
        Q_UNUSED(idUpt);
        Q_UNUSED(year);
        co_return QList<PendingFieldRecord>{};
    }
};
