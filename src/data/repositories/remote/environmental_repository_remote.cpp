/*
 * Reads four master lists from the server in full through readSorted, converting each record with
 * the model's fromRecord; plants are sorted by nama_umum and the other three lists by name.
 */
#include "data/repositories/remote/environmental_repository_remote.h"

#include "core/network/pocketbase_service.h"

namespace
{

const QString kTanaman = QStringLiteral("fit_tanaman");
const QString kBagianSampel = QStringLiteral("fit_bagian_sampel");
const QString kEkosistem = QStringLiteral("fit_ekosistem");
const QString kOptTarget = QStringLiteral("fit_opt_target");
const QString kNamaUmum = QStringLiteral("nama_umum");
const QString kName = QStringLiteral("name");

// Works for any model that has a static fromRecord taking one QJsonObject; the sort field goes to
// the server unchanged.
template <typename Model>
QCoro::Task<QList<Model>> readSorted(PocketBaseService &service, QString collection, QString sort)
{
    PbListOptions opts;
    opts.sort = sort;
    const QList<QJsonObject> records = co_await service.client()->getFullList(collection, opts);
    QList<Model> out;
    out.reserve(records.size());
    for (const QJsonObject &record : records)
        out.append(Model::fromRecord(record));
    co_return out;
}

} // namespace

QCoro::Task<QList<TanamanModel>> EnvironmentalRepositoryRemote::getTanaman()
{
    // Sorted by nama_umum, the only one of these lists not sorted by name.
    co_return co_await readSorted<TanamanModel>(m_service, kTanaman, kNamaUmum);
}

QCoro::Task<QList<BagianSampelModel>> EnvironmentalRepositoryRemote::getBagianSampel()
{
    co_return co_await readSorted<BagianSampelModel>(m_service, kBagianSampel, kName);
}

QCoro::Task<QList<EkosistemModel>> EnvironmentalRepositoryRemote::getEkosistem()
{
    co_return co_await readSorted<EkosistemModel>(m_service, kEkosistem, kName);
}

QCoro::Task<QList<OPTTargetModel>> EnvironmentalRepositoryRemote::getOPTTarget()
{
    co_return co_await readSorted<OPTTargetModel>(m_service, kOptTarget, kName);
}
