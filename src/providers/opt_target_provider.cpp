/*
 * Holds the OPT target list read through EnvironmentalRepository and sends every change through
 * MasterDataService. The load runs inside StateHolder::runLoad, and each change runs inside
 * runWriteAndReload with a forced reload as its follow-up, so the list is only ever replaced by a
 * complete fetch.
 */
#include "providers/opt_target_provider.h"

#include "data/repositories/base/environmental_repository.h"
#include "data/repositories/master_data_service.h"

OPTTargetProvider::OPTTargetProvider(EnvironmentalRepository &repository, MasterDataService &service, QObject *parent)
    : StateHolder(parent), m_repository(repository), m_service(service)
{
}

QCoro::Task<void> OPTTargetProvider::fetchOPTTargets(bool forceRefresh)
{
    // A cached non-empty list is reused; an empty result from the server makes every later call
    // load again.
    if (!m_optTargets.isEmpty() && !forceRefresh)
        co_return;
    const QString failurePrefix = QStringLiteral("Failed to load OPT targets: ");
    const std::function<QCoro::Task<void>()> load = [this]() -> QCoro::Task<void> {
        m_optTargets = co_await m_repository.getOPTTarget();
        // Records whether the repository answered from its local copy for this list.
        setLocalCopy(m_repository.isLocalCopy(EnvironmentalRepository::List::OPTTarget));
    };
    co_await runLoad(load, failurePrefix);
}

QCoro::Task<bool> OPTTargetProvider::writeAndReload(std::function<QCoro::Task<void>()> write)
{
    // Forced, otherwise the cached non-empty list would skip the reload and hide the change.
    return runWriteAndReload(std::move(write), [this]() -> QCoro::Task<void> { co_await fetchOPTTargets(true); });
}

QCoro::Task<bool> OPTTargetProvider::addOptTarget(QString name, QString golongan)
{
    // The arguments are captured by value because the lambda runs inside the coroutine after this
    // call has returned.
    return writeAndReload(
        [this, name, golongan]() -> QCoro::Task<void> { co_await m_service.createOptTarget(name, golongan); });
}

QCoro::Task<bool> OPTTargetProvider::updateOptTarget(QString id, QString name, QString golongan)
{
    return writeAndReload(
        [this, id, name, golongan]() -> QCoro::Task<void> { co_await m_service.updateOptTarget(id, name, golongan); });
}

QCoro::Task<bool> OPTTargetProvider::deleteOptTarget(QString id)
{
    return writeAndReload([this, id]() -> QCoro::Task<void> { co_await m_service.deleteOptTarget(id); });
}

std::optional<QString> OPTTargetProvider::getOPTTargetIdByName(const QString &name) const
{
    // Exact, case-sensitive comparison with a linear scan.
    for (const OPTTargetModel &o : m_optTargets)
        if (o.name == name)
            return o.id;
    return std::nullopt;
}
