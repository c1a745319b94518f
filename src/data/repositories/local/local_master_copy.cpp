/*
 * Reads one list's rows from the local database and reshapes them into records like the server's,
 * ready for orLocalCopy to convert.
 */
#include "data/repositories/local/local_master_copy.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace LocalMasterCopy
{

QCoro::Task<QList<QJsonObject>> rows(DbHelper &db, Source source)
{
    DbQueryOptions options;
    options.orderBy = source.orderBy;
    // Only region levels have a parent; with no parentColumn every row of the table is read.
    if (!source.parentColumn.isEmpty()) {
        options.where = source.parentColumn + QStringLiteral(" = ?");
        options.whereArgs = {source.parentId};
    }
    const QList<QVariantMap> found = co_await db.query(source.table, options);
    QList<QJsonObject> records;
    records.reserve(found.size());
    for (const QVariantMap &row : found) {
        QJsonObject record;
        for (auto it = row.cbegin(); it != row.cend(); ++it) {
            // Null columns are left out and every other value becomes text.
            if (!it.value().isNull())
                record.insert(it.key(), it.value().toString());
        }
        // A plant's years are kept as the server's list in JSON text.
        const QString tahun = record.value(QStringLiteral("tahun")).toString();
        // Example: the text ["2021","2022"] becomes a JSON array; text that does not parse as an
        // array stays as it was.
        if (tahun.startsWith(QLatin1Char('['))) {
            const QJsonDocument years = QJsonDocument::fromJson(tahun.toUtf8());
            if (years.isArray())
                record.insert(QStringLiteral("tahun"), years.array());
        }
        records.append(record);
    }
    co_return records;
}

} // namespace LocalMasterCopy
