/*
 * Wraps a server-backed region repository so that each of the four levels, from province down to
 * village, is asked of the server first. Through LocalMasterCopy::orLocalCopy, a level can fall
 * back to its mst_ table ordered by name. Each level is described by a Source naming the table and
 * the sort column. Below provinces, the Source also names the parent column and the parent id that
 * narrow the rows. Every call hands orLocalCopy the one m_localCopy flag, so isLocalCopy()
 * reflects whichever level was read last.
 */
#include "data/repositories/local/admin_region_repository_offline.h"

#include "data/repositories/local/local_master_copy.h"

using LocalMasterCopy::orLocalCopy;
using LocalMasterCopy::Source;

namespace
{

// Local rows go through the model's own fromJson; a failure there is not caught and reaches the
// caller.
template <typename Model> Model fromLocal(const QJsonObject &record)
{
    return Model::fromJson(record);
}

// Provinces have no parent, so the null column becomes an empty name and the parent id is empty.
// For example, level("mst_kabupaten", "id_provinsi", id) narrows the rows to those whose
// id_provinsi equals id.
Source level(const char *table, const char *parentColumn = nullptr, const QString &parentId = {})
{
    return Source{QLatin1String(table), QStringLiteral("name"), parentColumn ? QLatin1String(parentColumn) : QString(),
                  parentId};
}

} // namespace

AdminRegionRepositoryOffline::AdminRegionRepositoryOffline(AdminRegionRepository &remote, DbHelper &db)
    : m_remote(remote), m_db(db)
{
}

// m_ownedRemote is declared before m_remote, so it is initialised first and the reference binds to
// the moved-in object; reordering those members in the header would bind it through an empty
// pointer.
AdminRegionRepositoryOffline::AdminRegionRepositoryOffline(std::unique_ptr<AdminRegionRepository> remote, DbHelper &db)
    : m_ownedRemote(std::move(remote)), m_remote(*m_ownedRemote), m_db(db)
{
}

AdminRegionRepositoryOffline::~AdminRegionRepositoryOffline() = default;

QCoro::Task<QList<MstProvinsiModel>> AdminRegionRepositoryOffline::getProvinsi()
{
    const Source source = level("mst_provinsi");
    // The server read is started here and its task handed to orLocalCopy, together with how to
    // read the local table and where to record which source answered.
    co_return co_await orLocalCopy<MstProvinsiModel>(m_remote.getProvinsi(), m_db, source, &fromLocal<MstProvinsiModel>,
                                                     &m_localCopy);
}

QCoro::Task<QList<MstKabupatenModel>> AdminRegionRepositoryOffline::getKabupaten(QString idProvinsi)
{
    const Source source = level("mst_kabupaten", "id_provinsi", idProvinsi);
    co_return co_await orLocalCopy<MstKabupatenModel>(m_remote.getKabupaten(idProvinsi), m_db, source,
                                                      &fromLocal<MstKabupatenModel>, &m_localCopy);
}

QCoro::Task<QList<MstKecamatanModel>> AdminRegionRepositoryOffline::getKecamatan(QString idKabupaten)
{
    const Source source = level("mst_kecamatan", "id_kabupaten", idKabupaten);
    co_return co_await orLocalCopy<MstKecamatanModel>(m_remote.getKecamatan(idKabupaten), m_db, source,
                                                      &fromLocal<MstKecamatanModel>, &m_localCopy);
}

QCoro::Task<QList<MstKelurahanModel>> AdminRegionRepositoryOffline::getKelurahan(QString idKecamatan)
{
    const Source source = level("mst_kelurahan", "id_kecamatan", idKecamatan);
    co_return co_await orLocalCopy<MstKelurahanModel>(m_remote.getKelurahan(idKecamatan), m_db, source,
                                                      &fromLocal<MstKelurahanModel>, &m_localCopy);
}
