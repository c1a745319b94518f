#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// One lab result: what a laboratory found for one target pest of one field
// record (collection `fit_data_laboratorium`). Built by UjiLabService from
// server records; there is no reading from JSON.
struct FitDataLaboratoriumModel {
    QString id;
    QString idUser;
    QString idUpt;
    QString idRegional;
    QString idDataLapangan;
    std::optional<QDateTime> tglPeriksa;
    QString kodeLab;
    std::optional<bool> hasilCek;
    QString statusVerifikasi;
    QString verifiedBy;
    std::optional<QDateTime> verifiedAt;
    QString metodeUji;
    std::optional<bool> optk;
    QString golonganOptk;
    QString idOptTarget;
    QString namaOptk;
    QString tipePengujian;
    QString idLabUji;
    QString idLabMandiriRujukan;
    QString idLabKonfirmasi;
    QJsonValue namaLabMandiriRujukan = QJsonValue::Null;
    QString lhuMandiriRujukan;
    std::optional<bool> isKonfirmasi;
    QString alasan;
    QString lhuKonfirmasi;
    std::optional<QDateTime> created;
    std::optional<QDateTime> updated;
    QJsonValue linkLhu = QJsonValue::Null;

    // The 28 members, dates as ISO 8601 text or null.
    QJsonObject toJson() const;
    // The JSON keys in member order (QJsonObject itself keeps keys sorted).
    static const QStringList &jsonKeys();
};
