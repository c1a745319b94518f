/*
 * Builds the JSON form of a field record joined with its target pests. Each target is serialised
 * once by OptTargetWithLab and reused in both output lists.
 */
#include "data/models/aggregated_uji_lab_model.h"

#include "core/utils/model_json.h"

#include <QJsonArray>

QJsonObject OptTargetWithLab::toJson() const
{
    const QJsonValue name = ModelJson::nullable(optTarget.namaOptTarget);
    QJsonObject out{
        {QStringLiteral("id_opt_target"), optTarget.idOptTarget},
        {QStringLiteral("nama_opt_target"), name},
        {QStringLiteral("opt_target"),
         QJsonObject{{QStringLiteral("id"), optTarget.idOptTarget}, {QStringLiteral("nama_opt_target"), name}}},
    };
    if (labResult) {
        const QJsonObject result = labResult->toJson();
        // The result's members are inserted after the link's keys, so a member both have, such as
        // id_opt_target, takes the result's value.
        for (auto it = result.begin(); it != result.end(); ++it)
            out.insert(it.key(), it.value());
    }
    return out;
}

QJsonObject AggregatedUjiLabModel::toJson() const
{
    QJsonObject out = dataLapangan.toJson();
    QJsonArray all;
    QJsonArray withResult;
    for (const OptTargetWithLab &target : optTargets) {
        const QJsonObject json = target.toJson();
        all.append(json);
        if (target.labResult)
            withResult.append(json);
    }
    out.insert(QStringLiteral("opt_targets"), all);
    out.insert(QStringLiteral("hasil_pemeriksaan"), withResult);
    return out;
}
