#pragma once

#include "data/repositories/base/admin_region_repository.h"

#include <memory>

class DbHelper;

// The administrative regions of the application: from the server through
// `remote`; when the server gives no answer at all (not when it refuses),
// from the region tables of the local database (seeded with every region
// and kept by the synchronisation), sorted by name as the server sorts
// them. A refusal, or no answer while the local level is empty, fails as
// the server's read failed.
class AdminRegionRepositoryOffline : public AdminRegionRepository
{
public:
    AdminRegionRepositoryOffline(AdminRegionRepository &remote, DbHelper &db);
    // The same, owning the server repository.
    AdminRegionRepositoryOffline(std::unique_ptr<AdminRegionRepository> remote, DbHelper &db);
    ~AdminRegionRepositoryOffline() override;

    QCoro::Task<QList<MstProvinsiModel>> getProvinsi() override;
    QCoro::Task<QList<MstKabupatenModel>> getKabupaten(QString idProvinsi) override;
    QCoro::Task<QList<MstKecamatanModel>> getKecamatan(QString idKabupaten) override;
    QCoro::Task<QList<MstKelurahanModel>> getKelurahan(QString idKecamatan) override;
    bool isLocalCopy() const override { return m_localCopy; }

private:
    std::unique_ptr<AdminRegionRepository> m_ownedRemote;
    AdminRegionRepository &m_remote;
    DbHelper &m_db;
    bool m_localCopy = false;
};
