#pragma once

#include "core/network/field_record_columns.h"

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
    // id, kodeSampelLapangan, latitude, longitude, idUser, …, suhu (degrees
    // Celsius), kelembaban (relative humidity, percent): see the table.
#define TORVELA_MODEL_MEMBER(member, key, kind) TORVELA_COLUMN_MEMBER_##kind(member)
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_MODEL_MEMBER)
#undef TORVELA_MODEL_MEMBER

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
    friend bool operator==(const FitDataLapanganModel &a, const FitDataLapanganModel &b)
    {
        return a.id == b.id;
    }
};

size_t qHash(const FitDataLapanganModel &model, size_t seed = 0) noexcept;

Q_DECLARE_METATYPE(FitDataLapanganModel)
