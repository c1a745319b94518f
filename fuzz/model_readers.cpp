// The record readers of the models: any JSON object (or each object of a
// list) goes through every reader of a server record or a view row. A
// reader may refuse with AppException; anything else it does must be
// defined (the fuzzing build runs with UBSan), and the numbers that become
// integers read as a number's whole part when an integer holds it and as
// the field's empty value otherwise.
#include "fuzz_check.h"

#include "core/services/notification_model.h"
#include "core/utils/app_exception.h"
#include "core/utils/whole_number.h"
#include "data/models/admin_region_model.h"
#include "data/models/fit_dashboard_model.h"
#include "data/models/fit_data_lapangan_model.h"
#include "data/models/fit_data_opt_target_model.h"
#include "data/models/fit_foto_model.h"
#include "data/models/fit_view_report_model.h"
#include "data/models/lab_list_item_model.h"
#include "data/models/paginated_lab_list_response.h"
#include "data/models/user_model.h"
#include "features/fit/models/fit_arahan_model.h"
#include "features/fit/models/fit_laporan_pemantauan_model.h"
#include "features/fit/models/fit_metoda_model.h"
#include "features/fit/models/fit_rumusan_model.h"
#include "models/bagian_sampel_model.h"
#include "models/ekosistem_model.h"
#include "models/opt_target_model.h"
#include "models/tanaman_model.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace
{

// Runs `read`, letting a refusal (AppException) through.
template <typename Read> void reading(Read read)
{
    try {
        read();
    } catch (const AppException &) {
    }
}

// True when `value` is a number whose whole part an qint64 holds: from
// -2^63 up to but not including 2^63.
bool holdsWhole(double value)
{
    return value >= -0x1p63 && value < 0x1p63;
}

// What a field read as a whole number (0 when empty) must hold for `value`.
void checkWhole(const QJsonValue &value, qint64 read, const char *field)
{
    if (value.isDouble() && holdsWhole(value.toDouble()))
        FUZZ_CHECK(double(read) == std::trunc(value.toDouble()),
                   QStringLiteral("%1 reads %2 for %3").arg(QLatin1String(field)).arg(read).arg(value.toDouble()));
    else
        FUZZ_CHECK(read == 0,
                   QStringLiteral("%1 reads %2 for a value no integer holds").arg(QLatin1String(field)).arg(read));
}

void readRecord(const QJsonObject &record)
{
    reading([&] {
        const UserModel user = UserModel::fromRecord(record);
        checkWhole(record.value(QStringLiteral("hp")), user.hp, "hp");
        UserModel::fromRecord(user.toJson());
    });
    reading([&] { FitDataLapanganModel::fromJson(FitDataLapanganModel::fromJson(record).toJson()); });
    reading([&] { FitFotoModel::fromRecord(record); });
    reading([&] { FitFotoModel::fromJson(FitFotoModel::fromJson(record).toJson()); });
    reading([&] { FitDataOptTargetModel::fromRecord(record); });
    reading([&] { LabListItemModel::fromJson(record); });
    reading([&] { PaginatedLabListResponse::fromJson(record); });
    reading([&] { FitViewReportModel::fromJson(FitViewReportModel::fromJson(record).toJson()); });
    reading([&] { OptDistributionItem::fromJson(record); });
    reading([&] { FitDashboardModel::fromJson(record, {record}); });
    reading([&] { MstProvinsiModel::fromJson(record); });
    reading([&] { MstKabupatenModel::fromJson(record); });
    reading([&] { MstKecamatanModel::fromJson(record); });
    reading([&] { MstKelurahanModel::fromJson(record); });
    reading([&] { OPTTargetModel::fromRecord(record); });
    reading([&] { TanamanModel::fromRecord(record); });
    reading([&] { EkosistemModel::fromRecord(record); });
    reading([&] { BagianSampelModel::fromRecord(record); });
    reading([&] { FitMetodaModel::fromJson(record); });
    reading([&] { FitLaporanPemantauanModel::fromJson(record); });
    reading([&] { FitArahanModel::fromJson(record); });
    reading([&] { FitRumusanModel::fromJson(record); });
    // The same values as a local row holds them.
    const QVariantMap row = record.toVariantMap();
    reading([&] { NotificationModel::fromJson(row); });
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        const std::optional<qint64> whole = WholeNumber::fromRow(it.value());
        // The row's own value: its key may differ from the object's (a key
        // starting with a byte order mark loses it in the map).
        if (it.value().typeId() == QMetaType::Double)
            checkWhole(QJsonValue(it.value().toDouble()), whole.value_or(0), "a row's real number");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QJsonDocument document = QJsonDocument::fromJson(fuzzBytes(data, size));
    if (document.isObject()) {
        readRecord(document.object());
    } else {
        for (const QJsonValue &item : document.array()) {
            if (item.isObject())
                readRecord(item.toObject());
        }
    }
    return 0;
}
