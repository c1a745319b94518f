#pragma once

#include "models/bagian_sampel_model.h"
#include "models/opt_target_model.h"
#include "models/tanaman_model.h"

#include <QJsonObject>
#include <QString>

#include <QCoroTask>

class PocketBaseService;

// Creates, changes and deletes plants, sample parts and target pests for the
// master data pages. Each failure is raised with its own Indonesian message
// followed by the underlying error.
class MasterDataService
{
public:
    explicit MasterDataService(PocketBaseService &service) : m_service(service) {}

    // body: nama_umum, nama_ilmiah, status_asal, tahun (list of year texts)
    QCoro::Task<TanamanModel> createTanaman(QJsonObject body);
    QCoro::Task<TanamanModel> updateTanaman(QString id, QJsonObject body);
    QCoro::Task<void> deleteTanaman(QString id);

    QCoro::Task<BagianSampelModel> createBagianSampel(QString name);
    QCoro::Task<BagianSampelModel> updateBagianSampel(QString id, QString name);
    QCoro::Task<void> deleteBagianSampel(QString id);

    QCoro::Task<OPTTargetModel> createOptTarget(QString name, QString golongan);
    QCoro::Task<OPTTargetModel> updateOptTarget(QString id, QString name, QString golongan);
    QCoro::Task<void> deleteOptTarget(QString id);

    // Master data are mirrored by the synchronisation run; this only logs.
    QCoro::Task<void> syncAllMasterData();

private:
    PocketBaseService &m_service;
};
