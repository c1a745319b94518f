#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

// One photo of a sampling record: a record of `fit_foto`. `fileName` says
// where the image is: a full web address, a local file path, or the bare
// file name of the stored file on the server.
struct FitFotoModel {
    QString id;
    QString collectionId;
    QString collectionName;
    QString idDataLapangan;
    QString fileName; // JSON key `file_path`
    double latitude = 0.0;
    double longitude = 0.0;
    QDateTime created;
    QDateTime updated;
    bool isSynced = true;

    // From a server record of `fit_foto`: the file name from `file` (or
    // `file_path` when `file` is absent), the first entry when it is a list;
    // missing numbers read as 0.0, missing or empty dates as now (local
    // time); isSynced true.
    static FitFotoModel fromRecord(const QJsonObject &record);
    // From the JSON form written by toJson() (local rows). Lenient: missing
    // texts are empty, missing numbers 0.0, unreadable dates now.
    static FitFotoModel fromJson(const QJsonObject &json);

    // The ten members; dates as ISO 8601 text.
    QJsonObject toJson() const;

    // A path on this machine: contains '/' or '\' and is not a web address.
    bool isLocal() const;
    // Where to load the image from: the file name itself when it is a web
    // address or a local path, otherwise the server file address below
    // `baseUrl`; empty text for an empty file name.
    QString getImageUrl(const QString &baseUrl) const;

    // "FitFotoModel(id: …, idDataLapangan: …, fileName: …, isSynced: …)"
    QString toString() const;
};

Q_DECLARE_METATYPE(FitFotoModel)
