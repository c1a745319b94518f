/*
 * Reads, writes and prints field records whose columns are all listed once in the
 * TORVELA_FIELD_RECORD_COLUMNS X-macro. jsonKeys, fromJson and toJson each expand that list with
 * their own per-column macro, so column order and key names come from one place. fromJson picks a
 * reader by each column's kind (read##kind), and toJson picks a jsonValue overload by the member's
 * type. A type mismatch ends in AppException. toJsonText walks jsonKeys to emit members in the
 * list's order.
 */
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
    // Example message: FitDataLapanganModel: `latitude` is text, expected a number. A key absent
    // from the map is reported as missing.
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
    // Missing and null both read as empty text, so the two cannot be told apart afterwards.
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
    // typeError is [[noreturn]], so no return statement is needed after it.
    typeError(key, value, "a boolean");
}

QDateTime requiredDate(const QJsonObject &json, const QString &key)
{
    const QString text = requiredText(json, key);
    // Parsing is left to pbParseDateTime; any result it marks invalid throws, quoting the raw
    // text.
    const QDateTime value = pbParseDateTime(text);
    if (!value.isValid())
        throw AppException(QStringLiteral("FitDataLapanganModel: `%1` is not an ISO 8601 date: \"%2\"").arg(key, text));
    return value;
}

QJsonValue dateValue(const QDateTime &value)
{
    // Invalid dates, such as a default-constructed QDateTime, are written as null rather than as
    // empty text.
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
    // Integral values below 1e21 in magnitude get an explicit .0, so 5 prints as 5.0. Other values
    // use the shortest round-trip form, so 106.8456 stays 106.8456 and 1e21 prints in exponent
    // form.
    if (value == std::trunc(value) && std::fabs(value) < 1e21)
        return QString::number(value, 'f', 0) + QStringLiteral(".0");
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

QString realText(const std::optional<double> &value)
{
    return value ? realText(*value) : QStringLiteral("null");
}

// The reading of each kind of column.
QString readId(const QJsonObject &json, const QString &key)
{
    // Each reader's name ends in a column kind because fromJson builds the call as read##kind, so
    // a new kind needs a reader named to match.
    return requiredText(json, key);
}

QString readText(const QJsonObject &json, const QString &key)
{
    return requiredText(json, key);
}

// Names of ecosystem, plant and sample part may be absent.
QString readName(const QJsonObject &json, const QString &key)
{
    return optionalText(json, key);
}

double readReal(const QJsonObject &json, const QString &key)
{
    return requiredNumber(json, key);
}

std::optional<double> readOptReal(const QJsonObject &json, const QString &key)
{
    return optionalNumber(json, key);
}

bool readFlag(const QJsonObject &json, const QString &key)
{
    // A missing or null flag reads as true.
    return optionalBool(json, key, true);
}

QDateTime readDate(const QJsonObject &json, const QString &key)
{
    return requiredDate(json, key);
}

QJsonValue jsonValue(const QString &value)
{
    // toJson chooses among these overloads by each member's declared type; an empty
    // optional<double> writes null.
    return value;
}

QJsonValue jsonValue(double value)
{
    return value;
}

QJsonValue jsonValue(bool value)
{
    return value;
}

QJsonValue jsonValue(const QDateTime &value)
{
    return dateValue(value);
}

QJsonValue jsonValue(const std::optional<double> &value)
{
    return numberOrNull(value);
}

} // namespace

const QStringList &FitDataLapanganModel::jsonKeys()
{
#define TORVELA_JSON_KEY(member, key, kind) QStringLiteral(#key),
    // Stringizes each column's key token, in list order.
    static const QStringList keys{TORVELA_FIELD_RECORD_COLUMNS(TORVELA_JSON_KEY)};
#undef TORVELA_JSON_KEY
    return keys;
}

FitDataLapanganModel FitDataLapanganModel::fromJson(const QJsonObject &json)
{
    FitDataLapanganModel m;
#define TORVELA_READ_MEMBER(member, key, kind) m.member = read##kind(json, QStringLiteral(#key));
    // Columns are read in list order. The first bad column throws, and no partial model is
    // returned.
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_READ_MEMBER)
#undef TORVELA_READ_MEMBER
    return m;
}

QJsonObject FitDataLapanganModel::toJson() const
{
    QJsonObject json;
#define TORVELA_WRITE_MEMBER(member, key, kind) json.insert(QStringLiteral(#key), jsonValue(member));
    // QJsonObject keeps its keys sorted, so this map loses the list order; toJsonText restores it.
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_WRITE_MEMBER)
#undef TORVELA_WRITE_MEMBER
    return json;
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
        // Dropping the first and last byte strips the braces, so {"suhu":null} becomes
        // "suhu":null.
        out += member.mid(1, member.size() - 2);
    }
    out += '}';
    return out;
}

QString FitDataLapanganModel::toString() const
{
    // The optional suhu and kelembaban print as null when empty.
    return QStringLiteral("FitDataLapanganModel(id: %1, kodeSampelLapangan: %2, latitude: %3, longitude: %4, "
                          "idUser: %5, suhu: %6, kelembaban: %7)")
        .arg(id, kodeSampelLapangan, realText(latitude), realText(longitude), idUser, realText(suhu),
             realText(kelembaban));
}

size_t qHash(const FitDataLapanganModel &model, size_t seed) noexcept
{
    // Hashes the id alone, matching operator==, so equal records always hash alike.
    return qHash(model.id, seed);
}
