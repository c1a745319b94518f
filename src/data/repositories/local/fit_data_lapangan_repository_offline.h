#pragma once

#include "data/repositories/base/fit_data_lapangan_repository.h"

#include <memory>

class FitDataLapanganLocalStore;

// The field data repository of the application: the server's records through
// `remote`, and the records captured without a connection through `store`
// until they are uploaded. Every operation that names a record or photo
// still waiting on this device works on its local rows; once the
// synchronisation run has uploaded it, it goes to the server under the same
// id (under the server's new id for a row of an older file kept under a
// local key "local-…").
class FitDataLapanganRepositoryOffline : public FitDataLapanganRepository
{
public:
    FitDataLapanganRepositoryOffline(FitDataLapanganRepository &remote, FitDataLapanganLocalStore &store);
    // The same, owning the server repository.
    FitDataLapanganRepositoryOffline(std::unique_ptr<FitDataLapanganRepository> remote,
                                     FitDataLapanganLocalStore &store);
    ~FitDataLapanganRepositoryOffline() override;

    FitDataLapanganRepository &remote() const { return m_remote; }
    FitDataLapanganLocalStore &store() const { return m_store; }

    QCoro::Task<QList<FitDataLapanganModel>> getAllFitDataLapangan(QString idRegional, QString idUpt, int page,
                                                                   int perPage, std::optional<int> year) override;
    QCoro::Task<FitDataLapanganModel> createFitDataLapangan(QString id, FitDataLapanganFields fields) override;
    QCoro::Task<FitDataLapanganModel> updateFitDataLapangan(QString id, FitDataLapanganFields fields) override;
    QCoro::Task<void> deleteFitDataLapangan(QString id) override;
    QCoro::Task<QList<FitFotoModel>> getPhotosByDataId(QString idDataLapangan) override;
    QCoro::Task<FitFotoModel> createPhotoRecord(QByteArray imageBytes, QString fileName, QString idDataLapangan,
                                                double latitude, double longitude) override;
    QCoro::Task<void> deletePhotoRecord(QString id) override;
    QCoro::Task<QStringList> getOPTTargetNamesByDataId(QString idDataLapangan) override;
    QCoro::Task<void> saveOPTTargets(QString idDataLapangan, QStringList optTargetIds) override;
    QCoro::Task<QList<PendingFieldRecord>> getPendingFitDataLapangan(QString idRegional, QString idUpt,
                                                                     std::optional<int> year) override;

private:
    // Whether the record `id` still waits on this device (`pending`), else
    // its server id: `id` itself, or for a local key of an older file the id
    // it was uploaded under (empty when not known).
    struct Target {
        bool pending = false;
        QString serverId;
    };
    QCoro::Task<Target> resolve(QString id);

    std::unique_ptr<FitDataLapanganRepository> m_ownedRemote;
    FitDataLapanganRepository &m_remote;
    FitDataLapanganLocalStore &m_store;
};
