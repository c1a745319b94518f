#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QMetaType>
#include <QString>
#include <QStringList>

// A guideline, manual or piece of training material of the surveillance
// programme (collection `fit_metoda`, shown as "Pedoman").
struct FitMetodaModel {
    QString id;
    QString tahun;
    QString kategori; // `pedoman`, `manual` or `materi`
    QString link;
    QDateTime created;
    QDateTime updated;

    // The categories the server accepts, in the order the form offers them.
    static QStringList kategoriValues();

    // From a server record: missing texts are empty, an unreadable or
    // missing date is the current local time.
    static FitMetodaModel fromJson(const QJsonObject &record);
    // What create and update send: `tahun`, `kategori`, `link`.
    QJsonObject toJson() const;
};

Q_DECLARE_METATYPE(FitMetodaModel)
