#pragma once

#include "data/models/admin_region_model.h"

#include <QList>
#include <QString>

#include <QCoroTask>

// The administrative region hierarchy: every list complete and sorted by
// name. Failures reach the caller unchanged.
class AdminRegionRepository
{
public:
    virtual ~AdminRegionRepository() = default;

    virtual QCoro::Task<QList<MstProvinsiModel>> getProvinsi() = 0;
    virtual QCoro::Task<QList<MstKabupatenModel>> getKabupaten(QString idProvinsi) = 0;
    virtual QCoro::Task<QList<MstKecamatanModel>> getKecamatan(QString idKabupaten) = 0;
    virtual QCoro::Task<QList<MstKelurahanModel>> getKelurahan(QString idKecamatan) = 0;

    // Whether the last list read came from the local copy on this device
    // instead of the server (which gave no answer).
    virtual bool isLocalCopy() const { return false; }
};
