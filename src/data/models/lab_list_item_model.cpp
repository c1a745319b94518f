/*
 * Reads and writes rows of the lab work list using the ModelJson helpers. Only `tanggal_sampling`
 * is required: a row without a parseable one throws, while the other values fall back without
 * failing. jsonKeys repeats toJson's keys by hand, so the two lists must be kept in step.
 * displayStatus and displayTanggal format values for showing to the user.
 */
#include "data/models/lab_list_item_model.h"

#include "core/utils/app_exception.h"
#include "core/utils/model_json.h"

using namespace ModelJson;

LabListItemModel LabListItemModel::fromJson(const QJsonObject &json)
{
    LabListItemModel m;
    m.id = text(json.value(QStringLiteral("id")));
    m.idLapangan = text(json.value(QStringLiteral("id_lapangan")));
    m.kodeSampelLapangan = text(json.value(QStringLiteral("kode_sampel_lapangan")));
    m.namaKabupaten = text(json.value(QStringLiteral("nama_kabupaten")));
    const QString sampling = text(json.value(QStringLiteral("tanggal_sampling")));
    // The error message quotes the text that failed, so an unreadable date can be found in the
    // row.
    const auto tanggal = parseDate(sampling);
    if (!tanggal)
        throw AppException(QStringLiteral("Invalid date format: \"%1\" (tanggal_sampling)").arg(sampling));
    m.tanggalSampling = *tanggal;
    m.idOptTarget = text(json.value(QStringLiteral("id_opt_target")));
    m.namaOptTarget = text(json.value(QStringLiteral("nama_opt_target")));
    m.idLab = nonEmptyText(json.value(QStringLiteral("id_lab")));
    m.kodeLab = text(json.value(QStringLiteral("kode_lab")));
    m.namaOptk = nonEmptyText(json.value(QStringLiteral("nama_optk")));
    m.golonganOptk = nonEmptyText(json.value(QStringLiteral("golongan_optk")));
    m.statusVerifikasi = nonEmptyText(json.value(QStringLiteral("status_verifikasi")));
    // Unlike tanggal_sampling, an unreadable tgl_periksa only leaves the value empty, with no
    // error.
    m.tglPeriksa = parseDate(text(json.value(QStringLiteral("tgl_periksa"))));
    return m;
}

QJsonObject LabListItemModel::toJson() const
{
    return QJsonObject{
        {QStringLiteral("id"), id},
        {QStringLiteral("id_lapangan"), idLapangan},
        {QStringLiteral("kode_sampel_lapangan"), kodeSampelLapangan},
        {QStringLiteral("nama_kabupaten"), namaKabupaten},
        {QStringLiteral("tanggal_sampling"), isoText(tanggalSampling)},
        {QStringLiteral("id_opt_target"), idOptTarget},
        {QStringLiteral("nama_opt_target"), namaOptTarget},
        {QStringLiteral("id_lab"), nullable(idLab)},
        {QStringLiteral("kode_lab"), kodeLab},
        {QStringLiteral("nama_optk"), nullable(namaOptk)},
        {QStringLiteral("golongan_optk"), nullable(golonganOptk)},
        {QStringLiteral("status_verifikasi"), nullable(statusVerifikasi)},
        {QStringLiteral("tgl_periksa"), dateValue(tglPeriksa)},
    };
}

// The same 13 keys as toJson, in the same order. Both lists are written out by hand.
const QStringList &LabListItemModel::jsonKeys()
{
    static const QStringList keys{
        QStringLiteral("id"),
        QStringLiteral("id_lapangan"),
        QStringLiteral("kode_sampel_lapangan"),
        QStringLiteral("nama_kabupaten"),
        QStringLiteral("tanggal_sampling"),
        QStringLiteral("id_opt_target"),
        QStringLiteral("nama_opt_target"),
        QStringLiteral("id_lab"),
        QStringLiteral("kode_lab"),
        QStringLiteral("nama_optk"),
        QStringLiteral("golongan_optk"),
        QStringLiteral("status_verifikasi"),
        QStringLiteral("tgl_periksa"),
    };
    return keys;
}

QString LabListItemModel::displayStatus() const
{
    // A missing status shows as "PENDING". Otherwise the text is uppercased, so "verified" gives
    // "VERIFIED".
    return statusVerifikasi ? statusVerifikasi->toUpper() : QStringLiteral("PENDING");
}

QString LabListItemModel::displayTanggal() const
{
    // Only the date part is kept; the time of day is dropped.
    return tanggalSampling.toString(QStringLiteral("yyyy-MM-dd"));
}
