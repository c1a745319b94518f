/*
 * Loads the ecosystem list through the repository inside StateHolder's runLoad and answers lookups
 * by name or id. Lookups by id use a hash built on the first query after each load, and the hash
 * is discarded whenever a load replaces the list.
 */
#include "providers/ekosistem_provider.h"

#include "data/repositories/base/environmental_repository.h"

EkosistemProvider::EkosistemProvider(EnvironmentalRepository &repository, QObject *parent)
    : StateHolder(parent), m_repository(repository)
{
}

QCoro::Task<void> EkosistemProvider::fetchEkosistem(bool forceRefresh)
{
    if (!m_ekosistemList.isEmpty() && !forceRefresh)
        co_return;
    const QString failurePrefix = QStringLiteral("Failed to load ekosistem: ");
    const std::function<QCoro::Task<void>()> load = [this]() -> QCoro::Task<void> {
        m_ekosistemList = co_await m_repository.getEkosistem();
        setLocalCopy(m_repository.isLocalCopy(EnvironmentalRepository::List::Ekosistem));
        // The cache is dropped so the next lookup rebuilds it from the new list; without this, old
        // names would still be returned.
        m_nameCache.reset();
    };
    co_await runLoad(load, failurePrefix);
}

QStringList EkosistemProvider::ekosistemNames() const
{
    QStringList names;
    names.reserve(m_ekosistemList.size());
    for (const EkosistemModel &e : m_ekosistemList)
        names << e.name;
    return names;
}

std::optional<QString> EkosistemProvider::getEkosistemNameById(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    // The cache is mutable so that this const lookup can build it once and reuse it.
    if (!m_nameCache) {
        QHash<QString, QString> cache;
        // insert() overwrites on a repeated id, so the last entry's name wins, whereas
        // getEkosistemIdByName returns the first match.
        for (const EkosistemModel &e : m_ekosistemList)
            cache.insert(e.id, e.name);
        m_nameCache = std::move(cache);
    }
    const auto it = m_nameCache->constFind(id);
    if (it == m_nameCache->constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> EkosistemProvider::getEkosistemIdByName(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    // A linear scan with no cache; with two entries of the same name, the earlier one's id is
    // returned.
    for (const EkosistemModel &e : m_ekosistemList)
        if (e.name == name)
            return e.id;
    return std::nullopt;
}
