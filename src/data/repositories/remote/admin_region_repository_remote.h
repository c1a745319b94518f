/*
 * Declares the server-backed region repository; each level is requested anew on every call, with
 * no copy kept here.
 */
#pragma once

#include "data/repositories/base/admin_region_repository.h"

class PocketBaseService;

// Reads the region levels `mst_provinsi` … `mst_kelurahan` from the server.
class AdminRegionRepositoryRemote : public AdminRegionRepository
{
public:
    explicit AdminRegionRepositoryRemote(PocketBaseService &service) : m_service(service) {}

    QCoro::Task<QList<MstProvinsiModel>> getProvinsi() override;
    QCoro::Task<QList<MstKabupatenModel>> getKabupaten(QString idProvinsi) override;
    QCoro::Task<QList<MstKecamatanModel>> getKecamatan(QString idKabupaten) override;
    QCoro::Task<QList<MstKelurahanModel>> getKelurahan(QString idKecamatan) override;

private:
    // Borrowed, not owned: the service must outlive this repository.
    PocketBaseService &m_service;
};
