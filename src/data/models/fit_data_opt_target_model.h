#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// The link between a sampling record and one target pest: a record of
// `fit_data_opt_target`.
struct FitDataOptTargetModel {
    QString id;
    QString idDataLapangan;
    QString idOptTarget;
    std::optional<QString> namaOptTarget; // the pest's name when known; never written
    std::optional<QDateTime> created;
    std::optional<QDateTime> updated;

    // From a server record: namaOptTarget is the `name` of the first
    // expanded `id_opt_target` record (none without expansion); dates are
    // parsed when they are non-empty text, otherwise none.
    static FitDataOptTargetModel fromRecord(const QJsonObject &record);

    // id, id_data_lapangan, id_opt_target; created and updated only when present.
    QJsonObject toJson() const;

    QString toString() const;
};

Q_DECLARE_METATYPE(FitDataOptTargetModel)
