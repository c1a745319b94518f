/*
 * Reads the regional offices and UPTs for the sampling filters. It prefers rows of the local
 * database and asks the server only when the local query returns nothing. Server records arrive as
 * JSON objects and are turned into the same variant maps the local rows use, so callers get one
 * shape from either source.
 */
#include "data/region_filter_options.h"

#include "core/network/pb_filter.h"
#include "core/network/pocketbase_service.h"
#include "data/database_service.h"

#include <QJsonObject>

namespace RegionFilterOptions
{

namespace
{

// Converts each JSON record to a variant map, keeping the order; an empty list gives an empty
// list.
QList<QVariantMap> toMaps(const QList<QJsonObject> &records)
{
    QList<QVariantMap> maps;
    maps.reserve(records.size());
    for (const QJsonObject &record : records)
        maps.append(record.toVariantMap());
    return maps;
}

} // namespace

QCoro::Task<QList<QVariantMap>> regionals(DatabaseService &store, PocketBaseService &service)
{
    const QString table = QStringLiteral("fit_regional");
    QList<QVariantMap> rows = co_await store.getData(table);
    // Only an empty local result sends the read to the server; a failing local read is not caught
    // here.
    if (!rows.isEmpty())
        co_return rows;
    const QList<QJsonObject> records = co_await service.getRecords(table);
    co_return toMaps(records);
}

QCoro::Task<QList<QVariantMap>> upts(DatabaseService &store, PocketBaseService &service, QString regionalId)
{
    const QString table = QStringLiteral("fit_upt");
    const QString where = QStringLiteral("id_regional = ?");
    const QVariantList args{regionalId};
    // The regional id is bound to the ? mark rather than pasted into the SQL text.
    QList<QVariantMap> rows = co_await store.getData(table, where, args);
    if (!rows.isEmpty())
        co_return rows;
    PbListOptions opts;
    // The regional id goes in through the {:id} placeholder instead of being concatenated into the
    // filter expression.
    opts.filter = pbFilter(QStringLiteral("id_regional = {:id}"), {{QStringLiteral("id"), regionalId}});
    const QList<QJsonObject> records = co_await service.client()->getFullList(table, opts);
    co_return toMaps(records);
}

QString label(const QVariantMap &option, const QString &unknown)
{
    // For example, {deskripsi: "", name: "A"} gives "A", and a map with neither key gives unknown.
    const QString deskripsi = option.value(QStringLiteral("deskripsi")).toString();
    if (!deskripsi.isEmpty())
        return deskripsi;
    const QString name = option.value(QStringLiteral("name")).toString();
    return name.isEmpty() ? unknown : name;
}

} // namespace RegionFilterOptions
