#pragma once

#include <QObject>

#include <QCoroTask>

class ConnectionService;
class DbHelper;
class SyncService;

// Starts a synchronisation run by itself when the connection service sees
// the server (or the internet) again and local rows of the signed-in
// account wait for upload (another account's rows wait for that account). The
// engine's own guard keeps it to one run at a time: a run already going on
// makes this one a no-operation.
class PendingUploadSync : public QObject
{
    Q_OBJECT
public:
    PendingUploadSync(ConnectionService &connection, SyncService &sync, DbHelper &db, QObject *parent = nullptr);

Q_SIGNALS:
    // The check after a reconnection has ended; `started`: it ran a
    // synchronisation (none is needed without waiting rows).
    void runFinished(bool started);

private:
    QCoro::Task<void> onReachable();

    SyncService &m_sync;
    DbHelper &m_db;
};
