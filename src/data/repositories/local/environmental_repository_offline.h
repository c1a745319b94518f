#pragma once

#include "data/repositories/base/environmental_repository.h"

#include <array>
#include <memory>

class DbHelper;

// The environment lists and target pests of the application: from the
// server through `remote`; when the server gives no answer at all (it is
// down or out of reach, not when it refuses), from the master tables the
// synchronisation keeps in the local database, in the server's order. A
// refusal, or no answer while the local table is empty, fails as the
// server's read failed.
class EnvironmentalRepositoryOffline : public EnvironmentalRepository
{
public:
    EnvironmentalRepositoryOffline(EnvironmentalRepository &remote, DbHelper &db);
    // The same, owning the server repository.
    EnvironmentalRepositoryOffline(std::unique_ptr<EnvironmentalRepository> remote, DbHelper &db);
    ~EnvironmentalRepositoryOffline() override;

    QCoro::Task<QList<TanamanModel>> getTanaman() override;
    QCoro::Task<QList<BagianSampelModel>> getBagianSampel() override;
    QCoro::Task<QList<EkosistemModel>> getEkosistem() override;
    QCoro::Task<QList<OPTTargetModel>> getOPTTarget() override;
    bool isLocalCopy(List list) const override { return m_localCopy[int(list)]; }

private:
    std::unique_ptr<EnvironmentalRepository> m_ownedRemote;
    EnvironmentalRepository &m_remote;
    DbHelper &m_db;
    std::array<bool, 4> m_localCopy{};
};
