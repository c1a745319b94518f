#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

// A host plant (collection `fit_tanaman`).
struct TanamanModel {
    QString id;
    QString namaUmum;
    QString namaIlmiah;
    QString statusAsal;
    QStringList tahun;
    QString collectionId;
    QString collectionName;
    QDateTime created;
    QDateTime updated;

    // `tahun` may be a list of year texts or a single year text; empty dates
    // become the current local time, unreadable ones fail (AppException).
    static TanamanModel fromRecord(const QJsonObject &record);
    QJsonObject toJson() const;

    // The years joined with ", ".
    QString tahunDisplay() const { return tahun.join(QStringLiteral(", ")); }
};
