/*
 * Reads the four administrative region levels from the server, each sorted by name. regionRecords
 * builds the list request and adds a parent filter for every level below the province. readAll
 * converts each record through the model's fromJson. A caller walks the levels downwards, passing
 * the id chosen at one level as the parent of the next.
 */
#include "data/repositories/remote/admin_region_repository_remote.h"

#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"

namespace
{

const QString kProvinsi = QStringLiteral("mst_provinsi");
const QString kKabupaten = QStringLiteral("mst_kabupaten");
const QString kKecamatan = QStringLiteral("mst_kecamatan");
const QString kKelurahan = QStringLiteral("mst_kelurahan");
const QString kIdProvinsi = QStringLiteral("id_provinsi");
const QString kIdKabupaten = QStringLiteral("id_kabupaten");
const QString kIdKecamatan = QStringLiteral("id_kecamatan");

// Every record of a region level, sorted by name, optionally below a parent.
QCoro::Task<QList<QJsonObject>> regionRecords(PocketBaseService &service, QString collection, QString parentField,
                                              QString parentId)
{
    PbListOptions opts;
    opts.sort = QStringLiteral("name");
    // The parent id is bound through the {:parent} placeholder of pbFilter rather than pasted into
    // the filter text; an empty parentField means no filter at all.
    if (!parentField.isEmpty())
        opts.filter = pbFilter(parentField + QStringLiteral(" = {:parent}"), {{QStringLiteral("parent"), parentId}});
    co_return co_await service.client()->getFullList(collection, opts);
}

template <typename Model> QList<Model> readAll(const QList<QJsonObject> &records)
{
    QList<Model> out;
    out.reserve(records.size());
    for (const QJsonObject &record : records)
        out.append(Model::fromJson(record));
    return out;
}

} // namespace

QCoro::Task<QList<MstProvinsiModel>> AdminRegionRepositoryRemote::getProvinsi()
{
    // Provinces are the top level, so both parent arguments are empty.
    co_return readAll<MstProvinsiModel>(co_await regionRecords(m_service, kProvinsi, QString(), QString()));
}

QCoro::Task<QList<MstKabupatenModel>> AdminRegionRepositoryRemote::getKabupaten(QString idProvinsi)
{
    co_return readAll<MstKabupatenModel>(co_await regionRecords(m_service, kKabupaten, kIdProvinsi, idProvinsi));
}

QCoro::Task<QList<MstKecamatanModel>> AdminRegionRepositoryRemote::getKecamatan(QString idKabupaten)
{
    co_return readAll<MstKecamatanModel>(co_await regionRecords(m_service, kKecamatan, kIdKabupaten, idKabupaten));
}

QCoro::Task<QList<MstKelurahanModel>> AdminRegionRepositoryRemote::getKelurahan(QString idKecamatan)
{
    co_return readAll<MstKelurahanModel>(co_await regionRecords(m_service, kKelurahan, kIdKecamatan, idKecamatan));
}
