#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

// One row of the lab work list (view `view_lab_list`): one target pest of
// one field record, with its lab result when there is one.
struct LabListItemModel {
    QString id;
    QString idLapangan;
    QString kodeSampelLapangan;
    QString namaKabupaten;
    QDateTime tanggalSampling;
    QString idOptTarget;
    QString namaOptTarget;
    std::optional<QString> idLab;
    QString kodeLab;
    std::optional<QString> namaOptk;
    std::optional<QString> golonganOptk;
    std::optional<QString> statusVerifikasi;
    std::optional<QDateTime> tglPeriksa;

    // Fails with AppException when the row has no readable `tanggal_sampling`.
    static LabListItemModel fromJson(const QJsonObject &json);
    QJsonObject toJson() const;
    static const QStringList &jsonKeys();

    bool hasResult() const { return idLab && !idLab->isEmpty(); }
    bool needsResult() const { return !hasResult(); }
    bool isVerified() const { return statusVerifikasi && *statusVerifikasi == QLatin1String("verified"); }
    QString displayStatus() const;
    QString displayTanggal() const;
};
