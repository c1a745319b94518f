#include "providers/fit_data_lapangan_provider.h"

#include "core/network/sync_service.h"
#include "core/utils/app_log.h"
#include "data/repositories/base/fit_data_lapangan_repository.h"
#include "providers/auth_provider.h"

#include <exception>

FitDataLapanganProvider::FitDataLapanganProvider(FitDataLapanganRepository &repository, SyncService &syncService,
                                                 QObject *parent)
    : StateHolder(parent), m_repository(repository), m_syncService(&syncService)
{
    connect(&syncService, &SyncService::changed, this, &FitDataLapanganProvider::_onSyncChanged);
}

QCoro::Task<void> FitDataLapanganProvider::fetchRecords(bool loadMore, bool reset)
{
    // An append while a first page loads would fetch that same page again.
    if (loadMore && (!m_hasMore || m_isLoadingMore || isLoading()))
        co_return;
    if (!loadMore && isLoading()) {
        // New filters while a first page loads: that answer is for the old
        // ones, so it is dropped and the list loads again when it arrives.
        if (reset)
            m_reloadWhenLoaded = true;
        co_return;
    }
    if (reset) {
        set(m_currentPage, 1);
        set(m_hasMore, true);
    }

    if (loadMore) {
        set(m_isLoadingMore, true);
    } else {
        setLoading(true);
        ++m_listGeneration;
    }
    const quint64 generation = m_listGeneration;
    clearErrorText();
    notify();

    const int page = m_currentPage;
    std::optional<QList<FitDataLapanganModel>> loaded;
    std::optional<QString> failure;
    // The waiting records head a first page; reading them needs no server.
    std::optional<QList<PendingFieldRecord>> pending;
    if (!loadMore && page == 1) {
        try {
            pending = co_await m_repository.getPendingFitDataLapangan(m_regionalFilter.value_or(QString()),
                                                                      m_uptFilter.value_or(QString()), m_selectedYear);
        } catch (const std::exception &e) {
            TLOG << "FitDataLapanganProvider: Failed to read records waiting for upload: " << failureText(e);
        }
    }
    try {
        loaded = co_await m_repository.getAllFitDataLapangan(
            m_regionalFilter.value_or(QString()), m_uptFilter.value_or(QString()), page, PageSize, m_selectedYear);
    } catch (const std::exception &e) {
        failure = failureText(e);
    }

    if (!loadMore && m_reloadWhenLoaded) {
        m_reloadWhenLoaded = false;
        setLoading(false); // no notify: the next load sets it again at once
        co_await fetchRecords(false, true);
        co_return;
    }
    if (loadMore && generation != m_listGeneration) {
        // A first-load started meanwhile; this page belongs to the old list.
        set(m_isLoadingMore, false);
        notify();
        co_return;
    }
    if (pending) {
        m_syncErrors.clear();
        m_syncConflicts.clear();
        for (const PendingFieldRecord &p : std::as_const(*pending)) {
            m_syncErrors.insert(p.record.id, p.syncError);
            if (p.syncConflict)
                m_syncConflicts.insert(p.record.id);
        }
    }
    if (loaded) {
        if (loadMore) {
            m_records.append(*loaded);
        } else {
            m_records.clear();
            if (pending)
                for (const PendingFieldRecord &p : std::as_const(*pending))
                    m_records.append(p.record);
            m_records.append(*loaded);
        }
        touch();
        set(m_hasMore, loaded->size() >= PageSize);
        if (!loaded->isEmpty())
            set(m_currentPage, m_currentPage + 1);
    } else if (failure) {
        // Without the server the waiting records are still shown.
        if (pending && !pending->isEmpty()) {
            m_records.clear();
            for (const PendingFieldRecord &p : std::as_const(*pending))
                m_records.append(p.record);
            set(m_hasMore, false);
            touch();
        }
        setError(*failure);
    }
    set(m_isLoadingMore, false);
    setLoading(false);
    notify();
}

void FitDataLapanganProvider::setFilters(std::optional<QString> regionalId, std::optional<QString> uptId,
                                         std::optional<int> year)
{
    set(m_regionalFilter, std::move(regionalId));
    set(m_uptFilter, std::move(uptId));
    set(m_selectedYear, year);
    // Not awaited; the load reports through the holder's state.
    fetchRecords(false, true);
}

QCoro::Task<void> FitDataLapanganProvider::syncRecords()
{
    if (m_syncService)
        co_await m_syncService->startSync();
    // From page 1: currentPage() names the page after the last one loaded,
    // so a reload of "that page" would show the wrong records (or none)
    // after a failed run, which starts no reload of its own.
    co_await fetchRecords(false, true);
}

void FitDataLapanganProvider::addRecord(const FitDataLapanganModel &record)
{
    if (!record.isSynced)
        m_syncErrors.insert(record.id, QString());
    m_records.prepend(record);
    touch();
    notify();
}

void FitDataLapanganProvider::updateLocalRecord(const FitDataLapanganModel &record)
{
    if (!record.isSynced && m_syncErrors.contains(record.id) && !m_syncConflicts.contains(record.id))
        m_syncErrors.insert(record.id, QString()); // changed: not refused yet
    for (FitDataLapanganModel &r : m_records) {
        if (r.id == record.id) {
            r = record;
            touch();
            notify();
            return;
        }
    }
}

void FitDataLapanganProvider::removeRecord(const QString &id)
{
    m_syncErrors.remove(id);
    m_syncConflicts.remove(id);
    if (m_records.removeIf([&id](const FitDataLapanganModel &r) { return r.id == id; }) > 0)
        touch();
    notify();
}

void FitDataLapanganProvider::follow(AuthProvider &auth)
{
    m_account = auth.currentUser() ? auth.currentUser()->id : QString();
    connect(&auth, &AuthProvider::changed, this, [this, &auth] {
        const QString account = auth.currentUser() ? auth.currentUser()->id : QString();
        if (account == m_account)
            return;
        m_account = account;
        m_records.clear();
        m_syncErrors.clear();
        m_syncConflicts.clear();
        set(m_currentPage, 1);
        set(m_hasMore, true);
        ++m_listGeneration; // an append on the way belongs to the old list
        if (isLoading())
            m_reloadWhenLoaded = true;
        touch();
        notify();
    });
}

void FitDataLapanganProvider::dispose()
{
    if (m_isDisposed)
        return;
    m_isDisposed = true;
    if (m_syncService)
        disconnect(m_syncService, nullptr, this, nullptr);
}

void FitDataLapanganProvider::_onSyncChanged()
{
    if (m_isDisposed || isLoading() || m_isLoadingMore)
        return;
    // Not awaited; the load reports through the holder's state.
    fetchRecords(false, true);
}
