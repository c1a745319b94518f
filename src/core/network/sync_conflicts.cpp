#include "core/network/create_once.h"
#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/network/waiting_rows.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>
#include <functional>
#include <optional>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.
//
// The two ways out of a conflict between a waiting field record and the
// server's record under its id (see createOnce). Neither sends anything that
// changes the server: keeping the server's version only reads it, sending
// the row as a new record only prepares the row for the next upload, which
// creates a record of its own.

using namespace sync_internal;

namespace
{

// Writes a row as a pull would, replacing the copy of the same server record.
void writeRow(QSqlDatabase &db, const QString &table, const QVariantMap &row)
{
    runQuery(db, QStringLiteral("DELETE FROM %1 WHERE server_id = ? AND is_synced = 1").arg(table),
             {row.value(QStringLiteral("server_id"))});
    QStringList marks;
    QVariantList values;
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        marks << QStringLiteral("?");
        values << it.value();
    }
    runQuery(db,
             QStringLiteral("INSERT OR REPLACE INTO %1 (%2) VALUES (%3)")
                 .arg(table, row.keys().join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
             values);
}

// The records of `collection` that point at the field record `id`, in the
// pull's form.
QCoro::Task<QList<QJsonObject>> recordsOf(PocketBaseClient *client, QString collection, QString id)
{
    PbListOptions options = SyncService::recordPullOptions(collection);
    QVariantMap params;
    params.insert(QStringLiteral("id"), id);
    options.filter = pbFilter(QStringLiteral("id_data_lapangan = {:id}"), params);
    const PbListResult page = co_await client->getList(collection, 1, SyncService::FullListPageSize, options);
    co_return page.items;
}

// The number that ends a sample code of the form DDMMYYYY-KAB-TAN-NNN.
std::optional<int> sequenceOf(const QString &code)
{
    const QStringList parts = code.split(u'-');
    if (parts.size() < 4)
        return std::nullopt;
    bool ok = false;
    const int number = parts.last().toInt(&ok);
    if (!ok || number < 0)
        return std::nullopt;
    return number;
}

} // namespace

QCoro::Task<QVariantMap> SyncService::conflictRow(QString idLap)
{
    if (m_isSyncing)
        throw AppException(QStringLiteral("Sinkronisasi sedang berjalan; coba lagi setelah selesai"));
    const QString account = m_pocketBase.currentUserId().value_or(QString());
    if (account.isEmpty())
        throw AppException(QStringLiteral("Tidak ada akun yang masuk"));
    DbQueryOptions options;
    options.where =
        QStringLiteral("id_lap = ? AND is_synced = 0 AND sync_conflict = 1 AND ") + WaitingRows::recordOwned();
    options.whereArgs = QVariantList{idLap, account};
    const QList<QVariantMap> rows = co_await m_db.query(kLapangan, options);
    if (rows.isEmpty())
        throw AppException(QStringLiteral("Data %1 tidak lagi menunggu dengan konflik").arg(idLap));
    co_return rows.first();
}

QCoro::Task<void> SyncService::keepServerVersion(QString idLap)
{
    co_await conflictRow(idLap);
    PocketBaseClient *client = m_pocketBase.client();

    // The server's record with its links and photos, as the pull reads them.
    PbListOptions one = recordPullOptions(kLapangan);
    QVariantMap params;
    params.insert(QStringLiteral("id"), idLap);
    one.filter = pbFilter(QStringLiteral("id = {:id}"), params);
    const PbListResult found = co_await client->getList(kLapangan, 1, 1, one);
    if (found.items.isEmpty())
        throw AppException(
            QStringLiteral("Data %1 tidak ada lagi di server; kirim data ini sebagai data baru").arg(idLap));
    const QList<QJsonObject> links = co_await recordsOf(client, kOptLink, idLap);
    const QList<QJsonObject> photos = co_await recordsOf(client, kFoto, idLap);
    const QDir photoDir(photosDirectory());
    const QVariantMap recordRow = pulledLapanganRow(found.items.first());
    QList<QVariantMap> linkRows;
    for (const QJsonObject &link : links)
        linkRows << pulledLinkRow(link);
    QList<QVariantMap> photoRows;
    QSet<QString> serverPhotos;
    for (const QJsonObject &photo : photos) {
        photoRows << pulledFotoRow(photo, photoDir);
        serverPhotos.insert(recordId(photo));
    }

    // The waiting rows go and the server's take their place, at once.
    QStringList files;
    const std::function<void(QSqlDatabase &)> replace = [&](QSqlDatabase &db) {
        QSqlQuery waiting = runQuery(
            db, QStringLiteral("SELECT id_fot, file_path FROM fit_foto WHERE id_lap = ? AND is_synced = 0"), {idLap});
        while (waiting.next()) {
            // A photo the lost attempt uploaded keeps its file: it is the
            // local copy of the server's photo now.
            if (!serverPhotos.contains(waiting.value(0).toString()))
                files << waiting.value(1).toString();
        }
        waiting.finish();
        runQuery(db, QStringLiteral("DELETE FROM fit_foto WHERE id_lap = ? AND is_synced = 0"), {idLap});
        runQuery(db, QStringLiteral("DELETE FROM fit_data_opt_target WHERE id_data_lapangan = ? AND is_synced = 0"),
                 {idLap});
        QSqlQuery removed = runQuery(
            db,
            QStringLiteral("DELETE FROM fit_data_lapangan WHERE id_lap = ? AND is_synced = 0 AND sync_conflict = 1"),
            {idLap});
        if (removed.numRowsAffected() != 1)
            throw AppException(QStringLiteral("Data %1 tidak lagi menunggu dengan konflik").arg(idLap));
        writeRow(db, kLapangan, recordRow);
        for (const QVariantMap &row : std::as_const(linkRows))
            writeRow(db, kOptLink, row);
        for (const QVariantMap &row : std::as_const(photoRows))
            writeRow(db, kFoto, row);
    };
    co_await m_db.transaction(replace, true);
    for (const QString &path : std::as_const(files)) {
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            TLOG << "Sync: Failed to delete photo file " << path;
    }
    TLOG << "Sync: The waiting record " << idLap << " gave way to the server's version (" << linkRows.size()
         << " links, " << photoRows.size() << " photos)";
}

QCoro::Task<QString> SyncService::freeSampleCode(QString code)
{
    const std::optional<int> sequence = sequenceOf(code);
    const QString stem = sequence ? code.left(code.lastIndexOf(u'-') + 1) : code + u'-';
    QStringList codes;
    PbListOptions options;
    QVariantMap params;
    params.insert(QStringLiteral("stem"), stem);
    // "~" matches the text anywhere; the stem is checked below.
    options.filter = pbFilter(QStringLiteral("kode_sampel_lapangan ~ {:stem}"), params);
    options.fields = QStringLiteral("kode_sampel_lapangan");
    const QList<QJsonObject> found = co_await m_pocketBase.client()->getFullList(kLapangan, options);
    for (const QJsonObject &record : found)
        codes << text(record, QStringLiteral("kode_sampel_lapangan"));
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery local = runQuery(db,
                               QStringLiteral("SELECT kode_sampel_lapangan FROM fit_data_lapangan WHERE "
                                              "substr(kode_sampel_lapangan, 1, ?) = ?"),
                               {int(stem.size()), stem});
    while (local.next())
        codes << local.value(0).toString();

    // The next number after every code of the stem (after the code itself).
    int highest = sequence.value_or(1);
    for (const QString &taken : std::as_const(codes)) {
        if (!taken.startsWith(stem))
            continue;
        bool ok = false;
        const int number = taken.mid(stem.size()).toInt(&ok);
        if (ok && number > highest)
            highest = number;
    }
    const int next = highest + 1;
    co_return sequence ? stem + QStringLiteral("%1").arg(next, 3, 10, QLatin1Char('0')) : stem + QString::number(next);
}

QCoro::Task<SyncService::NewRecord> SyncService::sendAsNewRecord(QString idLap)
{
    const QVariantMap row = co_await conflictRow(idLap);
    NewRecord made;
    made.id = newRecordId();
    made.sampleCode = row.value(QStringLiteral("kode_sampel_lapangan")).toString();
    // The server's record keeps its sample code: a second record with the
    // same code would name another sample.
    std::optional<QJsonObject> theirs;
    try {
        theirs = co_await m_pocketBase.client()->getOne(kLapangan, idLap);
    } catch (const PocketBaseException &e) {
        if (e.status() != 404)
            throw;
    }
    if (!made.sampleCode.isEmpty() && theirs &&
        text(*theirs, QStringLiteral("kode_sampel_lapangan")) == made.sampleCode)
        made.sampleCode = co_await freeSampleCode(made.sampleCode);

    // Links and photos follow under new ids too: the lost attempt may have
    // stored them under their old ones, on the server's record.
    QList<std::pair<QString, QString>> renamed; // photo files moved, old -> new path
    const std::function<void(QSqlDatabase &)> rekey = [&](QSqlDatabase &db) {
        QSqlQuery moved = runQuery(db,
                                   QStringLiteral("UPDATE fit_data_lapangan SET id_lap = ?, kode_sampel_lapangan = ?, "
                                                  "sync_conflict = 0, sync_error = NULL "
                                                  "WHERE id_lap = ? AND is_synced = 0 AND sync_conflict = 1"),
                                   {made.id, made.sampleCode, idLap});
        if (moved.numRowsAffected() != 1)
            throw AppException(QStringLiteral("Data %1 tidak lagi menunggu dengan konflik").arg(idLap));
        QStringList links;
        QSqlQuery linkRows = runQuery(
            db, QStringLiteral("SELECT id FROM fit_data_opt_target WHERE id_data_lapangan = ? AND is_synced = 0"),
            {idLap});
        while (linkRows.next())
            links << linkRows.value(0).toString();
        linkRows.finish();
        for (const QString &link : std::as_const(links))
            runQuery(db, QStringLiteral("UPDATE fit_data_opt_target SET id = ?, id_data_lapangan = ? WHERE id = ?"),
                     {newRecordId(), made.id, link});
        QList<std::pair<QString, QString>> photos;
        QSqlQuery photoRows = runQuery(
            db, QStringLiteral("SELECT id_fot, file_path FROM fit_foto WHERE id_lap = ? AND is_synced = 0"), {idLap});
        while (photoRows.next())
            photos.append({photoRows.value(0).toString(), photoRows.value(1).toString()});
        photoRows.finish();
        for (const auto &[oldId, path] : std::as_const(photos)) {
            const QString newId = newRecordId();
            QString newPath = path;
            if (!path.isEmpty() && QFileInfo(path).isFile()) {
                newPath = QFileInfo(path).dir().filePath(newId + QStringLiteral(".jpg"));
                if (!QFile::rename(path, newPath))
                    throw AppException(QStringLiteral("Cannot rename %1").arg(path));
                renamed.append({path, newPath});
            }
            runQuery(db, QStringLiteral("UPDATE fit_foto SET id_fot = ?, id_lap = ?, file_path = ? WHERE id_fot = ?"),
                     {newId, made.id, newPath, oldId});
        }
    };
    std::exception_ptr failure;
    try {
        co_await m_db.transaction(rekey, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        // Nothing changed in the database: the files go back too.
        for (const auto &[from, to] : std::as_const(renamed))
            QFile::rename(to, from);
        std::rethrow_exception(failure);
    }
    TLOG << "Sync: The waiting record " << idLap << " is sent as a new record " << made.id << " (" << made.sampleCode
         << ")";
    co_return made;
}
