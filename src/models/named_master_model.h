#pragma once

#include "core/utils/model_json.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A master record that is only a name (sample parts, ecosystems): the fields
// and conversions they share. `Self` is the record type built from it.
template <typename Self> struct NamedMasterModel {
    QString id;
    QString name;
    QString collectionId;
    QString collectionName;
    QDateTime created;
    QDateTime updated;

    // Empty dates become the current local time, unreadable ones fail
    // (AppException).
    static Self fromRecord(const QJsonObject &record)
    {
        using namespace ModelJson;
        Self m;
        m.id = text(record.value(QStringLiteral("id")));
        m.name = text(record.value(QStringLiteral("name")));
        m.collectionId = text(record.value(QStringLiteral("collectionId")));
        m.collectionName = text(record.value(QStringLiteral("collectionName")));
        m.created = parseDateStrict(text(record.value(QStringLiteral("created"))));
        m.updated = parseDateStrict(text(record.value(QStringLiteral("updated"))));
        return m;
    }

    QJsonObject toJson() const
    {
        using namespace ModelJson;
        return QJsonObject{
            {QStringLiteral("id"), id},
            {QStringLiteral("name"), name},
            {QStringLiteral("collectionId"), collectionId},
            {QStringLiteral("collectionName"), collectionName},
            {QStringLiteral("created"), isoText(created)},
            {QStringLiteral("updated"), isoText(updated)},
        };
    }
};
