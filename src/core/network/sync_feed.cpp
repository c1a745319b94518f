/*
 * Reads the server's change feed for a collection and turns it into local work. readFeed fetches
 * one page and rebuilds its records from column and row arrays. pullFromFeed walks the remaining
 * pages, sorts each changed record against its local copy, and hands deletions, whole records and
 * ids to re-read to applyChanges. Feed cursors and "copy" markers live in sync_cursors and
 * sync_copies, keyed by server, run account and collection, so a saved position is reused only
 * under the same server and account. pullUsersChanged combines these for the users table, and
 * falls back to a full listing when the incremental path cannot be used.
 */
#include "core/network/db_helper.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "core/utils/whole_number.h"

#include <QDir>
#include <QJsonArray>
#include <QSet>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

using namespace sync_internal;

// ---------------------------------------------------------------- the change feed

QCoro::Task<std::optional<SyncService::FeedPage>> SyncService::readFeed(QString collection, QString since)
{
    QJsonObject answer;
    try {
        const QByteArray method("GET");
        const QString path = QStringLiteral("/api/torvela/feed/") + collection;
        QList<QPair<QString, QString>> query;
        if (!since.isEmpty())
            query.append({QStringLiteral("since"), since});
        const QJsonObject body;
        // The request is a GET with an empty body; the collection name goes into the path and the
        // cursor into the query.
        answer = co_await m_pocketBase.client()->send(method, path, body, query);
    } catch (const PocketBaseException &e) {
        // A server without the feed, or nobody signed in.
        if (e.status() == 404 || e.status() == 401)
            co_return std::nullopt;
        throw;
    }
    FeedPage page;
    page.cursor = answer.value(QStringLiteral("cursor")).toString();
    // A missing "reset" key counts as true, and an empty cursor forces a reset whatever the flag
    // says. So {"cursor": "", "reset": false} still gives reset = true, and a page with no
    // position to continue from is never treated as incremental.
    page.reset = answer.value(QStringLiteral("reset")).toBool(true) || page.cursor.isEmpty();
    page.more = answer.value(QStringLiteral("more")).toBool();
    // Items arrive as rows of bare values aligned with "columns". With columns ["id","updated"],
    // the row ["r1","x"] becomes {"id":"r1","updated":"x"}. A row longer than the columns loses
    // its extra values, and a shorter row leaves the trailing keys out.
    const QJsonArray columns = answer.value(QStringLiteral("columns")).toArray();
    for (const QJsonValue &item : answer.value(QStringLiteral("items")).toArray()) {
        const QJsonArray row = item.toArray();
        QJsonObject record;
        for (qsizetype i = 0; i < columns.size() && i < row.size(); ++i)
            record.insert(columns.at(i).toString(), row.at(i));
        page.items.append(record);
    }
    // A deleted id that is not a JSON string becomes an empty string.
    for (const QJsonValue &id : answer.value(QStringLiteral("deleted")).toArray())
        page.deleted.append(id.toString());
    co_return page;
}

QCoro::Task<SyncService::FeedResult> SyncService::pullFromFeed(QString collection, const RecordStep &step,
                                                               FeedPage first)
{
    // classify appends to wanted (ids to read again) and whole (records to write as they are).
    // gone and goneSet collect deletions from every page: the list keeps their order, and the set
    // serves lookups.
    QStringList wanted, gone;
    QList<QJsonObject> whole;
    QSet<QString> goneSet;
    FeedResult result;
    // The caller has already read the first page, so the loop dereferences it without a check. A
    // later page that is missing throws before it would be dereferenced.
    std::optional<FeedPage> page = std::move(first);
    for (;;) {
        QStringList ids;
        for (const QJsonObject &record : std::as_const(page->items))
            ids.append(text(record, QStringLiteral("id")));
        // Local copies are looked up only for the ids on the current page, one page at a time.
        const QHash<QString, LocalCopy> local = co_await localCopiesOf(collection, ids);
        for (const QJsonObject &record : std::as_const(page->items)) {
            const auto it = local.constFind(text(record, QStringLiteral("id")));
            classify(collection, record, it == local.cend() ? nullptr : &*it, wanted, whole);
        }
        for (const QString &id : std::as_const(page->deleted)) {
            gone.append(id);
            goneSet.insert(id);
        }
        // The count includes records that a later page deletes and that are then dropped below.
        result.count += page->items.size();
        result.cursor = page->cursor;
        if (!page->more)
            break;
        const QString next = page->cursor;
        page = co_await readFeed(collection, next);
        // Nothing is written until the loop ends, so throwing here abandons the whole pull with
        // the local tables untouched.
        if (!page || page->reset)
            throw AppException(QStringLiteral("the server's change feed restarted"));
    }
    // A record changed and then deleted within the backlog is only deleted.
    wanted.removeIf([&](const QString &id) { return goneSet.contains(id); });
    // Whole records are filtered by the same deleted ids as wanted, so a deleted record is never
    // written.
    whole.removeIf([&](const QJsonObject &r) { return goneSet.contains(text(r, QStringLiteral("id"))); });
    // already and goneSet keep a stale id from being added twice, and from being re-read after it
    // was deleted.
    const QSet<QString> already(wanted.cbegin(), wanted.cend());
    const QStringList stale = co_await locallyStale(collection);
    for (const QString &id : stale)
        if (!already.contains(id) && !goneSet.contains(id))
            wanted.append(id);
    // The cursor of the last page is returned to the caller and is not stored here.
    co_await applyChanges(collection, step, gone, whole, wanted);
    co_return result;
}

// Only field data and photo rows are ever reported stale; any other collection gets an empty list.
QCoro::Task<QStringList> SyncService::locallyStale(QString collection)
{
    QStringList stale;
    QSqlDatabase db = co_await m_db.database();
    // Field rows are stale when they reference a master record that _syncMasterTable recorded as
    // changed during this run. With no changed plants, ecosystems or sample parts, no query is
    // run.
    if (collection == kLapangan) {
        const QSet<QString> plants = m_changedMaster.value(QStringLiteral("fit_tanaman"));
        const QSet<QString> ecosystems = m_changedMaster.value(QStringLiteral("fit_ekosistem"));
        const QSet<QString> parts = m_changedMaster.value(QStringLiteral("fit_bagian_sampel"));
        if (plants.isEmpty() && ecosystems.isEmpty() && parts.isEmpty())
            co_return stale;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        if (!q.exec(QStringLiteral("SELECT server_id, id_tanaman, id_ekosistem, id_bagian_sampel FROM %1 "
                                   "WHERE is_synced = 1 AND server_id IS NOT NULL AND server_id <> ''")
                        .arg(kLapangan)))
            throw AppException(q.lastError().text());
        // Columns 1 to 3 are the three references; a match in any one of them marks the row's
        // server id.
        while (q.next())
            if (plants.contains(q.value(1).toString()) || ecosystems.contains(q.value(2).toString()) ||
                parts.contains(q.value(3).toString()))
                stale.append(q.value(0).toString());
    } else if (collection == kFoto) {
        // A photo row points at the local copy "{id}.jpg" exactly when it
        // exists: rows pointing at a copy that went, and copies that appeared
        // for a row pointing elsewhere.
        const QDir photos(photosDirectory());
        // A file "abc.jpg" gives the id "abc" through chopped(4); names that fail pbIsRecordId are
        // ignored.
        QSet<QString> copies;
        for (const QString &name : photos.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
            const QString id = name.chopped(4);
            if (pbIsRecordId(id))
                copies.insert(id);
        }
        // filePath("_") gives the directory path, a separator and "_". Chopping one character
        // leaves the directory path ending in its separator, for example "/d/photos/_" becomes
        // "/d/photos/", so the query can select rows whose file_path starts there.
        const QString prefix = photos.filePath(QStringLiteral("_")).chopped(1);
        QSqlQuery pointing(db);
        pointing.setForwardOnly(true);
        pointing.prepare(QStringLiteral("SELECT server_id, file_path FROM %1 WHERE is_synced = 1 AND server_id IS NOT "
                                        "NULL AND substr(file_path, 1, ?) = ?")
                             .arg(kFoto));
        pointing.addBindValue(prefix.size());
        pointing.addBindValue(prefix);
        if (!pointing.exec())
            throw AppException(pointing.lastError().text());
        QSet<QString> pointingAtCopy;
        while (pointing.next()) {
            const QString id = pointing.value(0).toString();
            // A row counts as pointing at a copy only when its path is exactly the file named
            // after its own server id; other paths inside the directory are skipped.
            if (!pbIsRecordId(id) || pointing.value(1).toString() != photos.filePath(id + QStringLiteral(".jpg")))
                continue;
            pointingAtCopy.insert(id);
            // The row points at a copy that no longer exists.
            if (!copies.contains(id))
                stale.append(id);
        }
        QSqlQuery row(db);
        row.prepare(QStringLiteral("SELECT 1 FROM %1 WHERE server_id = ? AND is_synced = 1").arg(kFoto));
        // A copy that no row points at is stale only if a synced row with that server id exists,
        // which then points somewhere else. finish() releases the result before the next id is
        // bound.
        for (const QString &id : std::as_const(copies)) {
            if (pointingAtCopy.contains(id))
                continue;
            row.addBindValue(id);
            if (!row.exec())
                throw AppException(row.lastError().text());
            if (row.next())
                stale.append(id);
            row.finish();
        }
    }
    co_return stale;
}

// All three query shapes return five columns in the same order, so the loop reads them one way.
// Columns 2 and 3 become first and second: the field-data and target-pest ids for the link table,
// the file path for photos, and empty text otherwise. The link table gets empty text for updated.
QCoro::Task<QHash<QString, SyncService::LocalCopy>> SyncService::localCopiesOf(QString table, QStringList ids)
{
    QString sql;
    if (table == kOptLink)
        sql = QStringLiteral("SELECT server_id, '', id_data_lapangan, id_opt_target, is_synced FROM %1");
    else if (table == kFoto)
        sql = QStringLiteral("SELECT server_id, updated, file_path, '', is_synced FROM %1");
    else
        sql = QStringLiteral("SELECT server_id, updated, '', '', is_synced FROM %1");
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.prepare(sql.arg(table) + QStringLiteral(" WHERE server_id = ?"));
    QHash<QString, LocalCopy> copies;
    // The statement runs once per id. Ids with no local row are absent from the hash, and when
    // several rows share a server id the last one read wins.
    for (const QString &id : std::as_const(ids)) {
        q.addBindValue(id);
        if (!q.exec())
            throw AppException(q.lastError().text());
        while (q.next()) {
            LocalCopy copy;
            copy.updated = q.value(1).toString();
            copy.first = q.value(2).toString();
            copy.second = q.value(3).toString();
            copy.synced = WholeNumber::isOne(q.value(4));
            copies.insert(id, copy);
        }
        q.finish();
    }
    co_return copies;
}

QCoro::Task<bool> SyncService::hasRowFromServer(QString table)
{
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    // users counts any local row at all; other tables count only synced rows that have a server
    // id.
    const QString sql = table == QLatin1String("users")
                            ? QStringLiteral("SELECT 1 FROM users LIMIT 1")
                            : QStringLiteral("SELECT 1 FROM %1 WHERE is_synced = 1 AND server_id IS NOT NULL AND "
                                             "server_id <> '' LIMIT 1")
                                  .arg(table);
    if (!q.exec(sql))
        throw AppException(q.lastError().text());
    co_return q.next();
}

namespace
{

QString cursorServer(PocketBaseService &pocketBase)
{
    // Dropping a trailing slash makes a base URL with and without one produce the same key.
    return pocketBase.client()->baseUrl().adjusted(QUrl::StripTrailingSlash).toString();
}

} // namespace

QCoro::Task<QString> SyncService::storedCursor(QString collection)
{
    const QString account = runAccount();
    // Without a run account there is no stored cursor, so the caller reads the feed with no since
    // parameter.
    if (account.isEmpty())
        co_return QString();
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT cursor FROM sync_cursors WHERE server = ? AND account = ? AND collection = ?"));
    q.addBindValue(cursorServer(m_pocketBase));
    q.addBindValue(account);
    q.addBindValue(collection);
    if (!q.exec())
        throw LocalDatabaseError(q.lastError().text());
    co_return q.next() ? q.value(0).toString() : QString();
}

QCoro::Task<void> SyncService::storeCursor(QString collection, QString cursor)
{
    const QString account = runAccount();
    // Without a run account, nothing is stored.
    if (account.isEmpty())
        co_return;
    checkAccountUnchanged();
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO sync_cursors (server, account, collection, cursor, updated) "
                             "VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(cursorServer(m_pocketBase));
    q.addBindValue(account);
    q.addBindValue(collection);
    q.addBindValue(cursor);
    q.addBindValue(nowIso());
    if (!q.exec())
        throw LocalDatabaseError(q.lastError().text());
}

// True only when sync_copies holds a row for this collection under the current server and account.
QCoro::Task<bool> SyncService::copyIsAccounts(QString collection)
{
    const QString account = runAccount();
    if (account.isEmpty())
        co_return false;
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sync_copies WHERE collection = ? AND server = ? AND account = ?"));
    q.addBindValue(collection);
    q.addBindValue(cursorServer(m_pocketBase));
    q.addBindValue(account);
    if (!q.exec())
        throw LocalDatabaseError(q.lastError().text());
    co_return q.next();
}

QCoro::Task<void> SyncService::markCopy(QString collection)
{
    const QString account = runAccount();
    if (account.isEmpty())
        co_return;
    checkAccountUnchanged();
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO sync_copies (collection, server, account, updated) "
                             "VALUES (?, ?, ?, ?)"));
    q.addBindValue(collection);
    q.addBindValue(cursorServer(m_pocketBase));
    q.addBindValue(account);
    q.addBindValue(nowIso());
    if (!q.exec())
        throw LocalDatabaseError(q.lastError().text());
}

QCoro::Task<void> SyncService::removeUsers(QStringList ids)
{
    // An empty list returns before a transaction is opened.
    if (ids.isEmpty())
        co_return;
    // Rows are deleted inside PageWriter's transaction and yield to the event loop between rows.
    // If a delete throws, the writer's destructor still commits the rows deleted before it.
    PageWriter writer(m_db, m_writeSliceMs);
    co_await writer.begin();
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery remove(db);
    remove.prepare(QStringLiteral("DELETE FROM users WHERE id = ?"));
    for (const QString &id : std::as_const(ids)) {
        remove.addBindValue(id);
        if (!remove.exec())
            throw AppException(remove.lastError().text());
        co_await writer.maybeYield();
    }
    writer.commit();
    TLOG << "Sync: Removed " << ids.size() << " accounts no longer listed from users";
}

QCoro::Task<void> SyncService::removeUsersExcept(QSet<QString> keep)
{
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("SELECT id FROM users")))
        throw AppException(q.lastError().text());
    QStringList gone;
    // All ids are read, and the query is finished, before removeUsers starts deleting from the
    // same table.
    while (q.next()) {
        const QString id = q.value(0).toString();
        if (!keep.contains(id))
            gone.append(id);
    }
    q.finish();
    co_await removeUsers(gone);
}

QCoro::Task<void> SyncService::pullUsersChanged(const RecordStep &step)
{
    const QString users = QStringLiteral("users");
    // The flag is cleared here and checked at the end: the cursor is stored only if it is still
    // false after the records have been processed.
    m_recordSkipped = false;
    const bool any = co_await hasRowFromServer(users);
    // After another account's pull the local accounts are that account's
    // view: the whole list replaces them.
    const bool ownCopy = co_await copyIsAccounts(users);
    QString since;
    // A saved cursor is used only when local accounts from the server exist and the local copy
    // belongs to this account. Otherwise since stays empty.
    if (any && ownCopy)
        since = co_await storedCursor(users);
    std::optional<FeedPage> feed = co_await readFeed(users, since);
    // The marker is written after the feed is read and before any account is changed.
    if (!ownCopy)
        co_await markCopy(users);
    QString cursor;
    // Incremental path: ids are gathered over every page first, and only then are accounts removed
    // and fetched.
    if (feed && !feed->reset) {
        // Only the changed accounts are read again; those that left the
        // account's view (or were deleted) go.
        QStringList changed;
        QStringList gone;
        for (;;) {
            for (const QJsonObject &record : std::as_const(feed->items))
                changed.append(text(record, QStringLiteral("id")));
            gone.append(feed->deleted);
            cursor = feed->cursor;
            if (!feed->more)
                break;
            const QString next = cursor;
            feed = co_await readFeed(users, next);
            if (!feed || feed->reset)
                throw AppException(QStringLiteral("the server's change feed restarted"));
        }
        const QSet<QString> goneSet(gone.cbegin(), gone.cend());
        // An account that changed and was then deleted within the backlog is only removed.
        changed.removeIf([&](const QString &id) { return goneSet.contains(id); });
        co_await removeUsers(gone);
        co_await fetchByIds(users, changed, step);
    } else {
        QSet<QString> listed;
        // The wrapper records each listed id before handing the record to the caller's step, so
        // the full list is known once the listing ends.
        const RecordStep listing = [&listed, &step](const QJsonObject &record) -> QCoro::Task<void> {
            listed.insert(text(record, QStringLiteral("id")));
            co_await step(record);
        };
        co_await forEachPulledRecord(users, listing);
        // A signed-in account always lists itself; a list without it was
        // read without a valid session (an expired token reads as a guest)
        // and says nothing about who left the view.
        if (listed.contains(runAccount()))
            co_await removeUsersExcept(listed);
        // Even after a full listing, the first feed page's cursor is kept so the next run can go
        // incremental. When the feed was unavailable, the cursor stays empty and nothing is
        // stored.
        if (feed)
            cursor = feed->cursor;
    }
    // The cursor is stored only when it is non-empty, has moved past since, and no record was
    // skipped.
    if (!cursor.isEmpty() && cursor != since && !m_recordSkipped)
        co_await storeCursor(users, cursor);
}
