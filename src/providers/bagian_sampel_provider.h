#pragma once

#include "models/bagian_sampel_model.h"
#include "providers/state_holder.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <functional>
#include <optional>

class EnvironmentalRepository;
class MasterDataService;

// The sampled plant parts, ordered by `name`, loaded once and kept. Each
// change goes to the server and is followed by a fresh load of the list.
class BagianSampelProvider : public StateHolder
{
    Q_OBJECT
public:
    BagianSampelProvider(EnvironmentalRepository &repository, MasterDataService &service, QObject *parent = nullptr);

    const QList<BagianSampelModel> &bagianSampelList() const { return m_bagianSampelList; }

    // Reaches the server only when the list is empty or `forceRefresh`.
    // Never fails: a failure keeps the old list and sets error().
    QCoro::Task<void> fetchBagianSampel(bool forceRefresh = false);

    // True on success; a failure leaves the list, sets error() to the
    // failure's text and yields false.
    QCoro::Task<bool> addBagianSampel(QString name);
    QCoro::Task<bool> updateBagianSampel(QString id, QString name);
    QCoro::Task<bool> deleteBagianSampel(QString id);

    QStringList bagianSampelNames() const;
    std::optional<QString> getBagianSampelNameById(const QString &id) const;
    // None for an empty name or no match; the first match wins.
    std::optional<QString> getBagianSampelIdByName(const QString &name) const;

private:
    QCoro::Task<bool> writeAndReload(std::function<QCoro::Task<void>()> write);

    EnvironmentalRepository &m_repository;
    MasterDataService &m_service;
    QList<BagianSampelModel> m_bagianSampelList;
};
