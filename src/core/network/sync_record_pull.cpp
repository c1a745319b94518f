/*
 * Pulls users, field records, OPT target links and photos from the server into the local tables,
 * in that order. Each collection has a step lambda that maps one record to a row and writes it.
 * For field records, links and photos, pullChanged picks the route. It reads the change feed from
 * a stored cursor when the copy is this account's. Otherwise pullByIndex compares the server's ids
 * with the local copies, or, when nothing local came from the server yet, every record is read.
 * Rows waiting for upload are skipped and set m_recordSkipped, which keeps the cursor so they are
 * read again. A LocalDatabaseError ends the whole pull, while other failures are noted for the
 * collection and the next collection still runs.
 */
#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "core/utils/whole_number.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

using namespace sync_internal;

// ---------------------------------------------------------------- pull

QCoro::Task<QSet<QString>> SyncService::waitingKeys(QString table, QString keyColumn)
{
    // Taken once before a collection's pull, and captured by value in its step lambda.
    DbQueryOptions waiting;
    waiting.where = QStringLiteral("is_synced = 0");
    const QList<QVariantMap> rows = co_await m_db.query(table, waiting);
    QSet<QString> keys;
    for (const QVariantMap &row : rows)
        keys.insert(row.value(keyColumn).toString());
    co_return keys;
}

bool SyncService::keptForUpload(const QSet<QString> &waiting, const QString &collection, const QString &id)
{
    if (!waiting.contains(id))
        return false;
    TLOG << "Sync: " << collection << " " << id << " waits for its upload here; read again after it";
    // The flag stops pullChanged from storing a new cursor, so this record comes again on the next
    // run after its upload.
    m_recordSkipped = true;
    return true;
}

QCoro::Task<void> SyncService::_pullData()
{
    setSyncStatus(QStringLiteral("Pulling data from server..."));
    co_await _pullUsers();
    // Field records are pulled before the links and photos that name them through
    // id_data_lapangan.
    co_await _pullLapangan();
    co_await _pullOptTargets();
    co_await _pullFotos();
}

QCoro::Task<qsizetype> SyncService::forEachPulledRecord(QString collection, const RecordStep &step)
{
    PageReader reader(m_pocketBase.client(), collection, recordPullOptions(collection));
    qsizetype count = 0;
    // Each page is written between its own PageWriter begin and commit, with maybeYield after
    // every record. count holds records received, including any the step skipped.
    while (std::optional<QList<QJsonObject>> page = co_await reader.next()) {
        count += page->size();
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        for (const QJsonObject &record : *page) {
            co_await step(record);
            co_await writer.maybeYield();
        }
        writer.commit();
    }
    co_return count;
}

namespace
{

// The fields of the scan: enough to tell whether the local copy is current.
// A link is its three fields, so the scan carries the whole record.
QString scanFields(const QString &collection)
{
    // A link is compared by its two ids. A field record also carries its master ids, so classify
    // can refetch it when one of those master records was renamed.
    if (collection == kOptLink)
        return QStringLiteral("id,id_data_lapangan,id_opt_target");
    if (collection == kLapangan)
        return QStringLiteral("id,updated,id_ekosistem,id_tanaman,id_bagian_sampel");
    return QStringLiteral("id,updated");
}

// A filter for one batch of ids, within the server's limits on filter length
// and expressions; `next` moves past the ids it took.
QString idBatchFilter(const QStringList &ids, qsizetype &next)
{
    // Both limits cap one batch. If every term were 22 characters, 100 terms plus 99 separators of
    // 4 come to 2596, under 3000, so the count ends the batch.
    constexpr qsizetype MaxIds = 100;
    constexpr qsizetype MaxLength = 3000;
    QString filter;
    qsizetype taken = 0;
    while (next < ids.size() && taken < MaxIds) {
        QVariantMap params;
        params.insert(QStringLiteral("id"), ids.at(next));
        const QString term = pbFilter(QStringLiteral("id = {:id}"), params);
        // The first term is taken whatever its length, so next always moves forward and callers
        // looping until next reaches the end stop.
        if (!filter.isEmpty() && filter.size() + term.size() + 4 > MaxLength)
            break;
        if (!filter.isEmpty())
            filter += QStringLiteral(" || ");
        filter += term;
        ++next;
        ++taken;
    }
    return filter;
}

} // namespace

QCoro::Task<QHash<QString, SyncService::LocalCopy>> SyncService::localCopies(QString table)
{
    QString sql;
    // All three queries fill the same five positions, so one loop builds LocalCopy. For links,
    // first and second are the two ids and updated is empty. For photos, first is the file path.
    if (table == kOptLink)
        sql = QStringLiteral("SELECT server_id, '', id_data_lapangan, id_opt_target, is_synced FROM %1");
    else if (table == kFoto)
        sql = QStringLiteral("SELECT server_id, updated, file_path, '', is_synced FROM %1");
    else
        sql = QStringLiteral("SELECT server_id, updated, '', '', is_synced FROM %1");
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    // Rows never uploaded have no server id and are left out, so only copies of server records
    // take part in the comparison.
    if (!q.exec(sql.arg(table) + QStringLiteral(" WHERE server_id IS NOT NULL AND server_id <> ''")))
        throw AppException(q.lastError().text());
    QHash<QString, LocalCopy> copies;
    QElapsedTimer slice;
    slice.start();
    while (q.next()) {
        LocalCopy copy;
        copy.updated = q.value(1).toString();
        copy.first = q.value(2).toString();
        copy.second = q.value(3).toString();
        copy.synced = WholeNumber::isOne(q.value(4));
        copies.insert(q.value(0).toString(), copy);
        // A large table is read in slices of m_writeSliceMs. The zero sleep hands control back to
        // the event loop between slices.
        if (slice.elapsed() >= m_writeSliceMs) {
            co_await QCoro::sleepFor(0ms);
            slice.start();
        }
    }
    co_return copies;
}

void SyncService::classify(const QString &collection, const QJsonObject &record, const LocalCopy *known,
                           QStringList &wanted, QList<QJsonObject> &whole) const
{
    const QString id = text(record, QStringLiteral("id"));
    if (id.isEmpty())
        return;
    // With no local row, or one still waiting, synced is false and the record counts as changed.
    // The step later skips a waiting row through keptForUpload.
    const bool synced = known && known->synced;
    // The scan already holds a link's whole record, so a changed link goes to whole and is never
    // fetched again.
    if (collection == kOptLink) {
        if (!synced || known->first != text(record, QStringLiteral("id_data_lapangan")) ||
            known->second != text(record, QStringLiteral("id_opt_target")))
            whole.append(record);
        return;
    }
    // Any difference in the updated text counts, not just a later time.
    bool changed = !synced || known->updated != text(record, QStringLiteral("updated"));
    // A field record copies the names of its plant, ecosystem and sample
    // part: a renamed one is fetched again.
    if (!changed && collection == kLapangan)
        changed =
            m_changedMaster.value(QStringLiteral("fit_tanaman")).contains(text(record, QStringLiteral("id_tanaman"))) ||
            m_changedMaster.value(QStringLiteral("fit_ekosistem"))
                .contains(text(record, QStringLiteral("id_ekosistem"))) ||
            m_changedMaster.value(QStringLiteral("fit_bagian_sampel"))
                .contains(text(record, QStringLiteral("id_bagian_sampel")));
    // A photo row points at the local copy exactly when one exists.
    if (!changed && collection == kFoto && pbIsRecordId(id)) {
        const QString copyPath = QDir(photosDirectory()).filePath(id + QStringLiteral(".jpg"));
        // The row points at id.jpg exactly when that file exists. If the file appeared or vanished
        // since, the two sides differ and the record is fetched again to reset the path. For
        // example, the file exists while the row's path is empty: true != false gives changed.
        changed = QFileInfo::exists(copyPath) != (known->first == copyPath);
    }
    if (changed)
        wanted.append(id);
}

QCoro::Task<qsizetype> SyncService::pullChanged(QString collection, const RecordStep &step)
{
    // Cleared here because the steps run below set it.
    m_recordSkipped = false;
    const bool anyFromServer = co_await hasRowFromServer(collection);
    // The feed from the cursor of this server and account; without a
    // cursor (or one the server no longer serves) its answer says "reset"
    // and carries the cursor to keep after the whole read below. A copy
    // last pulled for another account (or server) has changed since this
    // account's cursor: the whole index brings it to this account's view.
    const bool ownCopy = co_await copyIsAccounts(collection);
    QString since;
    // since stays empty when nothing local came from the server or the copy was last pulled for
    // another account, so the feed answers with a reset.
    if (anyFromServer && ownCopy)
        since = co_await storedCursor(collection);
    const std::optional<FeedPage> feed = co_await readFeed(collection, since);
    if (!ownCopy)
        co_await markCopy(collection);
    qsizetype count = 0;
    QString cursor;
    // Only a feed that is present and not reset is followed incrementally. A reset answer's cursor
    // is kept for after the whole read. With no feed at all, no cursor is stored.
    if (feed && !feed->reset) {
        FeedPage first = *feed;
        const FeedResult result = co_await pullFromFeed(collection, step, std::move(first));
        count = result.count;
        cursor = result.cursor;
    } else {
        // Nothing to compare with: the whole copy costs one pass instead of two.
        if (anyFromServer)
            count = co_await pullByIndex(collection, step);
        else
            count = co_await forEachPulledRecord(collection, step);
        if (feed)
            cursor = feed->cursor;
    }
    // A record skipped on the way is read again next time: the cursor stays.
    if (!cursor.isEmpty() && cursor != since && !m_recordSkipped)
        co_await storeCursor(collection, cursor);
    co_return count;
}

QCoro::Task<qsizetype> SyncService::pullByIndex(QString collection, const RecordStep &step)
{
    // The snapshot is taken before the comparison, and every later decision about local rows rests
    // on it.
    const QHash<QString, LocalCopy> local = co_await localCopies(collection);

    // 1. The ids (and what tells a change) of everything the user may see:
    // the server's index of the collection in one answer, or, from a server
    // without it, the records list with only those fields, page by page.
    QSet<QString> seen;
    QStringList wanted;
    QList<QJsonObject> whole; // links: the scanned record is the record
    // Every id the server returns is added to seen, changed or not, so step 2 can tell which local
    // rows vanished.
    auto compare = [&](const QJsonObject &record) {
        const QString id = text(record, QStringLiteral("id"));
        if (id.isEmpty())
            return;
        seen.insert(id);
        const auto it = local.constFind(id);
        classify(collection, record, it == local.cend() ? nullptr : &*it, wanted, whole);
    };

    std::optional<QJsonObject> index;
    try {
        const QByteArray method("GET");
        const QString path = QStringLiteral("/api/torvela/sync-index/") + collection;
        index = co_await m_pocketBase.client()->send(method, path);
    } catch (const PocketBaseException &e) {
        // A 404 means this server has no index route, and the scan below is used instead. Any
        // other error reaches the collection's catch.
        if (e.status() != 404)
            throw;
    }
    if (index) {
        // The index names its columns once, and each item is an array of values in that order,
        // rebuilt here as a record. A row shorter or longer than the column list is cut to the
        // shorter of the two.
        const QJsonArray columns = index->value(QStringLiteral("columns")).toArray();
        const QJsonArray items = index->value(QStringLiteral("items")).toArray();
        QElapsedTimer slice;
        slice.start();
        for (const QJsonValue &item : items) {
            const QJsonArray row = item.toArray();
            QJsonObject record;
            for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
                record.insert(columns.at(i).toString(), row.at(i));
            compare(record);
            if (slice.elapsed() >= m_writeSliceMs) {
                co_await QCoro::sleepFor(0ms);
                slice.start();
            }
        }
    } else {
        PbListOptions scan;
        scan.skipTotal = true;
        scan.fields = scanFields(collection);
        PageReader reader(m_pocketBase.client(), collection, scan, true);
        while (std::optional<QList<QJsonObject>> page = co_await reader.next())
            for (const QJsonObject &record : *page)
                compare(record);
    }

    // 2. Rows of records the server no longer returns (deleted, or no longer
    // visible to this user), unless they carry local changes.
    QStringList gone;
    // Only synced rows are candidates. A row with local changes stays even when the server no
    // longer lists it.
    for (auto it = local.cbegin(); it != local.cend(); ++it)
        if (it->synced && !seen.contains(it.key()))
            gone.append(it.key());
    co_await applyChanges(collection, step, gone, whole, wanted);
    // Returns the number of ids the server listed, not the number written.
    co_return seen.size();
}

QCoro::Task<void> SyncService::applyChanges(QString collection, const RecordStep &step, QStringList gone,
                                            QList<QJsonObject> whole, QStringList wanted)
{
    // Rows of records gone from the user's view, unless they carry local
    // changes.
    qsizetype removed = 0;
    if (!gone.isEmpty()) {
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        QSqlDatabase db = co_await m_db.database();
        QSqlQuery remove(db);
        // The is_synced = 1 test spares a row changed locally after the snapshot was taken.
        remove.prepare(QStringLiteral("DELETE FROM %1 WHERE server_id = ? AND is_synced = 1").arg(collection));
        for (const QString &id : std::as_const(gone)) {
            remove.addBindValue(id);
            if (!remove.exec())
                throw AppException(remove.lastError().text());
            // numRowsAffected gives -1 when the count is unknown, and qMax keeps that from
            // lowering the total.
            removed += qMax(0, remove.numRowsAffected());
            co_await writer.maybeYield();
        }
        writer.commit();
        if (removed > 0)
            TLOG << "Sync: Removed " << removed << " records no longer on the server from " << collection;
    }

    // Links come whole with the scan.
    if (!whole.isEmpty()) {
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        for (const QJsonObject &record : std::as_const(whole)) {
            co_await step(record);
            co_await writer.maybeYield();
        }
        writer.commit();
    }

    co_await fetchByIds(collection, wanted, step);
    TLOG << "Sync: " << collection << ": " << (wanted.size() + whole.size()) << " new or changed, " << removed
         << " removed";
}

QCoro::Task<void> SyncService::fetchByIds(QString collection, QStringList wanted, const RecordStep &step)
{
    // New and changed records, a batch of ids at a time; the next batch is
    // asked for while this one is written.
    const PbListOptions fetch = recordPullOptions(collection);
    // collection and fetch are captured by reference, and both live in this coroutine's frame
    // until the loop ends.
    auto request = [this, &collection, &fetch](const QString &filter) {
        PbListOptions options = fetch;
        options.filter = filter;
        return m_pocketBase.client()->getList(collection, 1, FullListPageSize, options);
    };
    qsizetype next = 0;
    std::optional<QCoro::Task<PbListResult>> pending;
    // With nothing wanted, no request is made and the loop below never runs.
    if (next < wanted.size())
        pending.emplace(request(idBatchFilter(wanted, next)));
    while (pending) {
        PbListResult batch = co_await std::move(*pending);
        pending.reset();
        if (next < wanted.size())
            pending.emplace(request(idBatchFilter(wanted, next)));
        PageWriter writer(m_db, m_writeSliceMs);
        co_await writer.begin();
        for (const QJsonObject &record : std::as_const(batch.items)) {
            co_await step(record);
            co_await writer.maybeYield();
        }
        writer.commit();
    }
}

QCoro::Task<void> SyncService::_pullUsers()
{
    setSyncStatus(QStringLiteral("Pulling users..."));
    try {
        const QString users = QStringLiteral("users");
        // A record whose id or columns cannot be read is logged and flagged as skipped. Users are
        // not checked against waiting rows and are written with a plain insert.
        const RecordStep step = [this, users](const QJsonObject &record) -> QCoro::Task<void> {
            QVariantMap row;
            try {
                row.insert(QStringLiteral("id"), recordId(record));
                for (const char *column : {"name", "email", "id_regional", "avatar"})
                    row.insert(QLatin1String(column), textOrNull(record, QLatin1String(column)));
            } catch (const AppException &e) {
                TLOG << "Sync: Skipping user record " << anyAsText(record.value(QStringLiteral("id"))) << ": "
                     << e.message();
                m_recordSkipped = true;
                co_return;
            }
            co_await m_db.insert(users, row);
        };
        co_await pullUsersChanged(step);
    } catch (const LocalDatabaseError &) {
        // A local database failure stops the whole pull. Any other error is logged and noted for
        // the collection, and the pull moves on to the next one.
        throw;
    } catch (const std::exception &e) {
        TLOG << "Pull users error: " << errorText(e);
        noteCollectionFailure(QStringLiteral("users"), errorText(e));
    }
}

QCoro::Task<void> SyncService::_pullLapangan()
{
    setSyncStatus(QStringLiteral("Pulling field data..."));
    try {
        // Pulled field records use the record id as id_lap, so this set matches the ids the step
        // sees.
        const QSet<QString> waiting = co_await waitingKeys(kLapangan, QStringLiteral("id_lap"));
        const RecordStep step = [this, waiting](const QJsonObject &record) -> QCoro::Task<void> {
            // The id is read before the try so the error log can name the record.
            const QString id = anyAsText(record.value(QStringLiteral("id")));
            if (keptForUpload(waiting, kLapangan, id))
                co_return;
            try {
                const QVariantMap row = pulledLapanganRow(record);
                TLOG << "Sync: Upserting record " << id << ": "
                     << row.value(QStringLiteral("kode_sampel_lapangan")).toString();
                co_await m_db.upsertByServerId(kLapangan, row);
            } catch (const std::exception &e) {
                TLOG << "Sync: Error processing record " << id << ": " << errorText(e);
                m_recordSkipped = true;
            }
        };
        const qsizetype count = co_await pullChanged(kLapangan, step);
        TLOG << "Sync: Pulled " << count << " records from fit_data_lapangan";
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Sync: Pull lapangan error: " << errorText(e);
        noteCollectionFailure(kLapangan, errorText(e));
        setSyncStatus(QStringLiteral("Error pulling field data: %1").arg(errorText(e)));
    }
}

QCoro::Task<void> SyncService::_pullOptTargets()
{
    setSyncStatus(QStringLiteral("Pulling OPT targets..."));
    try {
        // Links are keyed by id and photos by id_fot, and the row mappers set both to the record
        // id.
        const QSet<QString> waiting = co_await waitingKeys(kOptLink, QStringLiteral("id"));
        const RecordStep step = [this, waiting](const QJsonObject &record) -> QCoro::Task<void> {
            QVariantMap row;
            try {
                const QString id = recordId(record);
                if (keptForUpload(waiting, kOptLink, id))
                    co_return;
                row = pulledLinkRow(record);
            } catch (const AppException &e) {
                TLOG << "Sync: Skipping OPT target record " << anyAsText(record.value(QStringLiteral("id"))) << ": "
                     << e.message();
                m_recordSkipped = true;
                co_return;
            }
            co_await m_db.upsertByServerId(kOptLink, row);
        };
        co_await pullChanged(kOptLink, step);
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Sync: Pull opt targets error: " << errorText(e);
        noteCollectionFailure(kOptLink, errorText(e));
        setSyncStatus(QStringLiteral("Error pulling OPT targets: %1").arg(errorText(e)));
    }
}

QCoro::Task<void> SyncService::_pullFotos()
{
    setSyncStatus(QStringLiteral("Pulling photos..."));
    try {
        const QDir photos(photosDirectory());
        const QSet<QString> waiting = co_await waitingKeys(kFoto, QStringLiteral("id_fot"));
        const RecordStep step = [this, photos, waiting](const QJsonObject &record) -> QCoro::Task<void> {
            QVariantMap row;
            try {
                const QString id = recordId(record);
                if (keptForUpload(waiting, kFoto, id))
                    co_return;
                row = pulledFotoRow(record, photos);
            } catch (const AppException &e) {
                TLOG << "Sync: Skipping foto record " << anyAsText(record.value(QStringLiteral("id"))) << ": "
                     << e.message();
                m_recordSkipped = true;
                co_return;
            }
            co_await m_db.upsertByServerId(kFoto, row);
        };
        co_await pullChanged(kFoto, step);
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Pull foto error: " << errorText(e);
        noteCollectionFailure(kFoto, errorText(e));
    }
}
