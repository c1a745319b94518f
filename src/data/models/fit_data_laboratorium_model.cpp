/*
 * Writes a lab result as a JSON map and gives the fixed order of its keys, since the map itself
 * sorts them. The two lists are kept by hand and must name the same 28 keys.
 */
#include "data/models/fit_data_laboratorium_model.h"

#include "core/utils/model_json.h"

using ModelJson::dateValue;
using ModelJson::nullable;

QJsonObject FitDataLaboratoriumModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("id_user"), idUser},
        {QStringLiteral("id_upt"), idUpt},
        {QStringLiteral("id_regional"), idRegional},
        {QStringLiteral("id_data_lapangan"), idDataLapangan},
        {QStringLiteral("tgl_periksa"), dateValue(tglPeriksa)},
        {QStringLiteral("kode_lab"), kodeLab},
        {QStringLiteral("hasil_cek"), nullable(hasilCek)},
        {QStringLiteral("status_verifikasi"), statusVerifikasi},
        {QStringLiteral("verified_by"), verifiedBy},
        {QStringLiteral("verified_at"), dateValue(verifiedAt)},
        {QStringLiteral("metode_uji"), metodeUji},
        {QStringLiteral("optk"), nullable(optk)},
        {QStringLiteral("golongan_optk"), golonganOptk},
        {QStringLiteral("id_opt_target"), idOptTarget},
        {QStringLiteral("nama_optk"), namaOptk},
        {QStringLiteral("tipe_pengujian"), tipePengujian},
        {QStringLiteral("id_lab_uji"), idLabUji},
        {QStringLiteral("id_lab_mandiri_rujukan"), idLabMandiriRujukan},
        {QStringLiteral("id_lab_konfirmasi"), idLabKonfirmasi},
        {QStringLiteral("nama_lab_mandiri_rujukan"),
         namaLabMandiriRujukan.isUndefined() ? QJsonValue(QJsonValue::Null) : namaLabMandiriRujukan},
        {QStringLiteral("lhu_mandiri_rujukan"), lhuMandiriRujukan},
        {QStringLiteral("is_konfirmasi"), nullable(isKonfirmasi)},
        {QStringLiteral("alasan"), alasan},
        {QStringLiteral("lhu_konfirmasi"), lhuKonfirmasi},
        {QStringLiteral("created"), dateValue(created)},
        {QStringLiteral("updated"), dateValue(updated)},
        {QStringLiteral("link_lhu"), linkLhu.isUndefined() ? QJsonValue(QJsonValue::Null) : linkLhu},
    };
}

// Built once on the first call; the returned reference stays valid afterwards.
const QStringList &FitDataLaboratoriumModel::jsonKeys()
{
    // Same order as the members and as toJson. A key added there must be added here, in the same
    // place, for anything that walks this list in order.
    static const QStringList keys{
        QStringLiteral("id"),
        QStringLiteral("id_user"),
        QStringLiteral("id_upt"),
        QStringLiteral("id_regional"),
        QStringLiteral("id_data_lapangan"),
        QStringLiteral("tgl_periksa"),
        QStringLiteral("kode_lab"),
        QStringLiteral("hasil_cek"),
        QStringLiteral("status_verifikasi"),
        QStringLiteral("verified_by"),
        QStringLiteral("verified_at"),
        QStringLiteral("metode_uji"),
        QStringLiteral("optk"),
        QStringLiteral("golongan_optk"),
        QStringLiteral("id_opt_target"),
        QStringLiteral("nama_optk"),
        QStringLiteral("tipe_pengujian"),
        QStringLiteral("id_lab_uji"),
        QStringLiteral("id_lab_mandiri_rujukan"),
        QStringLiteral("id_lab_konfirmasi"),
        QStringLiteral("nama_lab_mandiri_rujukan"),
        QStringLiteral("lhu_mandiri_rujukan"),
        QStringLiteral("is_konfirmasi"),
        QStringLiteral("alasan"),
        QStringLiteral("lhu_konfirmasi"),
        QStringLiteral("created"),
        QStringLiteral("updated"),
        QStringLiteral("link_lhu"),
    };
    return keys;
}
