#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// An ecosystem (collection `fit_ekosistem`).
struct EkosistemModel {
    QString id;
    QString name;
    QString collectionId;
    QString collectionName;
    QDateTime created;
    QDateTime updated;

    // Empty dates become the current local time, unreadable ones fail
    // (AppException).
    static EkosistemModel fromRecord(const QJsonObject &record);
    QJsonObject toJson() const;
};
