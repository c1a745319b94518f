#include "core/network/db_helper.h"
#include "core/network/pb_filter.h"
#include "core/network/pocketbase_client.h"
#include "core/network/pocketbase_service.h"
#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"
#include "core/utils/app_log.h"

#include <QJsonArray>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

using namespace sync_internal;

namespace
{

const QStringList &lapanganTextColumns()
{
    static const QStringList columns = {
        QStringLiteral("kode_sampel_lapangan"),
        QStringLiteral("id_user"),
        QStringLiteral("id_upt"),
        QStringLiteral("id_regional"),
        QStringLiteral("id_provinsi"),
        QStringLiteral("nama_provinsi"),
        QStringLiteral("id_kabupaten"),
        QStringLiteral("nama_kabupaten"),
        QStringLiteral("id_kecamatan"),
        QStringLiteral("nama_kecamatan"),
        QStringLiteral("id_kelurahan"),
        QStringLiteral("nama_kelurahan"),
        QStringLiteral("id_ekosistem"),
        QStringLiteral("nama_ekosistem"),
        QStringLiteral("id_tanaman"),
        QStringLiteral("nama_tanaman"),
        QStringLiteral("id_bagian_sampel"),
        QStringLiteral("nama_bagian_sampel"),
    };
    return columns;
}

// The text a real column is read from: a number's own value, a text parsed
// as a number; 0.0 for anything else.
double realFromValue(const QJsonValue &v)
{
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = anyAsText(v).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QVariant isSyncedValue(const QJsonObject &map)
{
    const QJsonValue v = map.value(QStringLiteral("is_synced"));
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    if (v.isDouble())
        return qint64(v.toDouble());
    return v.toVariant();
}

} // namespace

// The row of a pulled field record. This is what _mapLapanganForDb makes of
// the record's fields once the pull has set its own values (the record id as
// local key and server id, is_synced 1, ids and names as text, the position as
// numbers, the expanded names), computed in one pass instead of through an
// intermediate copy of the record.
QVariantMap sync_internal::pulledLapanganRow(const QJsonObject &record)
{
    QVariantMap row;
    const QString id = recordId(record);
    row.insert(QStringLiteral("id_lap"), id);
    row.insert(QStringLiteral("server_id"), id);
    for (const QString &column : lapanganTextColumns())
        row.insert(column, text(record, column));
    row.insert(QStringLiteral("latitude"), number(record, QStringLiteral("latitude")));
    row.insert(QStringLiteral("longitude"), number(record, QStringLiteral("longitude")));
    for (const char *column : {"suhu", "kelembaban"})
        row.insert(QLatin1String(column), realFromValue(record.value(QLatin1String(column))));
    for (const char *column : {"created", "updated"}) {
        const QVariant v = textOrNull(record, QLatin1String(column));
        row.insert(QLatin1String(column), v.isNull() ? nowIso() : v.toString());
    }
    row.insert(QStringLiteral("is_synced"), qint64(1));

    const QJsonObject ekosistem = expanded(record, QStringLiteral("id_ekosistem"));
    if (!ekosistem.isEmpty())
        row.insert(QStringLiteral("nama_ekosistem"), text(ekosistem, QStringLiteral("name")));
    const QJsonObject tanaman = expanded(record, QStringLiteral("id_tanaman"));
    if (!tanaman.isEmpty())
        row.insert(QStringLiteral("nama_tanaman"),
                   QStringLiteral("%1 - %2").arg(text(tanaman, QStringLiteral("nama_umum")),
                                                 text(tanaman, QStringLiteral("status_asal"))));
    const QJsonObject bagian = expanded(record, QStringLiteral("id_bagian_sampel"));
    if (!bagian.isEmpty())
        row.insert(QStringLiteral("nama_bagian_sampel"), text(bagian, QStringLiteral("name")));
    return row;
}

PbListOptions SyncService::recordPullOptions(const QString &collection)
{
    PbListOptions options;
    options.skipTotal = true;
    if (collection == kLapangan) {
        options.expand = QStringLiteral("id_ekosistem,id_tanaman,id_bagian_sampel");
        options.fields = QStringLiteral("*,expand.id_ekosistem.name,expand.id_tanaman.nama_umum,"
                                        "expand.id_tanaman.status_asal,expand.id_bagian_sampel.name");
    } else if (collection == kOptLink) {
        options.fields = QStringLiteral("id,id_data_lapangan,id_opt_target");
    } else if (collection == kFoto) {
        options.fields = QStringLiteral("id,id_data_lapangan,file,latitude,longitude,created,updated");
    }
    return options;
}

QVariantMap SyncService::_mapLapanganForDb(const QJsonObject &map)
{
    QVariantMap row;
    row.insert(QStringLiteral("id_lap"), anyAsText(either(map, QStringLiteral("id_lap"), QStringLiteral("id"))));
    row.insert(QStringLiteral("server_id"), anyAsText(either(map, QStringLiteral("server_id"), QStringLiteral("id"))));
    for (const QString &column : lapanganTextColumns())
        row.insert(column, anyAsText(map.value(column)));
    for (const char *column : {"latitude", "longitude", "suhu", "kelembaban"})
        row.insert(QLatin1String(column), realFromValue(map.value(QLatin1String(column))));
    for (const char *column : {"created", "updated"}) {
        const QJsonValue v = map.value(QLatin1String(column));
        row.insert(QLatin1String(column), (v.isNull() || v.isUndefined()) ? nowIso() : anyAsText(v));
    }
    row.insert(QStringLiteral("is_synced"), isSyncedValue(map));
    return row;
}

QVariantMap SyncService::_mapFotoForDb(const QJsonObject &map)
{
    QVariantMap row;
    row.insert(QStringLiteral("id_fot"),
               scalarValue(either(map, QStringLiteral("id_fot"), QStringLiteral("id")), QStringLiteral("id_fot")));
    row.insert(QStringLiteral("server_id"), scalar(map, QStringLiteral("server_id")));
    row.insert(QStringLiteral("id_lap"),
               scalarValue(either(map, QStringLiteral("id_lap"), QStringLiteral("id_data_lapangan")),
                           QStringLiteral("id_lap")));

    const QJsonValue file = either(map, QStringLiteral("file_path"), QStringLiteral("file"));
    if (file.isArray() && !file.toArray().isEmpty())
        row.insert(QStringLiteral("file_path"), anyAsText(file.toArray().first()));
    else if (file.isNull() || file.isUndefined() || file.isArray())
        row.insert(QStringLiteral("file_path"), QVariant(QMetaType::fromType<QString>()));
    else
        row.insert(QStringLiteral("file_path"), anyAsText(file));

    for (const char *column : {"latitude", "longitude", "created", "updated"})
        row.insert(QLatin1String(column), scalar(map, QLatin1String(column)));
    row.insert(QStringLiteral("is_synced"), isSyncedValue(map));
    return row;
}
