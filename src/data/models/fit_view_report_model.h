#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

// One row of the report view (`view_report`, and the yearly
// `view_report_{year}`): one target pest of one field record, with its lab
// result when there is one.
struct FitViewReportModel {
    std::optional<QString> collectionId;
    std::optional<QString> collectionName;
    QString id;
    QString idUser;
    std::optional<QString> namaUser;
    std::optional<QString> idUpt;
    std::optional<QString> namaUpt;
    std::optional<QString> idRegional;
    std::optional<QString> namaRegional;
    std::optional<QString> kodeSampelLapangan;
    std::optional<double> latitude;
    std::optional<double> longitude;
    std::optional<QString> idProvinsi;
    std::optional<QString> namaProvinsi;
    std::optional<QString> idKabupaten;
    std::optional<QString> namaKabupaten;
    std::optional<QString> idKecamatan;
    std::optional<QString> namaKecamatan;
    std::optional<QString> idKelurahan;
    std::optional<QString> namaKelurahan;
    std::optional<QString> idEkosistem;
    std::optional<QString> idTanaman;
    std::optional<QString> idBagianSampel;
    std::optional<double> suhu;
    std::optional<double> kelembaban;
    std::optional<QString> lapanganCreated;
    std::optional<QString> lapanganUpdated;
    std::optional<QString> namaEkosistem;
    std::optional<QString> namaTanaman;
    std::optional<QString> namaBagianSampel;
    std::optional<QString> idLab;
    std::optional<QString> idLaboratorium;
    std::optional<QString> tglPeriksa;
    std::optional<QString> kodeLab;
    QJsonValue hasilCek = QJsonValue::Null;
    std::optional<QString> statusVerifikasi;
    std::optional<QString> verifiedBy;
    std::optional<QString> verifiedByName;
    std::optional<QString> verifiedAt;
    std::optional<QString> metodeUji;
    QJsonValue optk = QJsonValue::Null;
    std::optional<QString> golonganOptk;
    std::optional<QString> idOptTarget;
    std::optional<QString> namaOptTarget;
    std::optional<QString> namaOptk;
    std::optional<QString> tipePengujian;
    std::optional<QString> idLabUji;
    std::optional<QString> idLabMandiriRujukan;
    std::optional<QString> labPengujian;
    std::optional<QString> idLabKonfirmasi;
    std::optional<QString> labKonfirmasi;
    std::optional<QString> lhuMandiriRujukan;
    QJsonValue isKonfirmasi = QJsonValue::Null;
    std::optional<QString> alasan;
    std::optional<QString> lhuKonfirmasi;
    std::optional<QString> labCreated;
    std::optional<QString> labUpdated;

    // Fails with AppException when `id` or `id_user` is missing, or a member
    // has the wrong type (a text member holding a number, a number member
    // holding text, ...).
    static FitViewReportModel fromJson(const QJsonObject &json);
    // All 57 members; absent values as null.
    QJsonObject toJson() const;
    // The JSON keys in member order.
    static const QStringList &jsonKeys();

    // True when the row carries a lab code other than "N/A".
    bool isLabTestingCompleted() const;
};
