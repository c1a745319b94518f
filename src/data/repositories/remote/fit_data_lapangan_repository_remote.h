#pragma once

#include "data/repositories/base/fit_data_lapangan_repository.h"

#include <QJsonObject>

class PocketBaseService;

// Field records, photos and target-pest links read and written directly on
// the server. Uploaded photos are also kept as "{photo id}.jpg" in the
// `photos` folder of the documents folder.
class FitDataLapanganRepositoryRemote : public FitDataLapanganRepository
{
public:
    // `documentsDir` empty: the user's documents folder.
    explicit FitDataLapanganRepositoryRemote(PocketBaseService &service, QString documentsDir = {});

    QCoro::Task<QList<FitDataLapanganModel>> getAllFitDataLapangan(QString idRegional, QString idUpt, int page,
                                                                   int perPage, std::optional<int> year) override;
    QCoro::Task<FitDataLapanganModel> createFitDataLapangan(QString id, FitDataLapanganFields fields) override;
    QCoro::Task<FitDataLapanganModel> updateFitDataLapangan(QString id, FitDataLapanganFields fields) override;
    QCoro::Task<void> deleteFitDataLapangan(QString id) override;

    QCoro::Task<QList<FitFotoModel>> getPhotosByDataId(QString idDataLapangan) override;
    QCoro::Task<FitFotoModel> createPhotoRecord(QByteArray imageBytes, QString fileName, QString idDataLapangan,
                                                double latitude, double longitude) override;
    QCoro::Task<void> deletePhotoRecord(QString id) override;

    QCoro::Task<QStringList> getOPTTargetNamesByDataId(QString idDataLapangan) override;
    QCoro::Task<void> saveOPTTargets(QString idDataLapangan, QStringList optTargetIds) override;

    // Why a delete was refused: `count` lab results of the record cannot be
    // removed by the signed-in user, and they keep the record on the server.
    static QString labResultsKeepRecordMessage(int count);

    // The folder of local photo copies.
    QString photosDirectory() const;
    // "{photosDirectory}/{id}.jpg"; empty when `id` is not a server record id.
    QString localPhotoPath(const QString &id) const;

    // The filter of a list call: year, region and unit conditions joined by
    // " && " (empty without conditions).
    static QString _listFilter(const QString &idRegional, const QString &idUpt, std::optional<int> year);
    // A listed record as the JSON form of a field record, with the plant and
    // ecosystem names taken from the expansions when the record has none.
    static QJsonObject _recordToJson(const QJsonObject &record);
    // The create/update body; `suhu` and `kelembaban` as null when
    // `includeNullWeather`, otherwise left out when they are null.
    static QJsonObject _body(const FitDataLapanganFields &fields, bool includeNullWeather);

private:
    PocketBaseService &m_service;
    QString m_documentsDir;
};
