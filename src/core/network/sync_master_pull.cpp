/*
 * Pulls a fixed list of master tables, in list order, each from the server collection of the same
 * name. Each pull is incremental, asking only for records updated after the newest local one.
 * Pages are written through PageWriter, one transaction series per page, and a record without an
 * id is logged and skipped. During a sync run, every written id is added to m_changedMaster, which
 * locallyStale reads to find field rows that refer to changed master records. A failure in one
 * table is logged and noted for that table, except LocalDatabaseError, which is rethrown and ends
 * the run.
 */
#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

using namespace sync_internal;

namespace
{

struct MasterTable {
    const char *table;
    // Tables with a parent column copy that field as well as name.
    const char *parentColumn; // or nullptr
};

// In the order they are pulled; each mirrors the collection of the same name.
const QList<MasterTable> &masterTables()
{
    static const QList<MasterTable> list = {
        {"fit_regional", nullptr},         {"fit_upt", "id_regional"},          {"fit_bagian_sampel", nullptr},
        {"fit_ekosistem", nullptr},        {"fit_golongan_komoditas", nullptr}, {"fit_opt_target", "golongan"},
        {"fit_tanaman", nullptr},          {"mst_provinsi", nullptr},           {"mst_kabupaten", "id_provinsi"},
        {"mst_kecamatan", "id_kabupaten"}, {"mst_kelurahan", "id_kecamatan"},
    };
    return list;
}

// recordId throws for a record without an id, and the caller then skips the record. fit_tanaman
// rows carry their own four columns instead of name. deskripsi enters the row only when the record
// has that key.
QVariantMap masterRow(const MasterTable &entry, const QJsonObject &record, const QString &now)
{
    QVariantMap row;
    row.insert(QStringLiteral("id"), recordId(record));
    row.insert(QStringLiteral("last_sync"), now);
    row.insert(QStringLiteral("created"), textOrNull(record, QStringLiteral("created")));
    row.insert(QStringLiteral("updated"), textOrNull(record, QStringLiteral("updated")));
    if (QLatin1String(entry.table) == QLatin1String("fit_tanaman")) {
        for (const char *column : {"nama_umum", "nama_ilmiah", "status_asal", "tahun"})
            row.insert(QLatin1String(column), textOrNull(record, QLatin1String(column)));
    } else {
        row.insert(QStringLiteral("name"), textOrNull(record, QStringLiteral("name")));
        if (entry.parentColumn)
            row.insert(QLatin1String(entry.parentColumn), textOrNull(record, QLatin1String(entry.parentColumn)));
    }
    if (record.contains(QStringLiteral("deskripsi")))
        row.insert(QStringLiteral("deskripsi"), textOrNull(record, QStringLiteral("deskripsi")));
    return row;
}

} // namespace

// ---------------------------------------------------------------- master data

QCoro::Task<void> SyncService::pullMasterData()
{
    setSyncStatus(QStringLiteral("Synchronizing master data..."));
    for (const MasterTable &entry : masterTables()) {
        const QString table = QLatin1String(entry.table);
        co_await _syncMasterTable(table, table);
    }
}

QCoro::Task<void> SyncService::_syncMasterTable(QString table, QString collection)
{
    setSyncStatus(QStringLiteral("Syncing %1...").arg(table));
    // The lookup is linear over the list; for a table that is not listed, the throw below is
    // caught and noted as that table's failure.
    const MasterTable *entry = nullptr;
    for (const MasterTable &t : masterTables())
        if (QLatin1String(t.table) == table)
            entry = &t;
    try {
        if (!entry)
            throw AppException(QStringLiteral("%1 is not a master table").arg(table));
        DbQueryOptions newestQuery;
        newestQuery.orderBy = QStringLiteral("updated DESC");
        newestQuery.limit = 1;
        const QList<QVariantMap> newest = co_await m_db.query(table, newestQuery);
        PbListOptions options;
        // With no local row, or a null updated, no filter is set and the whole collection is read.
        // With a newest local updated of X, the filter is "updated > X", so records updated
        // exactly at X are not read again.
        if (!newest.isEmpty() && !newest.first().value(QStringLiteral("updated")).isNull()) {
            QVariantMap params;
            params.insert(QStringLiteral("since"), newest.first().value(QStringLiteral("updated")).toString());
            options.filter = pbFilter(QStringLiteral("updated > {:since}"), params);
        }
        PocketBaseClient *client = m_pocketBase.client();

        for (int page = 1;; ++page) {
            setSyncStatus(QStringLiteral("Pulling %1 (Page %2)...").arg(table).arg(page));
            const PbListResult result = co_await client->getList(collection, page, MasterPageSize, options);
            // Every row of one page shares the same last_sync value.
            const QString now = nowIso();
            PageWriter writer(m_db, m_writeSliceMs);
            co_await writer.begin();
            for (const QJsonObject &record : result.items) {
                QVariantMap row;
                try {
                    row = masterRow(*entry, record, now);
                } catch (const AppException &e) {
                    TLOG << "Sync: Skipping " << table << " record " << anyAsText(record.value(QStringLiteral("id")))
                         << ": " << e.message();
                    continue;
                }
                co_await m_db.insert(table, row);
                // Ids are collected only during a sync run, so a standalone table pull does not
                // mark field rows stale.
                if (m_isSyncing)
                    m_changedMaster[table].insert(row.value(QStringLiteral("id")).toString());
                co_await writer.maybeYield();
            }
            writer.commit();
            // The loop stops on a short page or at the reported last page, whichever comes first.
            if (result.items.size() < MasterPageSize || page >= result.totalPages)
                break;
        }
        TLOG << "Sync: " << table << " completed.";
    } catch (const LocalDatabaseError &) {
        throw;
    } catch (const std::exception &e) {
        TLOG << "Sync Error for table " << table << ": " << errorText(e);
        noteCollectionFailure(table, errorText(e));
    }
}
