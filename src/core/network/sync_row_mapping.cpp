/*
 * Builds local table rows from records. The pulled* functions take records fresh from the server,
 * and the _map*ForDb functions take maps whose values may be of any JSON type. Both field-record
 * mappers walk the column list from FieldRecordColumns::all(), so they fill the same columns and
 * differ only in how each kind is read. recordPullOptions asks the server for the fields these
 * mappers read, plus the expanded names of a field record's master records.
 */
#include "core/network/db_helper.h"
#include "core/network/field_record_columns.h"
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
#include <QJsonArray>

// Note for readers: arguments of awaited calls are named locals throughout.
// g++ 12 fails to compile a braced list that has to live across a suspension.

using namespace sync_internal;

namespace
{

// The text a real column is read from: a number's own value, a text parsed
// as a number; 0.0 for anything else.
double realFromValue(const QJsonValue &v)
{
    // 12.5 gives 12.5 and " 7.25 " gives 7.25. A value whose trimmed text does not parse gives
    // 0.0.
    if (v.isDouble())
        return v.toDouble();
    bool ok = false;
    const double d = anyAsText(v).trimmed().toDouble(&ok);
    return ok ? d : 0.0;
}

QVariant isSyncedValue(const QJsonObject &map)
{
    const QJsonValue v = map.value(QStringLiteral("is_synced"));
    // An absent or null flag counts as waiting (0), and a boolean true gives 1.
    if (v.isUndefined() || v.isNull())
        return 0;
    if (v.isBool())
        return v.toBool() ? 1 : 0;
    // A number's whole part; one that no integer holds counts as absent.
    if (v.isDouble())
        return WholeNumber::fromJson(v).value_or(0);
    // A non-number value such as a string passes through unconverted.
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
    using FieldRecordColumns::Kind;
    QVariantMap row;
    for (const FieldRecordColumns::Column &column : FieldRecordColumns::all()) {
        switch (column.kind) {
        case Kind::Id: {
            // The record id becomes both the local key and the server id.
            const QString id = recordId(record);
            row.insert(QStringLiteral("id_lap"), id);
            row.insert(QStringLiteral("server_id"), id);
            break;
        }
        case Kind::Text:
        case Kind::Name:
            row.insert(column.key, text(record, column.key));
            break;
        case Kind::Real:
            row.insert(column.key, number(record, column.key));
            break;
        case Kind::OptReal:
            row.insert(column.key, realFromValue(record.value(column.key)));
            break;
        case Kind::Flag:
            // A pulled row matches the server, so its flag is always 1.
            row.insert(column.key, qint64(1));
            break;
        case Kind::Date: {
            const QVariant v = textOrNull(record, column.key);
            // A missing or null date is replaced by the current time.
            row.insert(column.key, v.isNull() ? nowIso() : v.toString());
            break;
        }
        }
    }
    const QJsonObject ekosistem = expanded(record, QStringLiteral("id_ekosistem"));
    // Each name is written only when the server expanded that master record. Otherwise the row has
    // no entry for that name column.
    if (!ekosistem.isEmpty())
        row.insert(QStringLiteral("nama_ekosistem"), text(ekosistem, QStringLiteral("name")));
    const QJsonObject tanaman = expanded(record, QStringLiteral("id_tanaman"));
    // The plant name joins two fields, for example "Padi - Lokal".
    if (!tanaman.isEmpty())
        row.insert(QStringLiteral("nama_tanaman"),
                   QStringLiteral("%1 - %2").arg(text(tanaman, QStringLiteral("nama_umum")),
                                                 text(tanaman, QStringLiteral("status_asal"))));
    const QJsonObject bagian = expanded(record, QStringLiteral("id_bagian_sampel"));
    if (!bagian.isEmpty())
        row.insert(QStringLiteral("nama_bagian_sampel"), text(bagian, QStringLiteral("name")));
    return row;
}

QVariantMap sync_internal::pulledLinkRow(const QJsonObject &record)
{
    const QString id = recordId(record);
    QVariantMap row;
    row.insert(QStringLiteral("id"), id);
    row.insert(QStringLiteral("server_id"), id);
    row.insert(QStringLiteral("id_data_lapangan"), textOrNull(record, QStringLiteral("id_data_lapangan")));
    row.insert(QStringLiteral("id_opt_target"), textOrNull(record, QStringLiteral("id_opt_target")));
    row.insert(QStringLiteral("is_synced"), 1);
    return row;
}

QVariantMap sync_internal::pulledFotoRow(const QJsonObject &record, const QDir &photos)
{
    const QString id = recordId(record);
    // The record is recast under the keys _mapFotoForDb reads, so pulled photos and stored maps
    // share one mapper.
    QJsonObject data = record;
    data.insert(QStringLiteral("server_id"), id);
    data.insert(QStringLiteral("id_fot"), id);
    data.insert(QStringLiteral("id_lap"), record.value(QStringLiteral("id_data_lapangan")));
    data.insert(QStringLiteral("is_synced"), 1);
    // Only the server's id alphabet becomes part of a file name.
    if (pbIsRecordId(id)) {
        const QString local = photos.filePath(id + QStringLiteral(".jpg"));
        // file_path is set only when id.jpg exists. This is the same test classify uses to decide
        // whether a photo needs fetching again.
        if (QFileInfo::exists(local))
            data.insert(QStringLiteral("file_path"), local);
    }
    return SyncService::_mapFotoForDb(data);
}

PbListOptions SyncService::recordPullOptions(const QString &collection)
{
    PbListOptions options;
    options.skipTotal = true;
    if (collection == kLapangan) {
        // fields narrows the expanded records to the names pulledLapanganRow reads.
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
    using FieldRecordColumns::Kind;
    QVariantMap row;
    for (const FieldRecordColumns::Column &column : FieldRecordColumns::all()) {
        switch (column.kind) {
        case Kind::Id:
            row.insert(QStringLiteral("id_lap"), anyAsText(either(map, QStringLiteral("id_lap"), column.key)));
            row.insert(QStringLiteral("server_id"), anyAsText(either(map, QStringLiteral("server_id"), column.key)));
            break;
        case Kind::Text:
        case Kind::Name:
            row.insert(column.key, anyAsText(map.value(column.key)));
            break;
        case Kind::Real:
        // Unlike the pull, both Real and OptReal go through realFromValue here, so text numbers
        // are parsed as well.
        case Kind::OptReal:
            row.insert(column.key, realFromValue(map.value(column.key)));
            break;
        case Kind::Flag:
            // The flag column is filled from is_synced, with the rules in isSyncedValue.
            row.insert(column.key, isSyncedValue(map));
            break;
        case Kind::Date: {
            const QJsonValue v = map.value(column.key);
            row.insert(column.key, (v.isNull() || v.isUndefined()) ? nowIso() : anyAsText(v));
            break;
        }
        }
    }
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
    // An array gives its first element. An empty array, null or a missing value gives a null
    // string, so the column holds NULL. Any other value is stored as its text.
    if (file.isArray() && !file.toArray().isEmpty())
        row.insert(QStringLiteral("file_path"), anyAsText(file.toArray().first()));
    else if (file.isNull() || file.isUndefined() || file.isArray())
        row.insert(QStringLiteral("file_path"), QVariant(QMetaType::fromType<QString>()));
    else
        row.insert(QStringLiteral("file_path"), anyAsText(file));

    for (const char *column : {"latitude", "longitude", "created", "updated"})
        row.insert(QLatin1String(column), scalar(map, QLatin1String(column)));
    // A missing is_synced leaves the row waiting, at 0.
    row.insert(QStringLiteral("is_synced"), isSyncedValue(map));
    return row;
}
