#include "data/models/fit_data_lapangan_model.h"

#include "core/network/pocketbase_dates.h"
#include "core/utils/app_exception.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>

#include <cmath>

namespace
{

const char *typeName(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return "null";
    case QJsonValue::Bool:
        return "bool";
    case QJsonValue::Double:
        return "number";
    case QJsonValue::String:
        return "text";
    case QJsonValue::Array:
        return "list";
    case QJsonValue::Object:
        return "object";
    case QJsonValue::Undefined:
        return "missing";
    }
    return "unknown";
}

[[noreturn]] void typeError(const QString &key, const QJsonValue &value, const char *expected)
{
    throw AppException(QStringLiteral("FitDataLapanganModel: `%1` is %2, expected %3")
                           .arg(key, QLatin1String(typeName(value)), QLatin1String(expected)));
}

QString requiredText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isString())
        typeError(key, value, "text");
    return value.toString();
}

QString optionalText(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return {};
    if (!value.isString())
        typeError(key, value, "text");
    return value.toString();
}

double requiredNumber(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (!value.isDouble())
        typeError(key, value, "a number");
    return value.toDouble();
}

std::optional<double> optionalNumber(const QJsonObject &json, const QString &key)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return std::nullopt;
    if (!value.isDouble())
        typeError(key, value, "a number");
    return value.toDouble();
}

bool optionalBool(const QJsonObject &json, const QString &key, bool fallback)
{
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull())
        return fallback;
    if (value.isBool())
        return value.toBool();
    // Local rows keep booleans as 0/1.
    if (value.isDouble())
        return value.toDouble() != 0.0;
    typeError(key, value, "a boolean");
}

QDateTime requiredDate(const QJsonObject &json, const QString &key)
{
    const QString text = requiredText(json, key);
    const QDateTime value = pbParseDateTime(text);
    if (!value.isValid())
        throw AppException(QStringLiteral("FitDataLapanganModel: `%1` is not an ISO 8601 date: \"%2\"").arg(key, text));
    return value;
}

QJsonValue dateValue(const QDateTime &value)
{
    return value.isValid() ? QJsonValue(pbIsoDateTime(value)) : QJsonValue(QJsonValue::Null);
}

QJsonValue numberOrNull(const std::optional<double> &value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// A real in the usual text form of a double: "5.0", "-6.2", "106.8456".
QString realText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NaN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
    if (value == std::trunc(value) && std::fabs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString realText(const std::optional<double> &value)
{
    return value ? realText(*value) : QStringLiteral("null");
}

} // namespace

const QStringList &FitDataLapanganModel::jsonKeys()
{
    static const QStringList keys{
        QStringLiteral("id"),
        QStringLiteral("kode_sampel_lapangan"),
        QStringLiteral("latitude"),
        QStringLiteral("longitude"),
        QStringLiteral("id_user"),
        QStringLiteral("id_upt"),
        QStringLiteral("id_regional"),
        QStringLiteral("id_provinsi"),
        QStringLiteral("nama_provinsi"),
        QStringLiteral("id_kabupaten"),
        QStringLiteral("nama_kabupaten"),
        QStringLiteral("id_kecamatan"),
        QStringLiteral("nama_kecamatan"),
        QStringLiteral("id_kelurahan"),
        QStringLiteral("nama_kelurahan"),
        QStringLiteral("id_ekosistem"),
        QStringLiteral("id_tanaman"),
        QStringLiteral("id_bagian_sampel"),
        QStringLiteral("nama_ekosistem"),
        QStringLiteral("nama_tanaman"),
        QStringLiteral("nama_bagian_sampel"),
        QStringLiteral("is_synced"),
        QStringLiteral("created"),
        QStringLiteral("updated"),
        QStringLiteral("suhu"),
        QStringLiteral("kelembaban"),
    };
    return keys;
}

FitDataLapanganModel FitDataLapanganModel::fromJson(const QJsonObject &json)
{
    FitDataLapanganModel m;
    m.id = requiredText(json, QStringLiteral("id"));
    m.kodeSampelLapangan = requiredText(json, QStringLiteral("kode_sampel_lapangan"));
    m.latitude = requiredNumber(json, QStringLiteral("latitude"));
    m.longitude = requiredNumber(json, QStringLiteral("longitude"));
    m.idUser = requiredText(json, QStringLiteral("id_user"));
    m.idUpt = requiredText(json, QStringLiteral("id_upt"));
    m.idRegional = requiredText(json, QStringLiteral("id_regional"));
    m.idProvinsi = requiredText(json, QStringLiteral("id_provinsi"));
    m.namaProvinsi = requiredText(json, QStringLiteral("nama_provinsi"));
    m.idKabupaten = requiredText(json, QStringLiteral("id_kabupaten"));
    m.namaKabupaten = requiredText(json, QStringLiteral("nama_kabupaten"));
    m.idKecamatan = requiredText(json, QStringLiteral("id_kecamatan"));
    m.namaKecamatan = requiredText(json, QStringLiteral("nama_kecamatan"));
    m.idKelurahan = requiredText(json, QStringLiteral("id_kelurahan"));
    m.namaKelurahan = requiredText(json, QStringLiteral("nama_kelurahan"));
    m.idEkosistem = requiredText(json, QStringLiteral("id_ekosistem"));
    m.idTanaman = requiredText(json, QStringLiteral("id_tanaman"));
    m.idBagianSampel = requiredText(json, QStringLiteral("id_bagian_sampel"));
    m.namaEkosistem = optionalText(json, QStringLiteral("nama_ekosistem"));
    m.namaTanaman = optionalText(json, QStringLiteral("nama_tanaman"));
    m.namaBagianSampel = optionalText(json, QStringLiteral("nama_bagian_sampel"));
    m.isSynced = optionalBool(json, QStringLiteral("is_synced"), true);
    m.created = requiredDate(json, QStringLiteral("created"));
    m.updated = requiredDate(json, QStringLiteral("updated"));
    m.suhu = optionalNumber(json, QStringLiteral("suhu"));
    m.kelembaban = optionalNumber(json, QStringLiteral("kelembaban"));
    return m;
}

QJsonObject FitDataLapanganModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("kode_sampel_lapangan"), kodeSampelLapangan},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("id_user"), idUser},
        {QStringLiteral("id_upt"), idUpt},
        {QStringLiteral("id_regional"), idRegional},
        {QStringLiteral("id_provinsi"), idProvinsi},
        {QStringLiteral("nama_provinsi"), namaProvinsi},
        {QStringLiteral("id_kabupaten"), idKabupaten},
        {QStringLiteral("nama_kabupaten"), namaKabupaten},
        {QStringLiteral("id_kecamatan"), idKecamatan},
        {QStringLiteral("nama_kecamatan"), namaKecamatan},
        {QStringLiteral("id_kelurahan"), idKelurahan},
        {QStringLiteral("nama_kelurahan"), namaKelurahan},
        {QStringLiteral("id_ekosistem"), idEkosistem},
        {QStringLiteral("id_tanaman"), idTanaman},
        {QStringLiteral("id_bagian_sampel"), idBagianSampel},
        {QStringLiteral("nama_ekosistem"), namaEkosistem},
        {QStringLiteral("nama_tanaman"), namaTanaman},
        {QStringLiteral("nama_bagian_sampel"), namaBagianSampel},
        {QStringLiteral("is_synced"), isSynced},
        {QStringLiteral("created"), dateValue(created)},
        {QStringLiteral("updated"), dateValue(updated)},
        {QStringLiteral("suhu"), numberOrNull(suhu)},
        {QStringLiteral("kelembaban"), numberOrNull(kelembaban)},
    };
}

QByteArray FitDataLapanganModel::toJsonText() const
{
    const QJsonObject json = toJson();
    QByteArray out = "{";
    bool first = true;
    for (const QString &key : jsonKeys()) {
        if (!first)
            out += ',';
        first = false;
        // One-member documents give each value its proper JSON spelling.
        const QByteArray member = QJsonDocument(QJsonObject{{key, json.value(key)}}).toJson(QJsonDocument::Compact);
        out += member.mid(1, member.size() - 2);
    }
    out += '}';
    return out;
}

QString FitDataLapanganModel::toString() const
{
    return QStringLiteral("FitDataLapanganModel(id: %1, kodeSampelLapangan: %2, latitude: %3, longitude: %4, "
                          "idUser: %5, suhu: %6, kelembaban: %7)")
        .arg(id, kodeSampelLapangan, realText(latitude), realText(longitude), idUser, realText(suhu),
             realText(kelembaban));
}

size_t qHash(const FitDataLapanganModel &model, size_t seed) noexcept
{
    return qHash(model.id, seed);
}
