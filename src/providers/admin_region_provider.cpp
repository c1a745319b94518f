/*
 * Loads the four region levels through the repository, one coroutine per level, and keeps each
 * level's list, loading flag and request counter. Every fetch takes a fresh counter value (raising
 * those of the levels below it too), clears the lists below, marks its level loading and notifies.
 * It then awaits the repository and applies the answer only if its counter has not moved since.
 * Repository failures are logged and swallowed, so callers never see them. isLoading() combines
 * the four flags.
 */
#include "providers/admin_region_provider.h"

#include "core/utils/app_log.h"
#include "data/repositories/base/admin_region_repository.h"

#include <exception>

AdminRegionProvider::AdminRegionProvider(AdminRegionRepository &repository, QObject *parent)
    : StateHolder(parent), m_repository(repository)
{
}

bool AdminRegionProvider::isLoading() const
{
    return m_isLoadingProvinsi || m_isLoadingKabupaten || m_isLoadingKecamatan || m_isLoadingKelurahan;
}

QCoro::Task<void> AdminRegionProvider::fetchProvinsi(bool forceRefresh)
{
    // A held list is kept even if it came from the local copy; only forceRefresh reloads it.
    if (!m_provinsiList.isEmpty() && !forceRefresh)
        co_return;
    // The value taken here is compared after the await: if request 3 is still waiting when request
    // 4 starts, the counter reads 4 and request 3's answer is dropped.
    const quint64 request = ++m_provinsiRequest;
    set(m_isLoadingProvinsi, true);
    notify();

    std::optional<QList<MstProvinsiModel>> loaded;
    try {
        loaded = co_await m_repository.getProvinsi();
    } catch (const std::exception &e) {
        TLOG << "AdminRegionProvider: Failed to load provinsi: " << failureText(e);
    }
    // A stale answer leaves the loading flag alone, because the newer request that raised the
    // counter also set the flag and clears it when it ends.
    if (request != m_provinsiRequest)
        co_return;
    // On failure `loaded` stays empty, so the previous provinces remain shown.
    if (loaded) {
        m_provinsiList = std::move(*loaded);
        setLocalCopy(m_repository.isLocalCopy());
        touch();
    }
    set(m_isLoadingProvinsi, false);
    notify();
}

QCoro::Task<void> AdminRegionProvider::fetchKabupaten(QString provinsiId)
{
    // The cache test looks at the first element's parent id, so a parent that returned no children
    // is never cached and is asked again next time.
    if (!m_kabupatenList.isEmpty() && m_kabupatenList.first().idProvinsi == provinsiId)
        co_return;
    const quint64 request = ++m_kabupatenRequest;
    // Raising the lower counters makes a district or village answer still on its way for the old
    // regency stale, so it cannot fill lists for the new one.
    ++m_kecamatanRequest;
    ++m_kelurahanRequest;
    set(m_isLoadingKabupaten, true);
    set(m_isLoadingKecamatan, false);
    set(m_isLoadingKelurahan, false);
    // touch() runs only when something is actually removed, not on a first load into empty lists.
    if (!m_kabupatenList.isEmpty() || !m_kecamatanList.isEmpty() || !m_kelurahanList.isEmpty())
        touch();
    m_kabupatenList.clear();
    m_kecamatanList.clear();
    m_kelurahanList.clear();
    notify();

    std::optional<QList<MstKabupatenModel>> loaded;
    try {
        loaded = co_await m_repository.getKabupaten(provinsiId);
    } catch (const std::exception &e) {
        TLOG << "AdminRegionProvider: Failed to load kabupaten: " << failureText(e);
    }
    if (request != m_kabupatenRequest)
        co_return;
    // An empty answer is treated like a failure; the list stays empty after the clear above.
    if (loaded && !loaded->isEmpty()) {
        m_kabupatenList = std::move(*loaded);
        setLocalCopy(m_repository.isLocalCopy());
        touch();
    }
    set(m_isLoadingKabupaten, false);
    notify();
}

QCoro::Task<void> AdminRegionProvider::fetchKecamatan(QString kabupatenId)
{
    if (!m_kecamatanList.isEmpty() && m_kecamatanList.first().idKabupaten == kabupatenId)
        co_return;
    const quint64 request = ++m_kecamatanRequest;
    // A village request still running for the previous district is made stale.
    ++m_kelurahanRequest;
    set(m_isLoadingKecamatan, true);
    set(m_isLoadingKelurahan, false);
    if (!m_kecamatanList.isEmpty() || !m_kelurahanList.isEmpty())
        touch();
    m_kecamatanList.clear();
    m_kelurahanList.clear();
    notify();

    std::optional<QList<MstKecamatanModel>> loaded;
    try {
        loaded = co_await m_repository.getKecamatan(kabupatenId);
    } catch (const std::exception &e) {
        TLOG << "AdminRegionProvider: Failed to load kecamatan: " << failureText(e);
    }
    if (request != m_kecamatanRequest)
        co_return;
    if (loaded && !loaded->isEmpty()) {
        m_kecamatanList = std::move(*loaded);
        setLocalCopy(m_repository.isLocalCopy());
        touch();
    }
    set(m_isLoadingKecamatan, false);
    notify();
}

QCoro::Task<void> AdminRegionProvider::fetchKelurahan(QString kecamatanId)
{
    if (!m_kelurahanList.isEmpty() && m_kelurahanList.first().idKecamatan == kecamatanId)
        co_return;
    const quint64 request = ++m_kelurahanRequest;
    set(m_isLoadingKelurahan, true);
    if (!m_kelurahanList.isEmpty())
        touch();
    m_kelurahanList.clear();
    notify();

    std::optional<QList<MstKelurahanModel>> loaded;
    try {
        loaded = co_await m_repository.getKelurahan(kecamatanId);
    } catch (const std::exception &e) {
        TLOG << "AdminRegionProvider: Failed to load kelurahan: " << failureText(e);
    }
    if (request != m_kelurahanRequest)
        co_return;
    // Same rule as the levels above: a failed or empty answer leaves the just-cleared list empty.
    if (loaded && !loaded->isEmpty()) {
        m_kelurahanList = std::move(*loaded);
        setLocalCopy(m_repository.isLocalCopy());
        touch();
    }
    set(m_isLoadingKelurahan, false);
    notify();
}
