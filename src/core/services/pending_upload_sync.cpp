/*
 * Reacts when the connection service reports the server reachable again: it counts the rows
 * waiting for upload and, when there are any, asks the sync engine for a run. It reports through
 * `runFinished` whether a run actually started.
 */
#include "core/services/pending_upload_sync.h"

#include "core/network/db_helper.h"
#include "core/network/sync_service.h"
#include "core/services/connection_service.h"
#include "core/utils/app_log.h"

#include <QPointer>

PendingUploadSync::PendingUploadSync(ConnectionService &connection, SyncService &sync, DbHelper &db, QObject *parent)
    : QObject(parent), m_sync(sync), m_db(db)
{
    // Both signals carry a reachability flag; only a true value triggers a check, and the returned
    // task is not awaited.
    auto whenBack = [this](bool reachable) {
        if (reachable)
            onReachable();
    };
    connect(&connection, &ConnectionService::serverReachableChanged, this, whenBack);
    connect(&connection, &ConnectionService::statusChanged, this, whenBack);
}

QCoro::Task<void> PendingUploadSync::onReachable()
{
    // Guards each resume after an await, since this object may be destroyed while a coroutine is
    // suspended.
    QPointer<PendingUploadSync> self(this);
    int pending = 0;
    try {
        const WaitingRows::Count waiting = co_await m_sync.countWaiting();
        pending = waiting.total();
    } catch (const std::exception &e) {
        TLOG << "PendingUploadSync: " << e.what();
    }
    if (!self)
        co_return;
    if (pending == 0) {
        emit runFinished(false);
        co_return;
    }
    TLOG << "PendingUploadSync: Server reachable again with " << pending << " rows waiting; starting sync";
    const SyncOutcome outcome = co_await m_sync.startSync();
    if (!self)
        co_return;
    // False when the engine already had a run going, which makes this request a no-operation.
    emit runFinished(outcome.kind != SyncOutcome::AlreadyRunning);
}
