#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

// One sampling event of a field officer: a record of `fit_data_lapangan`.
// A plain value: copied freely, never changed after it is built.
struct FitDataLapanganModel {
    QString id;
    QString kodeSampelLapangan;
    double latitude = 0.0;
    double longitude = 0.0;
    QString idUser;
    QString idUpt;
    QString idRegional;
    QString idProvinsi;
    QString namaProvinsi;
    QString idKabupaten;
    QString namaKabupaten;
    QString idKecamatan;
    QString namaKecamatan;
    QString idKelurahan;
    QString namaKelurahan;
    QString idEkosistem;
    QString idTanaman;
    QString idBagianSampel;
    QString namaEkosistem;
    QString namaTanaman;
    QString namaBagianSampel;
    bool isSynced = true;
    QDateTime created;
    QDateTime updated;
    std::optional<double> suhu;       // degrees Celsius
    std::optional<double> kelembaban; // relative humidity, percent

    // Reads the JSON form (a server record or a local row). Throws
    // AppException when a required member is missing, null or of the wrong
    // type, or a date does not parse. Names of ecosystem, plant and sample
    // part may be absent (empty text); `is_synced` absent reads as true;
    // `suhu` and `kelembaban` absent or null stay null.
    static FitDataLapanganModel fromJson(const QJsonObject &json);

    // All 26 members; dates as ISO 8601 text, suhu/kelembaban number or null.
    QJsonObject toJson() const;
    // The same as compact JSON text with the members in their fixed order.
    QByteArray toJsonText() const;
    // The JSON keys in their fixed order.
    static const QStringList &jsonKeys();

    // "FitDataLapanganModel(id: …, kodeSampelLapangan: …, latitude: …, …)"
    QString toString() const;

    // Two field records are the same record when their ids are equal.
    friend bool operator==(const FitDataLapanganModel &a, const FitDataLapanganModel &b) { return a.id == b.id; }
};

size_t qHash(const FitDataLapanganModel &model, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(FitDataLapanganModel)
