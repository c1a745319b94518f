/*
 * Wraps a server-backed environment repository. Each of its four lists comes from the server or,
 * through LocalMasterCopy::orLocalCopy, from a local master table when the server gives no answer.
 * Each list names its table and sort column in a Source with no parent filter. Each list also owns
 * the m_localCopy slot indexed by its List value, so isLocalCopy(list) answers per list rather
 * than for the last read overall. Local rows become models through fromLocal, which retries rows
 * whose dates the model rejects.
 */
#include "data/repositories/local/environmental_repository_offline.h"

#include "data/repositories/local/local_master_copy.h"

using LocalMasterCopy::orLocalCopy;
using LocalMasterCopy::Source;

namespace
{

// A local row's dates may be in a form the model refuses (seeded or older
// rows): the list still shows it, dated now.
template <typename Model> Model fromLocal(const QJsonObject &record)
{
    // The full row is tried first; only an AppException from the model leads to the undated retry,
    // and any other exception passes straight through.
    try {
        return Model::fromRecord(record);
    } catch (const AppException &) {
        // The copy without created and updated is parsed again; if that still throws, the second
        // AppException escapes to the caller.
        QJsonObject undated = record;
        undated.remove(QStringLiteral("created"));
        undated.remove(QStringLiteral("updated"));
        return Model::fromRecord(undated);
    }
}

// Sorts by name with no parent column or id; fit_tanaman sorts by nama_umum, so getTanaman builds
// its Source directly.
Source byName(const char *table)
{
    return Source{QLatin1String(table), QStringLiteral("name"), {}, {}};
}

} // namespace

EnvironmentalRepositoryOffline::EnvironmentalRepositoryOffline(EnvironmentalRepository &remote, DbHelper &db)
    : m_remote(remote), m_db(db)
{
}

// m_ownedRemote is declared before m_remote, so it is initialised first and the reference binds to
// the moved-in object rather than to an empty pointer.
EnvironmentalRepositoryOffline::EnvironmentalRepositoryOffline(std::unique_ptr<EnvironmentalRepository> remote,
                                                               DbHelper &db)
    : m_ownedRemote(std::move(remote)), m_remote(*m_ownedRemote), m_db(db)
{
}

EnvironmentalRepositoryOffline::~EnvironmentalRepositoryOffline() = default;

QCoro::Task<QList<TanamanModel>> EnvironmentalRepositoryOffline::getTanaman()
{
    const Source source{QStringLiteral("fit_tanaman"), QStringLiteral("nama_umum"), {}, {}};
    // Each list's flag lives at its enum value as index, so Tanaman uses slot 0 and OPTTarget slot
    // 3; a new List value needs the four-slot array in the header grown to match.
    co_return co_await orLocalCopy<TanamanModel>(m_remote.getTanaman(), m_db, source, &fromLocal<TanamanModel>,
                                                 &m_localCopy[int(List::Tanaman)]);
}

QCoro::Task<QList<BagianSampelModel>> EnvironmentalRepositoryOffline::getBagianSampel()
{
    const Source source = byName("fit_bagian_sampel");
    co_return co_await orLocalCopy<BagianSampelModel>(
        m_remote.getBagianSampel(), m_db, source, &fromLocal<BagianSampelModel>, &m_localCopy[int(List::BagianSampel)]);
}

QCoro::Task<QList<EkosistemModel>> EnvironmentalRepositoryOffline::getEkosistem()
{
    const Source source = byName("fit_ekosistem");
    co_return co_await orLocalCopy<EkosistemModel>(m_remote.getEkosistem(), m_db, source, &fromLocal<EkosistemModel>,
                                                   &m_localCopy[int(List::Ekosistem)]);
}

QCoro::Task<QList<OPTTargetModel>> EnvironmentalRepositoryOffline::getOPTTarget()
{
    const Source source = byName("fit_opt_target");
    co_return co_await orLocalCopy<OPTTargetModel>(m_remote.getOPTTarget(), m_db, source, &fromLocal<OPTTargetModel>,
                                                   &m_localCopy[int(List::OPTTarget)]);
}
