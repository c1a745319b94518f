#pragma once

#include "models/bagian_sampel_model.h"
#include "models/ekosistem_model.h"
#include "models/opt_target_model.h"
#include "models/tanaman_model.h"

#include <QList>

#include <QCoroTask>

// The environment lists a field record points to, and the target pests.
// Every list is complete; failures reach the caller unchanged.
class EnvironmentalRepository
{
public:
    virtual ~EnvironmentalRepository() = default;

    virtual QCoro::Task<QList<TanamanModel>> getTanaman() = 0;           // by nama_umum
    virtual QCoro::Task<QList<BagianSampelModel>> getBagianSampel() = 0; // by name
    virtual QCoro::Task<QList<EkosistemModel>> getEkosistem() = 0;       // by name
    virtual QCoro::Task<QList<OPTTargetModel>> getOPTTarget() = 0;       // by name

    enum class List { Tanaman, BagianSampel, Ekosistem, OPTTarget };
    // Whether the last list of that kind came from the local copy on this
    // device instead of the server (which gave no answer).
    virtual bool isLocalCopy(List list) const
    {
        Q_UNUSED(list);
        return false;
    }
};
