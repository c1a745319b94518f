#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>

// A directive of the surveillance programme (collection `fit_arahan`): a
// year and a link to the document.
struct FitArahanModel {
    QString id;
    QString tahun; // the year as text, "2024"
    QString link;  // address of the document
    QDateTime created;
    QDateTime updated;

    // From a server record: missing texts are empty, an unreadable or
    // missing date is the current local time.
    static FitArahanModel fromJson(const QJsonObject &record);
    // What create and update send: `tahun`, `link`.
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(FitArahanModel)
