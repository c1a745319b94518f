/*
 * Keeps the plant list read from the environmental repository and changes it through the master
 * data service. After each successful server change the list is patched in place instead of
 * reloaded. Plants are looked up by the display name "{namaUmum} - {statusAsal}", and an
 * id-to-name cache is built on first lookup and dropped whenever the list is replaced or patched.
 * Each operation marks loading and clears the error, notifies, then records the outcome and
 * notifies again through the StateHolder helpers.
 */
#include "providers/tanaman_provider.h"

#include "core/utils/app_log.h"
#include "data/repositories/base/environmental_repository.h"
#include "data/repositories/master_data_service.h"

#include <QJsonArray>
#include <QJsonObject>

#include <exception>

namespace
{

// Builds the body shared by create and update; `tahun` becomes a JSON array of strings, so an
// empty list is sent as [] rather than leaving the key out.
QJsonObject tanamanBody(const QString &namaUmum, const QString &namaIlmiah, const QString &statusAsal,
                        const QStringList &tahun)
{
    return QJsonObject{
        {QStringLiteral("nama_umum"), namaUmum},
        {QStringLiteral("nama_ilmiah"), namaIlmiah},
        {QStringLiteral("status_asal"), statusAsal},
        {QStringLiteral("tahun"), QJsonArray::fromStringList(tahun)},
    };
}

} // namespace

TanamanProvider::TanamanProvider(EnvironmentalRepository &repository, MasterDataService &service, QObject *parent)
    : StateHolder(parent), m_repository(repository), m_service(service)
{
}

QString TanamanProvider::displayName(const TanamanModel &tanaman)
{
    return tanaman.namaUmum + QStringLiteral(" - ") + tanaman.statusAsal;
}

QCoro::Task<void> TanamanProvider::fetchTanaman(bool forceRefresh)
{
    // A loaded list is reused unless forced, but an empty list always reaches the repository
    // again, so a source with no plants is asked on every call.
    if (!m_tanamanList.isEmpty() && !forceRefresh)
        co_return;
    const QString failurePrefix = QStringLiteral("Failed to load tanaman: ");
    // runLoad catches what this lambda throws. The list, the local-copy flag and the cache change
    // only after getTanaman returns, so a failure leaves all three as they were.
    const std::function<QCoro::Task<void>()> load = [this]() -> QCoro::Task<void> {
        m_tanamanList = co_await m_repository.getTanaman();
        setLocalCopy(m_repository.isLocalCopy(EnvironmentalRepository::List::Tanaman));
        // The cache still maps the old list's ids; dropping it makes the next getTanamanNameById
        // rebuild it from the new list.
        dropNameCache();
    };
    co_await runLoad(load, failurePrefix);
}

QCoro::Task<bool> TanamanProvider::createTanaman(QString namaUmum, QString namaIlmiah, QString statusAsal,
                                                 QStringList tahun)
{
    return change(Change::Create, {}, tanamanBody(namaUmum, namaIlmiah, statusAsal, tahun));
}

QCoro::Task<bool> TanamanProvider::updateTanaman(QString id, QString namaUmum, QString namaIlmiah, QString statusAsal,
                                                 QStringList tahun)
{
    return change(Change::Update, id, tanamanBody(namaUmum, namaIlmiah, statusAsal, tahun));
}

QCoro::Task<bool> TanamanProvider::deleteTanaman(QString id)
{
    return change(Change::Delete, id, {});
}

// Serves create, update and delete: `id` is empty for Create and `body` is empty for Delete.
// Loading and a cleared error are announced before the server call so a screen can show progress.
QCoro::Task<bool> TanamanProvider::change(Change kind, QString id, QJsonObject body)
{
    setLoading(true);
    clearErrorText();
    notify();

    std::optional<QString> failure;
    try {
        switch (kind) {
        case Change::Create: {
            // The created plant is appended at the end, not sorted into place.
            const TanamanModel created = co_await m_service.createTanaman(body);
            m_tanamanList.append(created);
            TLOG << "Created tanaman: " << created.namaUmum;
            break;
        }
        case Change::Update: {
            const TanamanModel updated = co_await m_service.updateTanaman(id, body);
            // Only the first entry with the returned id is replaced; if no entry has that id
            // nothing is patched, and the call still counts as success.
            for (TanamanModel &t : m_tanamanList) {
                if (t.id == updated.id) {
                    t = updated;
                    break;
                }
            }
            TLOG << "Updated tanaman: " << updated.namaUmum;
            break;
        }
        case Change::Delete:
            co_await m_service.deleteTanaman(id);
            // removeIf drops every entry with that id, duplicates included.
            m_tanamanList.removeIf([&id](const TanamanModel &t) { return t.id == id; });
            TLOG << "Deleted tanaman with id: " << id;
            break;
        }
        dropNameCache();
        // The list was changed directly, not through set(), so touch() is needed or notify() would
        // stay silent.
        touch();
        notify();
    } catch (const std::exception &e) {
        // Indexed by the enum's value, so this order must follow Change: Create 0, Update 1,
        // Delete 2. For example, a failed update gives "Failed to update tanaman: " followed by
        // failureText(e).
        static const char *const prefixes[] = {
            "Failed to create tanaman: ", "Failed to update tanaman: ", "Failed to delete tanaman: "};
        failure = QString::fromLatin1(prefixes[int(kind)]) + failureText(e);
    }
    // On failure the list keeps what it had before the call, and the error is also logged.
    if (failure) {
        setError(*failure);
        TLOG << *failure;
    }
    setLoading(false);
    notify();
    // Loading ends on both paths; the result is true only when nothing was caught.
    co_return !failure.has_value();
}

QStringList TanamanProvider::tanamanNames() const
{
    QStringList names;
    names.reserve(m_tanamanList.size());
    for (const TanamanModel &t : m_tanamanList)
        names << displayName(t);
    return names;
}

std::optional<QString> TanamanProvider::getTanamanNameById(const QString &id) const
{
    if (id.isEmpty())
        return std::nullopt;
    // The cache is mutable so this const lookup can build it on first use; a later duplicate id
    // overwrites an earlier one.
    if (!m_nameCache) {
        QHash<QString, QString> cache;
        for (const TanamanModel &t : m_tanamanList)
            cache.insert(t.id, displayName(t));
        m_nameCache = std::move(cache);
    }
    const auto it = m_nameCache->constFind(id);
    if (it == m_nameCache->constEnd())
        return std::nullopt;
    return *it;
}

std::optional<QString> TanamanProvider::getTanamanIdByName(const QString &name) const
{
    if (name.isEmpty())
        return std::nullopt;
    std::optional<QString> id;
    // The loop does not stop at a match, so with two plants named "Padi - Asli" the second one's
    // id is returned.
    for (const TanamanModel &t : m_tanamanList)
        if (displayName(t) == name)
            id = t.id;
    return id;
}

QHash<QString, QString> TanamanProvider::tanamanNameToIdMap() const
{
    QHash<QString, QString> map;
    // insert overwrites, so a repeated display name keeps the later plant's id, the same one
    // getTanamanIdByName returns.
    for (const TanamanModel &t : m_tanamanList)
        map.insert(displayName(t), t.id);
    return map;
}
