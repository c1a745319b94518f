#pragma once

#include "data/models/admin_region_model.h"
#include "providers/state_holder.h"

#include <QList>
#include <QString>

#include <QCoroTask>

class AdminRegionRepository;

// The administrative regions for the cascading region drop-downs: all
// provinces, and the regencies, districts and villages of the province,
// regency and district chosen last. Choosing a level empties the levels
// below it. Loads never fail: a failed level stays as it was (provinces)
// or empty (the others).
//
// Only the latest request of a level counts: when a level is asked again,
// or a level above it changes, before an earlier answer arrived, that
// earlier answer is dropped, so a slow answer for a previous choice never
// overwrites the lists of the current one.
class AdminRegionProvider : public StateHolder
{
    Q_OBJECT
public:
    explicit AdminRegionProvider(AdminRegionRepository &repository, QObject *parent = nullptr);

    const QList<MstProvinsiModel> &provinsiList() const { return m_provinsiList; }
    const QList<MstKabupatenModel> &kabupatenList() const { return m_kabupatenList; }
    const QList<MstKecamatanModel> &kecamatanList() const { return m_kecamatanList; }
    const QList<MstKelurahanModel> &kelurahanList() const { return m_kelurahanList; }

    bool isLoadingProvinsi() const { return m_isLoadingProvinsi; }
    bool isLoadingKabupaten() const { return m_isLoadingKabupaten; }
    bool isLoadingKecamatan() const { return m_isLoadingKecamatan; }
    bool isLoadingKelurahan() const { return m_isLoadingKelurahan; }
    // Any level is loading.
    bool isLoading() const override;

    // Reaches the server only when the list is empty or `forceRefresh`.
    QCoro::Task<void> fetchProvinsi(bool forceRefresh = false);
    // Each does nothing when its list already holds the children of that
    // parent; otherwise it empties its level and the levels below, then
    // loads.
    QCoro::Task<void> fetchKabupaten(QString provinsiId);
    QCoro::Task<void> fetchKecamatan(QString kabupatenId);
    QCoro::Task<void> fetchKelurahan(QString kecamatanId);

private:
    AdminRegionRepository &m_repository;
    QList<MstProvinsiModel> m_provinsiList;
    QList<MstKabupatenModel> m_kabupatenList;
    QList<MstKecamatanModel> m_kecamatanList;
    QList<MstKelurahanModel> m_kelurahanList;
    bool m_isLoadingProvinsi = false;
    bool m_isLoadingKabupaten = false;
    bool m_isLoadingKecamatan = false;
    bool m_isLoadingKelurahan = false;
    // Bumped by every request of the level and of the levels above it.
    quint64 m_provinsiRequest = 0;
    quint64 m_kabupatenRequest = 0;
    quint64 m_kecamatanRequest = 0;
    quint64 m_kelurahanRequest = 0;
};
