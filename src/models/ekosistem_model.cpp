/*
 * Converts an ecosystem record between JSON and EkosistemModel, reading and writing the same six
 * keys.
 */
#include "models/ekosistem_model.h"

#include "data/models/model_json.h"

using namespace ModelJson;

EkosistemModel EkosistemModel::fromRecord(const QJsonObject &record)
{
    EkosistemModel m;
    m.id = text(record.value(QStringLiteral("id")));
    m.name = text(record.value(QStringLiteral("name")));
    m.collectionId = text(record.value(QStringLiteral("collectionId")));
    m.collectionName = text(record.value(QStringLiteral("collectionName")));
    // Both timestamps go through parseDateStrict, so a bad date in either one affects the whole
    // record.
    m.created = parseDateStrict(text(record.value(QStringLiteral("created"))));
    m.updated = parseDateStrict(text(record.value(QStringLiteral("updated"))));
    return m;
}

QJsonObject EkosistemModel::toJson() const
{
    // Dates are written back with isoText, so toJson output can be read again by fromRecord.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("collectionId"), collectionId},
        {QStringLiteral("collectionName"), collectionName},
        {QStringLiteral("created"), isoText(created)},
        {QStringLiteral("updated"), isoText(updated)},
    };
}
