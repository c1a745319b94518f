#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

#include <optional>

// A monitoring report of one technical unit (collection
// `fit_laporan_pemantauan`).
struct FitLaporanPemantauanModel {
    QString id;
    QString upt; // id of the unit, a record of `fit_upt`
    QString tahun;
    QString link;
    // `name` of the expanded unit; none when the record was read without
    // the expansion `upt`.
    std::optional<QString> uptName;
    QDateTime created;
    QDateTime updated;

    // From a server record, expanded with `upt` or not: missing texts are
    // empty, an unreadable or missing date is the current local time.
    static FitLaporanPemantauanModel fromJson(const QJsonObject &record);
    // What create and update send: `upt`, `tahun`, `link`.
    QJsonObject toJson() const;

    // What stands for the unit in lists: its name, or its id when no name is
    // at hand.
    QString uptLabel() const;
};

Q_DECLARE_METATYPE(FitLaporanPemantauanModel)
