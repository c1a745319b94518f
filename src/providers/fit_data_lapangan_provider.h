#pragma once

#include "data/models/fit_data_lapangan_model.h"
#include "providers/state_holder.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <optional>

class AuthProvider;
class FitDataLapanganRepository;
class SyncService;

// The field sampling records as read from the server, newest first, 50 a
// page, with the filters of the sampling pages (region, unit, year of
// creation). Reloads from page 1 after every successful synchronisation
// run, unless a load is running.
//
// isLoading: a first or reset load runs; isLoadingMore: a further page is
// being appended. The two flags guard against overlapping loads: a second
// first-load is refused while one runs (a reset, as after new filters, runs
// once the running one ends, whose answer is then dropped), an append while
// any load runs. A load started
// by a reset or a filter change makes an append that is still running drop
// its answer, so a page of the old list never lands in the new one.
class FitDataLapanganProvider : public StateHolder
{
    Q_OBJECT
public:
    static constexpr int PageSize = 50;
    static constexpr int DefaultYear = 2026;

    FitDataLapanganProvider(FitDataLapanganRepository &repository, SyncService &syncService, QObject *parent = nullptr);

    // Records captured without a connection that wait for upload (matching
    // the filters) come first, then the server's pages.
    const QList<FitDataLapanganModel> &records() const { return m_records; }
    // Why the server refused the upload of a waiting record; empty when it
    // did not (or the record is not waiting).
    QString syncErrorFor(const QString &id) const { return m_syncErrors.value(id); }
    // Whether the waiting record is in conflict with the server's record
    // under its id (syncErrorFor() then says how).
    bool syncConflictFor(const QString &id) const { return m_syncConflicts.contains(id); }
    int pendingCount() const { return int(m_syncErrors.size()); }
    bool isLoadingMore() const { return m_isLoadingMore; }
    bool isDisposed() const { return m_isDisposed; }
    std::optional<int> selectedYear() const { return m_selectedYear; }
    std::optional<QString> regionalFilter() const { return m_regionalFilter; }
    std::optional<QString> uptFilter() const { return m_uptFilter; }
    // The next page number to request.
    int currentPage() const { return m_currentPage; }
    bool hasMore() const { return m_hasMore; }

    // `reset`: start again from page 1. `loadMore`: append the next page.
    // Neither: replace the list with the page currentPage() names. Never
    // fails: a failure keeps the list and sets error().
    QCoro::Task<void> fetchRecords(bool loadMore = false, bool reset = false);
    // Stores the filters (no year: all years) and starts a reload from
    // page 1 without waiting for it.
    void setFilters(std::optional<QString> regionalId, std::optional<QString> uptId, std::optional<int> year);
    // A synchronisation run, then a reload from page 1.
    QCoro::Task<void> syncRecords();

    // List-only changes made after server writes elsewhere.
    void addRecord(const FitDataLapanganModel &record);
    void updateLocalRecord(const FitDataLapanganModel &record);
    void removeRecord(const QString &id);

    // Follows the signed-in account of `auth` from now on: a change of
    // account empties the list (it held the previous account's waiting
    // records); a load running then loads again when it ends.
    void follow(AuthProvider &auth);

    // Stops the reloads after synchronisation runs.
    void dispose();

private Q_SLOTS:
    void _onSyncChanged();

private:
    FitDataLapanganRepository &m_repository;
    QPointer<SyncService> m_syncService;
    QList<FitDataLapanganModel> m_records;
    // Waiting records of the list, by id, with their refusal reasons.
    QHash<QString, QString> m_syncErrors;
    QSet<QString> m_syncConflicts;
    bool m_isLoadingMore = false;
    bool m_isDisposed = false;
    std::optional<int> m_selectedYear = DefaultYear;
    std::optional<QString> m_regionalFilter;
    std::optional<QString> m_uptFilter;
    int m_currentPage = 1;
    bool m_hasMore = true;
    // A reset came while a first-load ran: load again when it ends.
    bool m_reloadWhenLoaded = false;
    // Bumped by every first-load; an append started before it is stale.
    quint64 m_listGeneration = 0;
    // The account the list was loaded for (follow()).
    QString m_account;
};
