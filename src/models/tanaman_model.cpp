/*
 * Converts a plant record between JSON and TanamanModel; its snake_case keys such as nama_umum map
 * to camelCase fields.
 */
#include "models/tanaman_model.h"

#include "core/utils/model_json.h"

#include <QJsonArray>

using namespace ModelJson;

TanamanModel TanamanModel::fromRecord(const QJsonObject &record)
{
    TanamanModel t;
    t.id = text(record.value(QStringLiteral("id")));
    t.namaUmum = text(record.value(QStringLiteral("nama_umum")));
    t.namaIlmiah = text(record.value(QStringLiteral("nama_ilmiah")));
    t.statusAsal = text(record.value(QStringLiteral("status_asal")));
    // The year field may arrive as an array or as a single string; any other type leaves the year
    // list empty.
    const QJsonValue tahun = record.value(QStringLiteral("tahun"));
    if (tahun.isArray()) {
        for (const QJsonValue &year : tahun.toArray())
            t.tahun.append(text(year));
    } else if (tahun.isString()) {
        // A single string becomes a one-element list, e.g. "2024" becomes ["2024"].
        t.tahun.append(tahun.toString());
    }
    t.collectionId = text(record.value(QStringLiteral("collectionId")));
    t.collectionName = text(record.value(QStringLiteral("collectionName")));
    t.created = parseDateStrict(text(record.value(QStringLiteral("created"))));
    t.updated = parseDateStrict(text(record.value(QStringLiteral("updated"))));
    return t;
}

QJsonObject TanamanModel::toJson() const
{
    // Years are always written as an array, so a record read with a single string year is sent
    // back as a one-element array.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("nama_umum"), namaUmum},
        {QStringLiteral("nama_ilmiah"), namaIlmiah},
        {QStringLiteral("status_asal"), statusAsal},
        {QStringLiteral("tahun"), QJsonArray::fromStringList(tahun)},
        {QStringLiteral("collectionId"), collectionId},
        {QStringLiteral("collectionName"), collectionName},
        {QStringLiteral("created"), isoText(created)},
        {QStringLiteral("updated"), isoText(updated)},
    };
}
