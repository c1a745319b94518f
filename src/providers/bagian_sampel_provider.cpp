/*
 * Keeps the list of sampled plant parts, loading it through the environmental repository inside
 * StateHolder's runLoad. Additions, renames and deletions go through MasterDataService and are
 * wrapped by runWriteAndReload together with a forced reload. Lookups by name or id scan the list
 * in order.
 */
#include "providers/bagian_sampel_provider.h"

#include "data/repositories/base/environmental_repository.h"
#include "data/repositories/master_data_service.h"

BagianSampelProvider::BagianSampelProvider(EnvironmentalRepository &repository, MasterDataService &service,
                                           QObject *parent)
    : StateHolder(parent), m_repository(repository), m_service(service)
{
}

QCoro::Task<void> BagianSampelProvider::fetchBagianSampel(bool forceRefresh)
{
    if (!m_bagianSampelList.isEmpty() && !forceRefresh)
        co_return;
    const QString failurePrefix = QStringLiteral("Failed to load bagian sampel: ");
    // The list and the local-copy flag are assigned only after the await returns; a throw leaves
    // both as they were.
    const std::function<QCoro::Task<void>()> load = [this]() -> QCoro::Task<void> {
        m_bagianSampelList = co_await m_repository.getBagianSampel();
        setLocalCopy(m_repository.isLocalCopy(EnvironmentalRepository::List::BagianSampel));
    };
    co_await runLoad(load, failurePrefix);
}

QCoro::Task<bool> BagianSampelProvider::writeAndReload(std::function<QCoro::Task<void>()> write)
{
    // The reload passes true, since the list is usually non-empty and a plain fetch would return
    // at once.
    return runWriteAndReload(std::move(write), [this]() -> QCoro::Task<void> { co_await fetchBagianSampel(true); });
}

QCoro::Task<bool> BagianSampelProvider::addBagianSampel(QString name)
{
    // The arguments are captured by value, so the write uses its own copies when it runs.
    return writeAndReload([this, name]() -> QCoro::Task<void> { co_await m_service.createBagianSampel(name); });
}

QCoro::Task<bool> BagianSampelProvider::updateBagianSampel(QString id, QString name)
{
    return writeAndReload([this, id, name]() -> QCoro::Task<void> { co_await m_service.updateBagianSampel(id, name); });
}

QCoro::Task<bool> BagianSampelProvider::deleteBagianSampel(QString id)
{
    return writeAndReload([this, id]() -> QCoro::Task<void> { co_await m_service.deleteBagianSampel(id); });
}

QStringList BagianSampelProvider::bagianSampelNames() const
{
    QStringList names;
    names.reserve(m_bagianSampelList.size());
    for (const BagianSampelModel &b : m_bagianSampelList)
        names << b.name;
    return names;
}

// There is no empty-id check here: an empty id matches only an entry whose id is empty.
std::optional<QString> BagianSampelProvider::getBagianSampelNameById(const QString &id) const
{
    for (const BagianSampelModel &b : m_bagianSampelList)
        if (b.id == id)
            return b.name;
    return std::nullopt;
}

std::optional<QString> BagianSampelProvider::getBagianSampelIdByName(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    // A linear scan; with two entries of the same name, the earlier one's id is returned.
    for (const BagianSampelModel &b : m_bagianSampelList)
        if (b.name == name)
            return b.id;
    return std::nullopt;
}
