// The synchronisation's row mappings: any JSON object (or each object of a
// list) becomes the local row of a field record and of a photo, as a
// record to store and as a pulled record. A mapping may refuse with
// AppException; anything else must be defined (UBSan in the fuzzing build),
// and `is_synced` holds 0 or 1 for a boolean, a number's whole part when an
// integer holds it, and 0 (as absent) for a number none holds.
#include "fuzz_check.h"

#include "core/network/sync_internal.h"
#include "core/network/sync_service.h"
#include "core/utils/app_exception.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace
{

void checkSynced(const QJsonObject &record, const QVariantMap &row)
{
    const QJsonValue value = record.value(QStringLiteral("is_synced"));
    const QVariant synced = row.value(QStringLiteral("is_synced"));
    if (value.isUndefined() || value.isNull()) {
        FUZZ_CHECK(synced.toLongLong() == 0, QStringLiteral("is_synced %1 for none").arg(synced.toString()));
    } else if (value.isBool()) {
        FUZZ_CHECK(synced.toLongLong() == (value.toBool() ? 1 : 0), QStringLiteral("is_synced for a boolean"));
    } else if (value.isDouble()) {
        const double d = value.toDouble();
        FUZZ_CHECK(synced.typeId() == QMetaType::LongLong, QStringLiteral("is_synced is not an integer"));
        if (d >= -0x1p63 && d < 0x1p63)
            FUZZ_CHECK(double(synced.toLongLong()) == std::trunc(d),
                       QStringLiteral("is_synced %1 for %2").arg(synced.toLongLong()).arg(d));
        else
            FUZZ_CHECK(synced.toLongLong() == 0, QStringLiteral("is_synced %1 for %2").arg(synced.toLongLong()).arg(d));
    }
}

void mapRecord(const QJsonObject &record)
{
    try {
        checkSynced(record, SyncService::_mapLapanganForDb(record));
    } catch (const AppException &) {
    }
    try {
        checkSynced(record, SyncService::_mapFotoForDb(record));
    } catch (const AppException &) {
    }
    try {
        const QVariantMap row = sync_internal::pulledLapanganRow(record);
        FUZZ_CHECK(row.value(QStringLiteral("is_synced")).toLongLong() == 1, QStringLiteral("a pulled record waits"));
    } catch (const AppException &) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (document.isObject()) {
        mapRecord(document.object());
    } else {
        for (const QJsonValue &item : document.array()) {
            if (item.isObject())
                mapRecord(item.toObject());
        }
    }
    return 0;
}
