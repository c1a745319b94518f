#pragma once

#include "models/tanaman_model.h"
#include "providers/state_holder.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

class EnvironmentalRepository;
class MasterDataService;

// The host plants, ordered by `nama_umum`, loaded once and kept. Plants are
// shown and looked up by their display name "{nama_umum} - {status_asal}".
// Changes go to the server and patch the list in place.
class TanamanProvider : public StateHolder
{
    Q_OBJECT
public:
    TanamanProvider(EnvironmentalRepository &repository, MasterDataService &service, QObject *parent = nullptr);

    static QString displayName(const TanamanModel &tanaman);

    const QList<TanamanModel> &tanamanList() const { return m_tanamanList; }

    // Reaches the server only when the list is empty or `forceRefresh`.
    // Never fails: a failure keeps the old list and sets error().
    QCoro::Task<void> fetchTanaman(bool forceRefresh = false);

    // True on success; a failure sets error() and yields false.
    QCoro::Task<bool> createTanaman(QString namaUmum, QString namaIlmiah, QString statusAsal, QStringList tahun);
    QCoro::Task<bool> updateTanaman(QString id, QString namaUmum, QString namaIlmiah, QString statusAsal,
                                    QStringList tahun);
    QCoro::Task<bool> deleteTanaman(QString id);

    // Display names in list order.
    QStringList tanamanNames() const;
    // None for an empty or unknown id.
    std::optional<QString> getTanamanNameById(const QString &id) const;
    // None for an empty name or no match; of two plants with the same
    // display name the later one in the list wins.
    std::optional<QString> getTanamanIdByName(const QString &name) const;
    // Display name -> id, built afresh on each call.
    QHash<QString, QString> tanamanNameToIdMap() const;

private:
    enum class Change { Create, Update, Delete };
    QCoro::Task<bool> change(Change kind, QString id, QJsonObject body);
    void dropNameCache() { m_nameCache.reset(); }

    EnvironmentalRepository &m_repository;
    MasterDataService &m_service;
    QList<TanamanModel> m_tanamanList;
    mutable std::optional<QHash<QString, QString>> m_nameCache; // id -> display name
};
