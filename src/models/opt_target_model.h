#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A target pest (collection `fit_opt_target`) with its organism group.
struct OPTTargetModel {
    QString id;
    QString name;
    QString golongan;
    QString collectionId;
    QString collectionName;
    QDateTime created;
    QDateTime updated;

    // Empty dates become the current local time, unreadable ones fail
    // (AppException).
    static OPTTargetModel fromRecord(const QJsonObject &record);
    QJsonObject toJson() const;
};
