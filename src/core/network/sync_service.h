#pragma once

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <functional>
#include <optional>

#include "core/network/pocketbase_client.h"
#include "core/network/sync_outcome.h"
#include "core/network/waiting_rows.h"

class DbHelper;
class PocketBaseService;
class SyncNotifier;

// The synchronisation engine. One run (startSync) refreshes the local master
// tables, copies the server's users, field records, target-pest links and
// photo records into the offline database, and then pushes every local row
// that has not reached the server yet.
//
// Signals: isSyncingChanged() when a run starts or ends; syncStatusChanged()
// whenever the status line changes (never for the same text); changed()
// once after each successful run, for the lists that reload then;
// recordUploaded() for each field record captured offline as soon as the
// server has it.
//
// Rows waiting for upload belong to the account that captured them
// (WaitingRows): a run uploads only those of the account signed in when it
// started, and fails when another account signs in before its upload. The
// local copy of the server's records follows the account too: a pull after
// another account's (or another server's) works from the whole index
// instead of the cursor kept for this account, so the copy ends as what this
// account may list. No pull removes a waiting row, whoever's it is.
//
// Failures of single records are logged and skipped; a record the server
// refuses keeps the reason on its row and stays waiting, and the outcome of
// the run lists it (SyncOutcome::held) together with the rows whose upload
// got no answer. The upload never changes a record on the server, with one
// exception: a create of this device whose answer was lost is completed
// with the values corrected here since, as long as nobody has worked on the
// server's record (createOnce). When somebody has, the row stays waiting in
// conflict (`sync_conflict`) until the officer keeps the server's version
// or sends the row as a new record. A table or collection
// that cannot be read is logged and the run goes on with the next one, but
// the run then ends as failed, as it does on errors that escape the phases
// (the local database): syncStatus is left at
// "Synchronization failed: {error}" and the outcome says so. Everything
// written before a failure stays written.
//
// Pulled rows are written in short transactions that are committed before
// the engine returns to the event loop, so the window stays responsive and
// nothing another part of the program writes meanwhile joins (or is rolled
// back with) a transaction of the run.
class SyncService : public QObject
{
    Q_OBJECT
public:
    static constexpr int MasterPageSize = 500;
    static constexpr int FullListPageSize = 1000;

    // The application's engine on PocketBaseService::instance() and
    // DbHelper::instance().
    static SyncService &instance();

    SyncService(PocketBaseService &pocketBase, DbHelper &db, QObject *parent = nullptr);
    ~SyncService() override;

    bool isSyncing() const { return m_isSyncing; }
    QString syncStatus() const { return m_syncStatus; }

    // Finds the notification service when a run ends; a null answer (or no
    // lookup) means no notification is recorded.
    using NotifierLookup = std::function<SyncNotifier *()>;
    void setNotifierLookup(NotifierLookup lookup) { m_notifierLookup = std::move(lookup); }

    // Where local photo copies "{photo id}.jpg" live; default: the folder
    // `photos` in the user's documents folder.
    QString photosDirectory() const;
    // The folder "photos" in the user's documents folder, unless set.
    static QString defaultPhotosDirectory();
    void setPhotosDirectory(const QString &directory) { m_photosDirectory = directory; }

    // How long the writing of pulled rows may hold the event loop before it
    // commits and lets the loop run (default 10 ms).
    void setWriteSliceMs(int ms) { m_writeSliceMs = ms; }

    // The server id a field record captured offline under `localId` was
    // uploaded as by this engine, in any run since it was made; empty when
    // none. (The local row itself takes the server id as its key at the
    // next pull, so a screen holding the local key finds it here.)
    QString uploadedServerId(const QString &localId) const { return m_uploadedIds.value(localId); }

    // One synchronisation run and its outcome; returns at once (AlreadyRunning)
    // when one is already running.
    QCoro::Task<SyncOutcome> startSync();
    // How the last run that ended, ended (Completed and empty before the
    // first); set before isSyncingChanged(false) is emitted.
    const SyncOutcome &lastOutcome() const { return m_lastOutcome; }
    // What waits for upload for the account signed in now.
    QCoro::Task<WaitingRows::Count> countWaiting();

    // The two ways out of a conflict (`sync_conflict`) of the signed-in
    // account's waiting field record `idLap`; neither changes anything on
    // the server. Both fail (AppException, nothing changed here) while a run
    // goes on, when the row is not such a record, or when the server cannot
    // be asked.
    //
    // keepServerVersion: the waiting row, its waiting links and photos (and
    // their files) are dropped, and the server's record with its links and
    // photos takes their place in the local copy, as a pull writes them.
    QCoro::Task<void> keepServerVersion(QString idLap);
    // sendAsNewRecord: the row becomes a new waiting record under a new id
    // (its waiting links and photos follow it, each under a new id), out of
    // conflict, for the next upload. When the server's record carries the
    // same sample code, the row takes the next free number of that code
    // (DDMMYYYY-KAB-TAN-NNN), or "-2", "-3"... after a code of another form.
    // Returns the new id and sample code.
    struct NewRecord {
        QString id;
        QString sampleCode;
    };
    QCoro::Task<NewRecord> sendAsNewRecord(QString idLap);
    // The master-data phase; also callable on its own. Fails only when the
    // local database does (LocalDatabaseError: locked beyond its busy timeout).
    QCoro::Task<void> pullMasterData();

    // How the record pull asks for one page of `users`, `fit_data_lapangan`,
    // `fit_data_opt_target` or `fit_foto` (1000 records, no total count): the
    // relations it expands and the fields it reads, so the answer carries
    // nothing the local rows do not use.
    static PbListOptions recordPullOptions(const QString &collection);

    // The row forms of the local field and photo tables, from a map of a
    // record's fields.
    static QVariantMap _mapLapanganForDb(const QJsonObject &map);
    static QVariantMap _mapFotoForDb(const QJsonObject &map);

Q_SIGNALS:
    void changed();
    void recordUploaded(const QString &localId, const QString &serverId);
    void isSyncingChanged(bool isSyncing);
    void syncStatusChanged(const QString &status);

private:
    void setSyncing(bool syncing);
    void setSyncStatus(const QString &status);

    QCoro::Task<void> _syncMasterTable(QString table, QString collection);
    QCoro::Task<void> _pullData();
    // Reads every page of `collection` (the record pull's form) and runs
    // `step` on each record, one transaction a page; the count of records
    // read. `step` must outlive the call (callers await it at once).
    using RecordStep = std::function<QCoro::Task<void>(const QJsonObject &record)>;
    QCoro::Task<qsizetype> forEachPulledRecord(QString collection, const RecordStep &step);
    // Brings the local copy of `collection` (field records, links or photos)
    // to what a whole copy would give, moving only what changed. With a
    // cursor of this server and account, the server's change feed since it
    // says what changed, was deleted or left the user's view; without one
    // (or one the server no longer serves) a scan of ids and change marks
    // of everything the user may see does, and rows of records the server
    // no longer returns are removed. Either way the new and changed records
    // are fetched by id and rows with local changes are kept. A table with no
    // row from the server yet gets the whole copy. The feed's cursor is kept
    // afterwards unless a record had to be skipped. Returns how many records
    // the server returned.
    QCoro::Task<qsizetype> pullChanged(QString collection, const RecordStep &step);
    QCoro::Task<qsizetype> pullByIndex(QString collection, const RecordStep &step);
    // The users: the changed ones by id from the feed, else the whole list.
    QCoro::Task<void> pullUsersChanged(const RecordStep &step);
    // What the local copy of one server record holds, as far as comparing
    // it with the server's list needs it.
    struct LocalCopy {
        QString updated;
        QString first;  // links: id_data_lapangan; photos: file_path
        QString second; // links: id_opt_target
        bool synced = false;
    };
    // Whether a server record `record` (index columns) needs its local copy
    // `known` (null: none) written: ids to fetch go to `wanted`, links (whole
    // in their index row) to `whole`.
    void classify(const QString &collection, const QJsonObject &record, const LocalCopy *known, QStringList &wanted,
                  QList<QJsonObject> &whole) const;
    // Removes the synchronised rows of `gone`, writes `whole`, fetches
    // `wanted` by id.
    QCoro::Task<void> applyChanges(QString collection, const RecordStep &step, QStringList gone,
                                   QList<QJsonObject> whole, QStringList wanted);
    QCoro::Task<void> fetchByIds(QString collection, QStringList wanted, const RecordStep &step);

    // One answer of the server's change feed of a collection.
    struct FeedPage {
        QString cursor;
        bool reset = true;        // the cursor is not served: read everything, then keep `cursor`
        bool more = false;        // more changes follow from `cursor`
        QList<QJsonObject> items; // index rows of records created or changed
        QStringList deleted;      // deleted, or no longer in the user's view
    };
    // The feed since `since` (empty: none); nothing from a server without the
    // feed, or when nobody is signed in (the index then decides, as before).
    QCoro::Task<std::optional<FeedPage>> readFeed(QString collection, QString since);
    struct FeedResult {
        qsizetype count = 0;
        QString cursor;
    };
    QCoro::Task<FeedResult> pullFromFeed(QString collection, const RecordStep &step, FeedPage first);
    // Rows whose copy is stale for a reason of this device, not of the
    // server: field records of a plant, ecosystem or sample part renamed in
    // this run, photos whose local copy appeared or went.
    QCoro::Task<QStringList> locallyStale(QString collection);
    QCoro::Task<bool> hasRowFromServer(QString table);
    // The feed cursor kept for this server, signed-in account and collection.
    QCoro::Task<QString> storedCursor(QString collection);
    QCoro::Task<void> storeCursor(QString collection, QString cursor);
    // Whether the local copy of `collection` was last changed by a pull of
    // this server for the account of the run (else no cursor describes it).
    QCoro::Task<bool> copyIsAccounts(QString collection);
    // Notes that the run's account is about to change the local copy.
    QCoro::Task<void> markCopy(QString collection);
    // The account of the running synchronisation (else the signed-in one).
    QString runAccount() const;
    // Throws when another account signed in (or the account signed out)
    // since the run started: what the run read is not the new account's.
    void checkAccountUnchanged() const;
    // Removes the local rows of accounts the signed-in account no longer
    // lists (`keep` are those it lists).
    QCoro::Task<void> removeUsersExcept(QSet<QString> keep);
    QCoro::Task<void> removeUsers(QStringList ids);
    QCoro::Task<QHash<QString, LocalCopy>> localCopiesOf(QString table, QStringList ids);
    QCoro::Task<QHash<QString, LocalCopy>> localCopies(QString table);
    // Keys of the rows of `table` waiting for upload. A pulled record under
    // one of them is that row's own upload whose answer was lost: it is not
    // written over the row (keptForUpload), the upload confirms it, and the
    // next pull reads it again (the cursor stays).
    QCoro::Task<QSet<QString>> waitingKeys(QString table, QString keyColumn);
    bool keptForUpload(const QSet<QString> &waiting, const QString &collection, const QString &id);
    QCoro::Task<void> _pullUsers();
    QCoro::Task<void> _pullLapangan();
    QCoro::Task<void> _pullOptTargets();
    QCoro::Task<void> _pullFotos();
    QCoro::Task<void> _pushData();
    // After the upload: photos and links still waiting for a field record
    // uploaded in this run (their own upload failed) point at its server
    // id, as the record's row will after the next pull; one transaction.
    QCoro::Task<void> _repointWaitingRows(QHash<QString, QString> createdIds);
    // The server refused the upload of a field record: its reason is kept
    // on the row, which stays waiting.
    QCoro::Task<void> _noteRefusal(QString idLap, QString reason);
    // The server's record under the row's id changed since this device
    // first sent it: the row stays waiting in conflict, with the reason.
    QCoro::Task<void> _noteConflict(QString idLap, QString reason);
    // A row of the upload stays waiting for lack of an answer (no
    // connection, the server gone): counted, the first failure kept.
    void noteNotSent(const std::exception &error);
    // The sample code of the field record with that local key or server
    // id (the key itself when there is none).
    QCoro::Task<QString> sampleCodeOf(QString key);
    // Throws unless `idLap` is a waiting field record of the signed-in
    // account in conflict; returns its row.
    QCoro::Task<QVariantMap> conflictRow(QString idLap);
    // A sample code not used by the server's records nor the rows here,
    // made from `code` (see sendAsNewRecord).
    QCoro::Task<QString> freeSampleCode(QString code);
    // The server's reason when `error` is its answer refusing a request (or
    // another record holding the id the row is created under); empty when
    // no answer came (no connection) or it is no server error.
    static QString refusalReason(const std::exception &error);
    QCoro::Task<void> _createSyncNotification(bool success, QString error = {});
    // A run that completed but left rows waiting says so instead of
    // reporting success.
    QCoro::Task<void> _createIncompleteSyncNotification(SyncOutcome outcome);
    // Remembers the first table or collection that could not be read in
    // this run; the run then ends as failed.
    void noteCollectionFailure(const QString &collection, const QString &error);

    PocketBaseService &m_pocketBase;
    DbHelper &m_db;
    NotifierLookup m_notifierLookup;
    QString m_photosDirectory;
    bool m_isSyncing = false;
    QString m_syncStatus;
    QString m_collectionFailure;
    // Ids of the plant, ecosystem and sample-part rows the master phase of
    // this run wrote, by table.
    QHash<QString, QSet<QString>> m_changedMaster;
    int m_writeSliceMs = 10;
    // A pulled record of the current collection was skipped (its cursor is
    // then not kept).
    bool m_recordSkipped = false;
    // The account signed in when the running synchronisation started.
    QString m_runAccount;
    // Local key -> server id of every field record this engine uploaded.
    QHash<QString, QString> m_uploadedIds;
    // What the upload of the running synchronisation left waiting.
    QList<HeldRecord> m_held;
    int m_notSent = 0;
    QString m_notSentError;
    SyncOutcome m_lastOutcome;
};
