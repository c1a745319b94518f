#include "core/services/pending_upload_sync.h"

#include "core/network/db_helper.h"
#include "core/network/sync_service.h"
#include "core/services/connection_service.h"
#include "core/utils/app_log.h"

#include <QPointer>
#include <QSqlError>
#include <QSqlQuery>

PendingUploadSync::PendingUploadSync(ConnectionService &connection, SyncService &sync, DbHelper &db, QObject *parent)
    : QObject(parent), m_sync(sync), m_db(db)
{
    auto whenBack = [this](bool reachable) {
        if (reachable)
            onReachable();
    };
    connect(&connection, &ConnectionService::serverReachableChanged, this, whenBack);
    connect(&connection, &ConnectionService::statusChanged, this, whenBack);
}

QCoro::Task<int> PendingUploadSync::countPending(DbHelper &db)
{
    QSqlDatabase sql = co_await db.database();
    QSqlQuery q(sql);
    if (!q.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM fit_data_lapangan WHERE is_synced = 0)"
                               " + (SELECT COUNT(*) FROM fit_foto WHERE is_synced = 0)"
                               " + (SELECT COUNT(*) FROM fit_data_opt_target WHERE is_synced = 0)")) ||
        !q.next()) {
        TLOG << "PendingUploadSync: Cannot count waiting rows: " << q.lastError().text();
        co_return 0;
    }
    const int count = q.value(0).toInt();
    co_return count;
}

QCoro::Task<void> PendingUploadSync::onReachable()
{
    QPointer<PendingUploadSync> self(this);
    int pending = 0;
    try {
        pending = co_await countPending(m_db);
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
    emit runFinished(outcome.kind != SyncOutcome::AlreadyRunning);
}
