#pragma once

#include "models/opt_target_model.h"
#include "providers/state_holder.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>

class EnvironmentalRepository;
class MasterDataService;

// The target pests, ordered by `name`, loaded once and kept. Each change
// goes to the server and is followed by a fresh load of the list.
class OPTTargetProvider : public StateHolder
{
    Q_OBJECT
public:
    OPTTargetProvider(EnvironmentalRepository &repository, MasterDataService &service, QObject *parent = nullptr);

    const QList<OPTTargetModel> &optTargets() const { return m_optTargets; }

    // Reaches the server only when the list is empty or `forceRefresh`.
    // Never fails: a failure keeps the old list and sets error().
    QCoro::Task<void> fetchOPTTargets(bool forceRefresh = false);

    // True on success; a failure leaves the list, sets error() to the
    // failure's text and yields false.
    QCoro::Task<bool> addOptTarget(QString name, QString golongan);
    QCoro::Task<bool> updateOptTarget(QString id, QString name, QString golongan);
    QCoro::Task<bool> deleteOptTarget(QString id);

    // The first match wins; none when nothing matches.
    std::optional<QString> getOPTTargetIdByName(const QString &name) const;

private:
    QCoro::Task<bool> writeAndReload(std::function<QCoro::Task<void>()> write);

    EnvironmentalRepository &m_repository;
    MasterDataService &m_service;
    QList<OPTTargetModel> m_optTargets;
};
