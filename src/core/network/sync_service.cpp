/*
 * Runs one synchronisation and reports how it ended. startSync refuses to start while a run is
 * going on, clears the per-run state (collection failure, changed master ids, held rows, unsent
 * count), records the account signed in at the start, and then awaits the master, record-pull and
 * upload phases in that order. The phases report through noteCollectionFailure, m_held and
 * m_notSent, and throw when the account changes. startSync folds all of this into a SyncOutcome
 * kept as lastOutcome, then records a notification through the optional lookup. The setters emit
 * only when the value really changes.
 */
#include "core/network/sync_service.h"
#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/services/sync_notifier.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDir>
#include <QStandardPaths>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

using namespace sync_internal;

SyncService &SyncService::instance()
{
    // Allocated on first use and never deleted, so every caller gets the same engine until the
    // process ends.
    static SyncService *service = new SyncService(PocketBaseService::instance(), DbHelper::instance());
    return *service;
}

SyncService::SyncService(PocketBaseService &pocketBase, DbHelper &db, QObject *parent)
    : QObject(parent), m_pocketBase(pocketBase), m_db(db)
{
}

SyncService::~SyncService() = default;

QString SyncService::photosDirectory() const
{
    // An empty m_photosDirectory means unset, so setting an empty string restores the default
    // folder.
    return m_photosDirectory.isEmpty() ? defaultPhotosDirectory() : m_photosDirectory;
}

QString SyncService::defaultPhotosDirectory()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)).filePath(QStringLiteral("photos"));
}

void SyncService::setSyncing(bool syncing)
{
    // Emitting only on a real change means listeners see exactly one true and one false per run.
    if (m_isSyncing == syncing)
        return;
    m_isSyncing = syncing;
    emit isSyncingChanged(syncing);
}

void SyncService::setSyncStatus(const QString &status)
{
    if (m_syncStatus == status)
        return;
    m_syncStatus = status;
    emit syncStatusChanged(status);
}

// ---------------------------------------------------------------- the run

QCoro::Task<SyncOutcome> SyncService::startSync()
{
    // A second call returns at once and leaves the running run's state, status and outcome
    // untouched.
    if (m_isSyncing) {
        SyncOutcome running;
        running.kind = SyncOutcome::AlreadyRunning;
        co_return running;
    }
    setSyncing(true);
    m_collectionFailure.clear();
    m_changedMaster.clear();
    m_held.clear();
    m_notSent = 0;
    m_notSentError.clear();
    setSyncStatus(QStringLiteral("Starting synchronization..."));
    const std::optional<QString> userId = m_pocketBase.currentUserId();
    // Set before the first await, so every phase compares against the account of the start even if
    // sign-in changes while a request is pending.
    m_runAccount = userId ? *userId : QString();
    TLOG << "Sync: Starting... Auth valid: " << (m_pocketBase.isAuthenticated() ? "true" : "false")
         << ", User ID: " << (userId ? *userId : QStringLiteral("null"));

    // ok stays false when a phase throws. A run whose phases all return still fails if any
    // collection was noted, with that first failure as its error.
    bool ok = false;
    QString error;
    try {
        co_await pullMasterData();
        co_await _pullData();
        co_await _pushData();
        ok = m_collectionFailure.isEmpty();
        error = m_collectionFailure;
    } catch (const std::exception &e) {
        error = errorText(e);
    } catch (...) {
        error = QStringLiteral("unknown error");
    }

    SyncOutcome outcome;
    outcome.kind = ok ? SyncOutcome::Completed : SyncOutcome::Failed;
    outcome.error = ok ? QString() : error;
    // Held rows and unsent counts are copied even into a failed outcome, so a caller still sees
    // what the upload left behind.
    outcome.held = m_held;
    outcome.notSent = m_notSent;
    outcome.notSentError = m_notSentError;
    m_lastOutcome = outcome;
    if (ok) {
        // The run completed (the status line says so, as it always has);
        // rows it left waiting make the outcome and the notification say
        // that not everything went up, never a plain success.
        setSyncStatus(QStringLiteral("Synchronization completed successfully."));
        // When the outcome reports rows left waiting, the log line adds held entries and unsent
        // rows, for example 2 held and 3 unsent log 5.
        if (outcome.allUploaded()) {
            co_await _createSyncNotification(true);
        } else {
            TLOG << "Sync: " << (outcome.held.size() + outcome.notSent) << " waiting rows were not uploaded";
            co_await _createIncompleteSyncNotification(outcome);
        }
        // Emitted for every run without a failure, including one that left rows waiting, because
        // pulled data was written either way.
        emit changed();
    } else {
        setSyncStatus(QStringLiteral("Synchronization failed: %1").arg(error));
        TLOG << "Sync Error: " << error;
        co_await _createSyncNotification(false, error);
    }
    // Cleared only after the notification awaits, so a new startSync during them still gets
    // AlreadyRunning.
    setSyncing(false);
    co_return outcome;
}

QString SyncService::runAccount() const
{
    // During a run this answers the account of the start, not whoever is signed in now.
    if (m_isSyncing)
        return m_runAccount;
    const std::optional<QString> id = m_pocketBase.currentUserId();
    return id ? *id : QString();
}

void SyncService::checkAccountUnchanged() const
{
    if (!m_isSyncing)
        return;
    const std::optional<QString> now = m_pocketBase.currentUserId();
    // Signed out compares as the empty string. A run started with nobody signed in passes while
    // still nobody is, but fails once anyone signs in.
    if ((now ? *now : QString()) != m_runAccount)
        throw AppException(QStringLiteral("the signed-in account changed during the synchronisation"));
}

QCoro::Task<WaitingRows::Count> SyncService::countWaiting()
{
    // Uses the account signed in now, even during a run.
    const std::optional<QString> id = m_pocketBase.currentUserId();
    const QString account = id ? *id : QString();
    co_return co_await WaitingRows::count(m_db, account);
}

void SyncService::noteCollectionFailure(const QString &collection, const QString &error)
{
    // Only the first failure of a running sync is kept, for example "users: timeout". Calls
    // outside a run are ignored.
    if (m_isSyncing && m_collectionFailure.isEmpty())
        m_collectionFailure = QStringLiteral("%1: %2").arg(collection, error);
}

QCoro::Task<void> SyncService::_createSyncNotification(bool success, QString error)
{
    try {
        const std::optional<QString> current = m_pocketBase.currentUserId();
        // The literal fallback is used as the user id only when nobody is signed in.
        const QString userId = current ? *current : QStringLiteral("current_user");
        SyncNotifier *notifier = m_notifierLookup ? m_notifierLookup() : nullptr;
        // With no lookup, or a lookup that answers null, nothing is recorded and nothing is
        // logged.
        if (!notifier)
            co_return;
        QVariantMap data;
        if (!success)
            data.insert(QStringLiteral("error"), error);
        data.insert(QStringLiteral("timestamp"), nowIso());
        if (success)
            co_await notifier->createLocalNotification(QStringLiteral("Sync Berhasil"),
                                                       QStringLiteral("Data berhasil disinkronisasi dengan server"),
                                                       NotificationType::syncSuccess, data, userId);
        else
            co_await notifier->createLocalNotification(
                QStringLiteral("Sync Gagal"), QStringLiteral("Terjadi kesalahan saat sinkronisasi: %1").arg(error),
                NotificationType::syncError, data, userId);
    } catch (const std::exception &e) {
        // Notification errors are only logged, so they never turn a finished run into a failed one
        // or keep isSyncing set.
        TLOG << "Error creating sync notification: " << errorText(e);
    }
}

QCoro::Task<void> SyncService::_createIncompleteSyncNotification(SyncOutcome outcome)
{
    try {
        const std::optional<QString> current = m_pocketBase.currentUserId();
        const QString userId = current ? *current : QStringLiteral("current_user");
        SyncNotifier *notifier = m_notifierLookup ? m_notifierLookup() : nullptr;
        if (!notifier)
            co_return;
        const QString summary = outcome.heldSummary();
        QVariantMap data;
        // The detail lines of the held rows go under the same "error" key the failure notification
        // uses, one per line.
        data.insert(QStringLiteral("error"), outcome.heldLines().join(u'\n'));
        data.insert(QStringLiteral("timestamp"), nowIso());
        co_await notifier->createLocalNotification(QStringLiteral("Sync Belum Lengkap"), summary,
                                                   NotificationType::syncError, data, userId);
    } catch (const std::exception &e) {
        TLOG << "Error creating sync notification: " << errorText(e);
    }
}
