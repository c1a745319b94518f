#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>

// A sampled plant part (collection `fit_bagian_sampel`).
struct BagianSampelModel {
    QString id;
    QString name;
    QString collectionId;
    QString collectionName;
    QDateTime created;
    QDateTime updated;

    // Empty dates become the current local time, unreadable ones fail
    // (AppException).
    static BagianSampelModel fromRecord(const QJsonObject &record);
    QJsonObject toJson() const;
};
