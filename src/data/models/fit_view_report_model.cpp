/*
 * Reads and writes report-view rows through one table, kFields, which pairs each JSON key with a
 * pointer to its member. fromJson, toJson and jsonKeys all walk that table, so they share the same
 * keys and order, and adding a member takes one entry there. std::visit picks the handling from
 * the member's type: required text, optional text, optional number, or a raw JSON value. Wrong
 * types stop the read through wrongType, which throws AppException.
 */
#include "data/models/fit_view_report_model.h"

#include "core/utils/app_exception.h"

#include <variant>

namespace
{

using Model = FitViewReportModel;
using Member = std::variant<QString Model::*, std::optional<QString> Model::*, std::optional<double> Model::*,
                            QJsonValue Model::*>;

// A JSON key and the member it fills. The variant holds a pointer to a member of one of the four
// handled types.
struct Field {
    const char *key;
    Member member;
};

// Every member with its JSON key, in the order of the row.
const Field kFields[] = {
    {"collectionId", &Model::collectionId},
    {"collectionName", &Model::collectionName},
    {"id", &Model::id},
    {"id_user", &Model::idUser},
    {"nama_user", &Model::namaUser},
    {"id_upt", &Model::idUpt},
    {"nama_upt", &Model::namaUpt},
    {"id_regional", &Model::idRegional},
    {"nama_regional", &Model::namaRegional},
    {"kode_sampel_lapangan", &Model::kodeSampelLapangan},
    {"latitude", &Model::latitude},
    {"longitude", &Model::longitude},
    {"id_provinsi", &Model::idProvinsi},
    {"nama_provinsi", &Model::namaProvinsi},
    {"id_kabupaten", &Model::idKabupaten},
    {"nama_kabupaten", &Model::namaKabupaten},
    {"id_kecamatan", &Model::idKecamatan},
    {"nama_kecamatan", &Model::namaKecamatan},
    {"id_kelurahan", &Model::idKelurahan},
    {"nama_kelurahan", &Model::namaKelurahan},
    {"id_ekosistem", &Model::idEkosistem},
    {"id_tanaman", &Model::idTanaman},
    {"id_bagian_sampel", &Model::idBagianSampel},
    {"suhu", &Model::suhu},
    {"kelembaban", &Model::kelembaban},
    {"lapangan_created", &Model::lapanganCreated},
    {"lapangan_updated", &Model::lapanganUpdated},
    {"nama_ekosistem", &Model::namaEkosistem},
    {"nama_tanaman", &Model::namaTanaman},
    {"nama_bagian_sampel", &Model::namaBagianSampel},
    {"id_lab", &Model::idLab},
    {"idLaboratorium", &Model::idLaboratorium},
    {"tgl_periksa", &Model::tglPeriksa},
    {"kode_lab", &Model::kodeLab},
    {"hasil_cek", &Model::hasilCek},
    {"status_verifikasi", &Model::statusVerifikasi},
    {"verified_by", &Model::verifiedBy},
    {"verified_by_name", &Model::verifiedByName},
    {"verified_at", &Model::verifiedAt},
    {"metode_uji", &Model::metodeUji},
    {"optk", &Model::optk},
    {"golongan_optk", &Model::golonganOptk},
    {"id_opt_target", &Model::idOptTarget},
    {"nama_opt_target", &Model::namaOptTarget},
    {"nama_optk", &Model::namaOptk},
    {"tipe_pengujian", &Model::tipePengujian},
    {"id_lab_uji", &Model::idLabUji},
    {"id_lab_mandiri_rujukan", &Model::idLabMandiriRujukan},
    {"lab_pengujian", &Model::labPengujian},
    {"id_lab_konfirmasi", &Model::idLabKonfirmasi},
    {"lab_konfirmasi", &Model::labKonfirmasi},
    {"lhu_mandiri_rujukan", &Model::lhuMandiriRujukan},
    {"is_konfirmasi", &Model::isKonfirmasi},
    {"alasan", &Model::alasan},
    {"lhu_konfirmasi", &Model::lhuKonfirmasi},
    {"lab_created", &Model::labCreated},
    {"lab_updated", &Model::labUpdated},
};

// The names table is indexed by QJsonValue::Type, where Null is 0 through Object at 5. Undefined
// (0x80) is mapped to 0, so a missing key reads as "null". For example, a number under "id" gives
// "\"id\" must be text, found number".
[[noreturn]] void wrongType(const char *key, const char *expected, const QJsonValue &value)
{
    static const char *names[] = {"null", "bool", "number", "text", "list", "map"};
    const int t = value.type() == QJsonValue::Undefined ? 0 : static_cast<int>(value.type());
    throw AppException(
        QStringLiteral("FitViewReportModel: \"%1\" must be %2, found %3")
            .arg(QLatin1String(key), QLatin1String(expected), QLatin1String(t >= 0 && t < 6 ? names[t] : "unknown")));
}

} // namespace

FitViewReportModel FitViewReportModel::fromJson(const QJsonObject &json)
{
    FitViewReportModel m;
    for (const Field &f : kFields) {
        const QJsonValue v = json.value(QLatin1String(f.key));
        // A missing key and an explicit null are treated alike.
        const bool absent = v.isNull() || v.isUndefined();
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(m.*member)>;
                // Required text members reject null and missing values too, but empty text is
                // accepted.
                if constexpr (std::is_same_v<T, QString>) {
                    if (!v.isString())
                        wrongType(f.key, "text", v);
                    m.*member = v.toString();
                } else if constexpr (std::is_same_v<T, std::optional<QString>>) {
                    if (!absent && !v.isString())
                        wrongType(f.key, "text or null", v);
                    m.*member = absent ? std::nullopt : std::optional<QString>(v.toString());
                } else if constexpr (std::is_same_v<T, std::optional<double>>) {
                    // Numbers sent as text, such as "1.5" for latitude, fail here.
                    if (!absent && !v.isDouble())
                        wrongType(f.key, "a number or null", v);
                    m.*member = absent ? std::nullopt : std::optional<double>(v.toDouble());
                } else {
                    // Raw JSON members keep any value, whether text, number, list or map. Absence
                    // is stored as Null rather than Undefined.
                    m.*member = absent ? QJsonValue(QJsonValue::Null) : v;
                }
            },
            f.member);
    }
    return m;
}

QJsonObject FitViewReportModel::toJson() const
{
    QJsonObject out;
    for (const Field &f : kFields) {
        std::visit(
            [&](auto member) {
                const auto &value = this->*member;
                using T = std::remove_cvref_t<decltype(value)>;
                QJsonValue v;
                // QString and QJsonValue members are written as they are. Optionals are written as
                // their value, or as null when empty.
                if constexpr (std::is_same_v<T, QString> || std::is_same_v<T, QJsonValue>)
                    v = value;
                else
                    v = value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
                // Inserting Undefined into a QJsonObject removes the key, so a caller-set
                // Undefined becomes null. This keeps every key of kFields in the output.
                if (v.isUndefined())
                    v = QJsonValue::Null;
                out.insert(QLatin1String(f.key), v);
            },
            f.member);
    }
    return out;
}

const QStringList &FitViewReportModel::jsonKeys()
{
    // Built once, on the first call, from kFields, so the keys match the table's order.
    static const QStringList keys = [] {
        QStringList k;
        for (const Field &f : kFields)
            k.append(QLatin1String(f.key));
        return k;
    }();
    return keys;
}

bool FitViewReportModel::isLabTestingCompleted() const
{
    // The comparison ignores case: none, "" and "n/a" all give false, while any other code gives
    // true.
    return kodeLab && !kodeLab->isEmpty() && kodeLab->toUpper() != QLatin1String("N/A");
}
