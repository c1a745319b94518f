#pragma once

// The full report's cells of a record as reading each column's field by name
// gives them: the expected side of the tests and the fuzz harness of the
// report page reader.
#include "data/services/report_export_service.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>

#include <cstring>

// The full report's fields in column order (B to AF).
inline const char *const reportFields[] = {
    "id_lab",           "nama_user",      "nama_upt",      "nama_regional",      "kode_sampel_lapangan",
    "latitude",         "longitude",      "nama_provinsi", "nama_kabupaten",     "nama_kecamatan",
    "nama_kelurahan",   "nama_ekosistem", "nama_tanaman",  "nama_bagian_sampel", "suhu",
    "kelembaban",       "tgl_periksa",    "kode_lab",      "hasil_cek",          "status_verifikasi",
    "verified_by_name", "verified_at",    "metode_uji",    "golongan_optk",      "nama_opt_target",
    "nama_optk",        "tipe_pengujian", "lab_pengujian", "lab_konfirmasi",     "is_konfirmasi",
    "alasan",
};

// The two columns written from a boolean take their words; the rest take
// the cell text of their value.
inline QStringList expectedCells(const QJsonObject &record)
{
    QStringList out;
    for (const char *field : reportFields) {
        const QJsonValue v = record.value(QLatin1StringView(field));
        const bool isTrue = v.isBool() && v.toBool();
        if (std::strcmp(field, "hasil_cek") == 0)
            out << (isTrue ? QStringLiteral("Positif") : QStringLiteral("Negatif"));
        else if (std::strcmp(field, "is_konfirmasi") == 0)
            out << (isTrue ? QStringLiteral("Ya") : QStringLiteral("Tidak"));
        else
            out << ReportExportService::cellText(v);
    }
    return out;
}
