#pragma once

#include "data/models/fit_data_laboratorium_model.h"
#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_data_opt_target_model.h"

#include <QJsonObject>
#include <QList>

#include <optional>

// One target pest of a field record with its lab result, when there is one.
struct OptTargetWithLab {
    FitDataOptTargetModel optTarget;
    std::optional<FitDataLaboratoriumModel> labResult;

    // id_opt_target, nama_opt_target and opt_target {id, nama_opt_target} of
    // the link, with every member of the result's JSON form on top.
    QJsonObject toJson() const;
};

// A field record with all its target pests and their results.
struct AggregatedUjiLabModel {
    FitDataLapanganModel dataLapangan;
    QList<OptTargetWithLab> optTargets;

    // The field record's JSON form plus `opt_targets` (every target) and
    // `hasil_pemeriksaan` (the targets that have a result).
    QJsonObject toJson() const;
};
