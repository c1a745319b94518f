/*
 * Converts photo records between the server's form and a local JSON form, and works out where each
 * image can be loaded from. fromRecord reads server records and always marks them synced. fromJson
 * reads the rows that toJson writes, with `file_path` carrying fileName both ways. The helpers
 * valueText, numberOrZero and dateOrNow make both readers lenient: wrong or missing values become
 * empty text, 0.0 or the current time instead of failing. isLocal and getImageUrl both classify
 * fileName with the same two tests, a leading "http" and a path separator.
 */
#include "data/models/fit_foto_model.h"

#include "core/network/pocketbase_dates.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QLocale>
#include <QUrl>

#include <cmath>

namespace
{

// A JSON value as plain text: texts as they are, numbers and booleans
// spelled out, null as empty text.
QString valueText(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double: {
        const double d = value.toDouble();
        // Whole numbers below 1e15 in size print without a decimal point, and the bound keeps the
        // qint64 cast in range. For example, 42.0 gives "42" and 1.5 gives "1.5".
        if (d == std::trunc(d) && std::fabs(d) < 1e15)
            return QString::number(qint64(d));
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
        // Lists and maps become compact JSON text, for example [1,2] gives "[1,2]".
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        break;
    }
    return {};
}

double numberOrZero(const QJsonValue &value)
{
    // Anything that is not a JSON number gives 0.0, numeric text such as "1.5" included.
    return value.isDouble() ? value.toDouble() : 0.0;
}

QDateTime dateOrNow(const QJsonValue &value)
{
    if (value.isString() && !value.toString().isEmpty()) {
        const QDateTime parsed = pbParseDateTime(value.toString());
        if (parsed.isValid())
            return parsed;
    }
    // A missing, empty or unparsable date gives the current time, so this helper never returns an
    // invalid date.
    return QDateTime::currentDateTime();
}

bool isWebAddress(const QString &text)
{
    return text.startsWith(QLatin1String("http"));
}

bool hasPathSeparator(const QString &text)
{
    return text.contains(QLatin1Char('/')) || text.contains(QLatin1Char('\\'));
}

} // namespace

FitFotoModel FitFotoModel::fromRecord(const QJsonObject &record)
{
    FitFotoModel m;
    QJsonValue file = record.value(QStringLiteral("file"));
    // Only an absent or null `file` falls back to `file_path`. An empty-text `file` is kept as it
    // is.
    if (file.isUndefined() || file.isNull())
        file = record.value(QStringLiteral("file_path"));
    // For a list, the first entry's text is used, and an empty list gives an empty name. A number
    // or map in `file` leaves fileName empty.
    if (file.isArray()) {
        const QJsonArray list = file.toArray();
        m.fileName = list.isEmpty() ? QString() : valueText(list.first());
    } else if (file.isString()) {
        m.fileName = file.toString();
    }

    m.id = valueText(record.value(QStringLiteral("id")));
    m.collectionId = valueText(record.value(QStringLiteral("collectionId")));
    m.collectionName = valueText(record.value(QStringLiteral("collectionName")));
    m.idDataLapangan = valueText(record.value(QStringLiteral("id_data_lapangan")));
    m.latitude = numberOrZero(record.value(QStringLiteral("latitude")));
    m.longitude = numberOrZero(record.value(QStringLiteral("longitude")));
    m.created = dateOrNow(record.value(QStringLiteral("created")));
    m.updated = dateOrNow(record.value(QStringLiteral("updated")));
    m.isSynced = true;
    return m;
}

FitFotoModel FitFotoModel::fromJson(const QJsonObject &json)
{
    FitFotoModel m;
    m.id = valueText(json.value(QStringLiteral("id")));
    m.collectionId = valueText(json.value(QStringLiteral("collectionId")));
    m.collectionName = valueText(json.value(QStringLiteral("collectionName")));
    m.idDataLapangan = valueText(json.value(QStringLiteral("id_data_lapangan")));
    m.fileName = valueText(json.value(QStringLiteral("file_path")));
    m.latitude = numberOrZero(json.value(QStringLiteral("latitude")));
    m.longitude = numberOrZero(json.value(QStringLiteral("longitude")));
    m.created = dateOrNow(json.value(QStringLiteral("created")));
    m.updated = dateOrNow(json.value(QStringLiteral("updated")));
    const QJsonValue synced = json.value(QStringLiteral("is_synced"));
    // A boolean is used as it is and a number counts as true unless it is 0, so 1 gives true and 0
    // gives false. A missing value or any other type gives true.
    m.isSynced = synced.isBool() ? synced.toBool() : synced.isDouble() ? synced.toDouble() != 0.0 : true;
    return m;
}

QJsonObject FitFotoModel::toJson() const
{
    // An invalid date is written as null, which fromJson reads back as the current time.
    auto date = [](const QDateTime &d) { return d.isValid() ? QJsonValue(pbIsoDateTime(d)) : QJsonValue(); };
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("collectionId"), collectionId},
        {QStringLiteral("collectionName"), collectionName},
        {QStringLiteral("id_data_lapangan"), idDataLapangan},
        {QStringLiteral("file_path"), fileName},
        {QStringLiteral("latitude"), latitude},
        {QStringLiteral("longitude"), longitude},
        {QStringLiteral("created"), date(created)},
        {QStringLiteral("updated"), date(updated)},
        {QStringLiteral("is_synced"), isSynced},
    };
}

bool FitFotoModel::isLocal() const
{
    return hasPathSeparator(fileName) && !isWebAddress(fileName);
}

QString FitFotoModel::getImageUrl(const QString &baseUrl) const
{
    if (fileName.isEmpty())
        return {};
    if (isWebAddress(fileName) || hasPathSeparator(fileName))
        return fileName;
    QString base = baseUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    auto piece = [](const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
    return base + QStringLiteral("/api/files/") + piece(collectionName) + QLatin1Char('/') + piece(id) +
           QLatin1Char('/') + piece(fileName);
}

QString FitFotoModel::toString() const
{
    return QStringLiteral("FitFotoModel(id: %1, idDataLapangan: %2, fileName: %3, isSynced: %4)")
        .arg(id, idDataLapangan, fileName, isSynced ? QStringLiteral("true") : QStringLiteral("false"));
}
