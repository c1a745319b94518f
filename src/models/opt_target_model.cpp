/*
 * Converts a target pest record between JSON and OPTTargetModel, using the same seven keys in each
 * direction, including the organism group "golongan".
 */
#include "models/opt_target_model.h"

#include "core/utils/model_json.h"

using namespace ModelJson;

OPTTargetModel OPTTargetModel::fromRecord(const QJsonObject &record)
{
    OPTTargetModel m;
    m.id = text(record.value(QStringLiteral("id")));
    m.name = text(record.value(QStringLiteral("name")));
    m.golongan = text(record.value(QStringLiteral("golongan")));
    m.collectionId = text(record.value(QStringLiteral("collectionId")));
    m.collectionName = text(record.value(QStringLiteral("collectionName")));
    // The created and updated timestamps are parsed strictly, the same way as in the other master
    // records.
    m.created = parseDateStrict(text(record.value(QStringLiteral("created"))));
    m.updated = parseDateStrict(text(record.value(QStringLiteral("updated"))));
    return m;
}

QJsonObject OPTTargetModel::toJson() const
{
    // Every field is always written, so an empty golongan is sent as an empty string rather than
    // being left out.
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("name"), name},
        {QStringLiteral("golongan"), golongan},
        {QStringLiteral("collectionId"), collectionId},
        {QStringLiteral("collectionName"), collectionName},
        {QStringLiteral("created"), isoText(created)},
        {QStringLiteral("updated"), isoText(updated)},
    };
}
