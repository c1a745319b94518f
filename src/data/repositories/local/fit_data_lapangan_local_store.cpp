/*
 * Keeps field records captured without a connection in local tables until a later upload. Records
 * are rows of fit_data_lapangan with is_synced 0, their target-pest links are in
 * fit_data_opt_target, and their photos are in fit_foto plus JPEG files in a private folder.
 * Record columns are read and written through the TORVELA_FIELD_RECORD_COLUMNS macro list, so
 * modelFromRow and writtenColumns follow one column set. Writes that touch several rows run as one
 * DbHelper transaction, while reads take the database handle and query it directly. When an
 * account callback is set, ownedClause narrows queries so that each account reads and changes only
 * its own waiting rows.
 */
#include "data/repositories/local/fit_data_lapangan_local_store.h"

#include "core/network/create_once.h"
#include "core/network/db_helper.h"
#include "core/network/waiting_rows.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"
#include "core/utils/image_processor.h"
#include "core/utils/private_files.h"
#include "core/utils/whole_number.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

#include <functional>

namespace
{

// Ids starting with this prefix are what isLegacyLocalId recognises; new keys come from
// newRecordId instead.
const QString kLocalPrefix = QStringLiteral("local-");

// UTC with milliseconds, the first of the two forms readDate accepts.
QString nowText()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// An empty optional becomes a null QVariant typed as double, so the bound column gets SQL NULL
// rather than 0.
QVariant nullableReal(const std::optional<double> &value)
{
    return value ? QVariant(*value) : QVariant(QMetaType::fromType<double>());
}

// Every query failure becomes an AppException carrying the driver's error text.
void exec(QSqlQuery &q)
{
    if (!q.exec())
        throw AppException(q.lastError().text());
}

// Binds args positionally, so their order must match the ? marks of sql from left to right.
QSqlQuery run(QSqlDatabase &db, const QString &sql, const QVariantList &args = {})
{
    QSqlQuery q(db);
    if (!q.prepare(sql))
        throw AppException(q.lastError().text());
    for (const QVariant &arg : args)
        q.addBindValue(arg);
    exec(q);
    return q;
}

// Accepts ISO text with or without milliseconds; anything else, including a null or empty value,
// reads as the current local time instead of an invalid date.
QDateTime readDate(const QVariant &value)
{
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        date = QDateTime::fromString(value.toString(), Qt::ISODate);
    return date.isValid() ? date : QDateTime::currentDateTime();
}

// A row's value of each kind of column.
QString rowValueId(const QSqlQuery &q, const QString &)
{
    // The id member always comes from id_lap, whatever key the column list gives it.
    return q.value(QStringLiteral("id_lap")).toString();
}

QString rowValueText(const QSqlQuery &q, const QString &column)
{
    return q.value(column).toString();
}

QString rowValueName(const QSqlQuery &q, const QString &column)
{
    return rowValueText(q, column);
}

double rowValueReal(const QSqlQuery &q, const QString &column)
{
    return q.value(column).toDouble();
}

std::optional<double> rowValueOptReal(const QSqlQuery &q, const QString &column)
{
    const QVariant value = q.value(column);
    return value.isNull() ? std::nullopt : std::optional<double>(value.toDouble());
}

// A flag counts as set only when WholeNumber::isOne accepts the stored value.
bool rowValueFlag(const QSqlQuery &q, const QString &column)
{
    return WholeNumber::isOne(q.value(column));
}

QDateTime rowValueDate(const QSqlQuery &q, const QString &column)
{
    return readDate(q.value(column));
}

FitDataLapanganModel modelFromRow(const QSqlQuery &q)
{
    FitDataLapanganModel m;
// Each entry of the column list expands to one assignment chosen by its kind; for example, a Real
// column becomes m.member = rowValueReal(q, "key").
#define TORVELA_ROW_MEMBER(member, key, kind) m.member = rowValue##kind(q, QStringLiteral(#key));
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_ROW_MEMBER)
#undef TORVELA_ROW_MEMBER
    return m;
}

// The overloads pick the bind value from the member's type, so the macro below needs no per-kind
// conversion.
QVariant columnValue(const QString &value)
{
    return value;
}

QVariant columnValue(double value)
{
    return value;
}

QVariant columnValue(const std::optional<double> &value)
{
    return nullableReal(value);
}

// The columns a record is written with and their values.
QList<std::pair<QString, QVariant>> writtenColumns(const FitDataLapanganFields &f)
{
    QList<std::pair<QString, QVariant>> columns;
// TORVELA_COLUMN_WRITTEN_kind decides per kind whether the append is emitted, so the list holds
// exactly the members FitDataLapanganFields declares with the same macro.
#define TORVELA_WRITTEN_COLUMN(member, key, kind)                                                                      \
    TORVELA_COLUMN_WRITTEN_##kind(columns.append({QStringLiteral(#key), columnValue(f.member)});)
    TORVELA_FIELD_RECORD_COLUMNS(TORVELA_WRITTEN_COLUMN)
#undef TORVELA_WRITTEN_COLUMN
    return columns;
}

QList<PendingFieldRecord> readPending(QSqlDatabase &db, const QString &where, const QVariantList &args)
{
    // where is appended after is_synced = 0, so it must start with AND. Rows come newest created
    // first, and id_lap breaks ties so the order is stable.
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT * FROM fit_data_lapangan WHERE is_synced = 0") + where +
                          QStringLiteral(" ORDER BY created DESC, id_lap"),
                      args);
    QList<PendingFieldRecord> records;
    while (q.next())
        records.append(PendingFieldRecord{modelFromRow(q), q.value(QStringLiteral("sync_error")).toString(),
                                          q.value(QStringLiteral("sync_conflict")).toInt() == 1});
    return records;
}

} // namespace

FitDataLapanganLocalStore::FitDataLapanganLocalStore(DbHelper &db, QString photosDirectory)
    : m_db(db), m_photosDirectory(std::move(photosDirectory))
{
}

// Appends the account to args and returns the ownership condition; with no account callback it
// adds nothing and every waiting row matches. Because it appends, callers must put their own args
// in first when the clause follows their conditions.
QString FitDataLapanganLocalStore::ownedClause(QVariantList &args) const
{
    if (!m_account)
        return {};
    args << m_account();
    return QStringLiteral(" AND ") + WaitingRows::recordOwned();
}

bool FitDataLapanganLocalStore::isLegacyLocalId(const QString &id)
{
    return id.startsWith(kLocalPrefix);
}

QCoro::Task<FitDataLapanganModel> FitDataLapanganLocalStore::savePending(FitDataLapanganFields fields,
                                                                         QStringList optTargetIds, QString idLap)
{
    // An empty idLap means a new record under a fresh id; otherwise the waiting record idLap is
    // updated.
    const bool creating = idLap.isEmpty();
    const QString key = creating ? newRecordId() : idLap;
    co_return co_await writePending(key, creating, std::move(fields), std::move(optTargetIds));
}

QCoro::Task<FitDataLapanganModel> FitDataLapanganLocalStore::createPending(QString id, FitDataLapanganFields fields,
                                                                           QStringList optTargetIds)
{
    // Refuses before anything is written when the id lacks the shape newRecordId produces.
    if (!isNewRecordIdShape(id))
        throw AppException(QStringLiteral("Not a record id: %1").arg(id));
    co_return co_await writePending(id, true, std::move(fields), std::move(optTargetIds));
}

QCoro::Task<FitDataLapanganModel> FitDataLapanganLocalStore::writePending(QString key, bool creating,
                                                                          FitDataLapanganFields fields,
                                                                          QStringList optTargetIds)
{
    // A record belongs to the account that captured it.
    if (fields.idUser.isEmpty() && m_account)
        fields.idUser = m_account();
    // ownerArgs is filled once here and used only by the update branch, where it follows the key.
    QVariantList ownerArgs;
    const QString owned = ownedClause(ownerArgs);
    const QString now = nowText();
    // Columns and values are worked out before the transaction, so the callback only builds and
    // binds SQL.
    const QList<std::pair<QString, QVariant>> written = writtenColumns(fields);
    // The callback captures locals by reference; they live in the coroutine frame, which stays
    // until the awaited transaction below has finished.
    const std::function<void(QSqlDatabase &)> write = [&](QSqlDatabase &db) {
        QVariantList args;
        QStringList columns;
        QStringList assignments;
        for (const auto &[column, value] : written) {
            args << value;
            columns << column;
            assignments << column + QStringLiteral(" = ?");
        }
        // A new row gets key as id_lap, no server_id, equal created and updated, and is_synced 0.
        // There is one mark per column, so N written columns give N + 5 marks.
        if (creating) {
            columns << QStringLiteral("id_lap") << QStringLiteral("server_id") << QStringLiteral("created")
                    << QStringLiteral("updated") << QStringLiteral("is_synced");
            args << key << QVariant(QMetaType::fromType<QString>()) << now << now << 0;
            QStringList marks;
            for (qsizetype i = 0; i < columns.size(); ++i)
                marks << QStringLiteral("?");
            run(db,
                QStringLiteral("INSERT INTO fit_data_lapangan (%1) VALUES (%2)")
                    .arg(columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))),
                args);
        } else {
            // Order matters: the SET values, then updated, then the key, then the owner, matching
            // the ? marks from left to right.
            args << now << key << ownerArgs;
            // Only a waiting row of the owner is touched. sync_error is cleared unless the row is
            // in conflict, whose message is kept until that is settled.
            QSqlQuery q = run(db,
                              QStringLiteral("UPDATE fit_data_lapangan SET %1, updated = ?, sync_error = CASE WHEN "
                                             "sync_conflict = 1 THEN sync_error END "
                                             "WHERE id_lap = ? AND is_synced = 0%2")
                                  .arg(assignments.join(QStringLiteral(", ")), owned),
                              args);
            // Zero rows means the record is uploaded, gone or another account's; the throw comes
            // before the link delete, so the links are left as they were.
            if (q.numRowsAffected() != 1)
                throw AppException(QStringLiteral("The record %1 is no longer waiting for upload").arg(key));
            // Only waiting links are replaced; links already uploaded stay.
            run(db, QStringLiteral("DELETE FROM fit_data_opt_target WHERE id_data_lapangan = ? AND is_synced = 0"),
                {key});
        }
        // Empty ids are skipped, but duplicates are not, and each one gets its own link row with a
        // fresh id.
        for (const QString &target : optTargetIds) {
            if (target.isEmpty())
                continue;
            run(db,
                QStringLiteral("INSERT INTO fit_data_opt_target (id, server_id, id_data_lapangan, id_opt_target, "
                               "is_synced) VALUES (?, NULL, ?, ?, 0)"),
                {newRecordId(), key, target});
        }
    };
    co_await m_db.transaction(write, true);
    QSqlDatabase db = co_await m_db.database();
    TLOG << "FitDataLapanganLocalStore: " << (creating ? "Saved" : "Updated") << " pending record " << key << " with "
         << optTargetIds.size() << " target pests";
    QVariantList savedArgs{QVariant(key)};
    const QString savedOwned = ownedClause(savedArgs);
    // Re-reads the row under the same ownership rule, so the result carries the stored dates and
    // column values; a row the account cannot see counts as not stored.
    const QList<PendingFieldRecord> saved = readPending(db, QStringLiteral(" AND id_lap = ?") + savedOwned, savedArgs);
    if (saved.isEmpty())
        throw AppException(QStringLiteral("The record %1 was not stored").arg(key));
    FitDataLapanganModel model = saved.first().record;
    co_return model;
}

QCoro::Task<QList<PendingFieldRecord>> FitDataLapanganLocalStore::pendingRecords()
{
    QSqlDatabase db = co_await m_db.database();
    QVariantList args;
    const QString owned = ownedClause(args);
    // Holds all waiting records of the account, or of every account when no account callback is
    // set, newest first.
    QList<PendingFieldRecord> records = readPending(db, owned, args);
    co_return records;
}

QCoro::Task<std::optional<PendingFieldRecord>> FitDataLapanganLocalStore::pendingRecord(QString idLap)
{
    QSqlDatabase db = co_await m_db.database();
    // idLap goes first, then the owner that ownedClause appends, matching the order of the
    // conditions.
    QVariantList args{idLap};
    const QString owned = ownedClause(args);
    const QList<PendingFieldRecord> found = readPending(db, QStringLiteral(" AND id_lap = ?") + owned, args);
    std::optional<PendingFieldRecord> record;
    if (!found.isEmpty())
        record = found.first();
    co_return record;
}

// Gives the server id of an uploaded record. When the row has none, m_uploadedIds is asked if it
// is set, and an empty string means unknown.
QCoro::Task<QString> FitDataLapanganLocalStore::uploadedServerId(QString idLap)
{
    QSqlDatabase db = co_await m_db.database();
    QSqlQuery q =
        run(db, QStringLiteral("SELECT server_id FROM fit_data_lapangan WHERE id_lap = ? AND is_synced = 1"), {idLap});
    QString id;
    if (q.next())
        id = q.value(0).toString();
    if (id.isEmpty() && m_uploadedIds)
        id = m_uploadedIds(idLap);
    co_return id;
}

QCoro::Task<QStringList> FitDataLapanganLocalStore::targetNames(QString idLap)
{
    QSqlDatabase db = co_await m_db.database();
    // A link whose target is missing from fit_opt_target shows the raw target id; rowid keeps the
    // order in which links were inserted.
    QSqlQuery q = run(db,
                      QStringLiteral("SELECT COALESCE(t.name, l.id_opt_target) FROM fit_data_opt_target l "
                                     "LEFT JOIN fit_opt_target t ON t.id = l.id_opt_target "
                                     "WHERE l.id_data_lapangan = ? ORDER BY l.rowid"),
                      {idLap});
    QStringList names;
    while (q.next()) {
        const QString name = q.value(0).toString();
        // Keeps first occurrences only; for example, names A, B, A give A, B.
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    co_return names;
}

QCoro::Task<QList<FitFotoModel>> FitDataLapanganLocalStore::photos(QString idLap)
{
    QSqlDatabase db = co_await m_db.database();
    // Photos come in capture order, with id_fot breaking ties; fileName is set to the local file
    // path.
    QSqlQuery q = run(db, QStringLiteral("SELECT * FROM fit_foto WHERE id_lap = ? ORDER BY created, id_fot"), {idLap});
    QList<FitFotoModel> photos;
    while (q.next()) {
        FitFotoModel p;
        p.id = q.value(QStringLiteral("id_fot")).toString();
        p.idDataLapangan = idLap;
        p.fileName = q.value(QStringLiteral("file_path")).toString();
        p.latitude = q.value(QStringLiteral("latitude")).toDouble();
        p.longitude = q.value(QStringLiteral("longitude")).toDouble();
        p.created = readDate(q.value(QStringLiteral("created")));
        p.updated = readDate(q.value(QStringLiteral("updated")));
        p.isSynced = WholeNumber::isOne(q.value(QStringLiteral("is_synced")));
        photos.append(p);
    }
    co_return photos;
}

QCoro::Task<FitFotoModel> FitDataLapanganLocalStore::addPhoto(QByteArray imageBytes, QString idLap, double latitude,
                                                              double longitude)
{
    // A record that is not waiting, or not the account's, is refused before any image work or file
    // write.
    const std::optional<PendingFieldRecord> owner = co_await pendingRecord(idLap);
    if (!owner)
        throw AppException(QStringLiteral("The record %1 is no longer waiting for upload").arg(idLap));
    const QDateTime taken = QDateTime::currentDateTime();
    // The capture time passed on is the device's local time.
    const QByteArray processed = co_await ImageProcessor::processImage(imageBytes, taken, latitude, longitude);

    const QString id = newRecordId();
    // A waiting photo shows the site and its position: the user's alone.
    if (!PrivateFiles::makeFolder(m_photosDirectory))
        throw AppException(QStringLiteral("Cannot create %1").arg(m_photosDirectory));
    // The file is named after the photo id, so each photo gets a file of its own.
    const QString path = QDir(m_photosDirectory).filePath(id + QStringLiteral(".jpg"));
    {
        // The inner scope closes the file before a database row points to it.
        QFile file(path);
        if (!PrivateFiles::openForWriting(file, QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(processed) != processed.size() || !file.flush())
            throw AppException(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    const QString now = nowText();
    QSqlDatabase db = co_await m_db.database();
    // If the insert fails, the written file is removed and the error rethrown, so no file is left
    // without a row.
    try {
        run(db,
            QStringLiteral("INSERT INTO fit_foto (id_fot, server_id, id_lap, file_path, latitude, longitude, created, "
                           "updated, is_synced) VALUES (?, NULL, ?, ?, ?, ?, ?, ?, 0)"),
            {id, idLap, path, latitude, longitude, now, now});
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    // Reads back through photos(), so the result has the same form as a listed photo.
    const QList<FitFotoModel> all = co_await photos(idLap);
    for (const FitFotoModel &photo : all) {
        if (photo.id == id) {
            FitFotoModel copy = photo;
            co_return copy;
        }
    }
    throw AppException(QStringLiteral("The photo %1 was not stored").arg(id));
}

QCoro::Task<bool> FitDataLapanganLocalStore::isPendingPhoto(QString idFot)
{
    QSqlDatabase db = co_await m_db.database();
    // True only for a photo still waiting; an uploaded or unknown id gives false.
    QSqlQuery q = run(db, QStringLiteral("SELECT 1 FROM fit_foto WHERE id_fot = ? AND is_synced = 0"), {idFot});
    const bool found = q.next();
    co_return found;
}

QCoro::Task<void> FitDataLapanganLocalStore::deletePhoto(QString idFot)
{
    QSqlDatabase db = co_await m_db.database();
    QVariantList args{idFot};
    QString owned;
    // Uses the photo form of the ownership condition, because this query is on a fit_foto row.
    if (m_account) {
        args << m_account();
        owned = QStringLiteral(" AND ") + WaitingRows::photoOwned();
    }
    QSqlQuery q =
        run(db, QStringLiteral("SELECT file_path FROM fit_foto WHERE id_fot = ? AND is_synced = 0") + owned, args);
    if (!q.next())
        throw AppException(QStringLiteral("The photo %1 is no longer waiting for upload").arg(idFot));
    const QString path = q.value(0).toString();
    // Releases the SELECT before the DELETE on the same table.
    q.finish();
    // The delete carries no ownership condition; the SELECT above has already checked it.
    run(db, QStringLiteral("DELETE FROM fit_foto WHERE id_fot = ? AND is_synced = 0"), {idFot});
    // A file that cannot be removed is only logged, since its row is already deleted.
    if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
        TLOG << "FitDataLapanganLocalStore: Failed to delete photo file " << path;
}

QCoro::Task<void> FitDataLapanganLocalStore::deletePending(QString idLap)
{
    // Paths are collected inside the transaction and the files are removed only after it
    // completes, so a failed transaction deletes no files.
    QStringList files;
    QVariantList foundArgs{idLap};
    const QString owned = ownedClause(foundArgs);
    const std::function<void(QSqlDatabase &)> remove = [&](QSqlDatabase &db) {
        QSqlQuery found =
            run(db, QStringLiteral("SELECT 1 FROM fit_data_lapangan WHERE id_lap = ? AND is_synced = 0") + owned,
                foundArgs);
        if (!found.next())
            throw AppException(QStringLiteral("The record %1 is no longer waiting for upload").arg(idLap));
        found.finish();
        // Photos go first, then links, then the record, so no photo or link row is left pointing
        // at a deleted record.
        QSqlQuery paths =
            run(db, QStringLiteral("SELECT file_path FROM fit_foto WHERE id_lap = ? AND is_synced = 0"), {idLap});
        while (paths.next())
            files << paths.value(0).toString();
        paths.finish();
        run(db, QStringLiteral("DELETE FROM fit_foto WHERE id_lap = ? AND is_synced = 0"), {idLap});
        run(db, QStringLiteral("DELETE FROM fit_data_opt_target WHERE id_data_lapangan = ? AND is_synced = 0"),
            {idLap});
        run(db, QStringLiteral("DELETE FROM fit_data_lapangan WHERE id_lap = ? AND is_synced = 0"), {idLap});
    };
    co_await m_db.transaction(remove, true);
    // Files that are already missing are skipped, and ones that cannot be removed are logged
    // without failing the call.
    for (const QString &path : std::as_const(files)) {
        if (!path.isEmpty() && QFile::exists(path) && !QFile::remove(path))
            TLOG << "FitDataLapanganLocalStore: Failed to delete photo file " << path;
    }
    TLOG << "FitDataLapanganLocalStore: Deleted pending record " << idLap;
}
