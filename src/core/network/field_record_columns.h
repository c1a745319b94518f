#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// A field record (`fit_data_lapangan`), described once. Each entry is
// X(member, key, kind):
//   member  the member of FitDataLapanganModel (and of FitDataLapanganFields
//           for the kinds a record is written with)
//   key     the JSON key on the server and in the record's JSON form, and the
//           column of the local table
//   kind    Id       the record id; locally the columns `id_lap` and `server_id`
//           Text     text; required in the JSON form
//           Name     a name copied from a master record; may be absent
//           Real     a number; required
//           OptReal  a number or null
//           Flag     `is_synced`: 1/0 locally, absent reads as true
//           Date     ISO 8601 text
// In the order of the JSON form. The model's JSON, the values a record is
// written with, the record pull's row and the local row mapping follow this
// table. The local table's CREATE statement is history (db_schema.cpp) and
// keeps its own column order.
#define TORVELA_FIELD_RECORD_COLUMNS(X)                                                                                \
    X(id, id, Id)                                                                                                      \
    X(kodeSampelLapangan, kode_sampel_lapangan, Text)                                                                  \
    X(latitude, latitude, Real)                                                                                        \
    X(longitude, longitude, Real)                                                                                      \
    X(idUser, id_user, Text)                                                                                           \
    X(idUpt, id_upt, Text)                                                                                             \
    X(idRegional, id_regional, Text)                                                                                   \
    X(idProvinsi, id_provinsi, Text)                                                                                   \
    X(namaProvinsi, nama_provinsi, Text)                                                                               \
    X(idKabupaten, id_kabupaten, Text)                                                                                 \
    X(namaKabupaten, nama_kabupaten, Text)                                                                             \
    X(idKecamatan, id_kecamatan, Text)                                                                                 \
    X(namaKecamatan, nama_kecamatan, Text)                                                                             \
    X(idKelurahan, id_kelurahan, Text)                                                                                 \
    X(namaKelurahan, nama_kelurahan, Text)                                                                             \
    X(idEkosistem, id_ekosistem, Text)                                                                                 \
    X(idTanaman, id_tanaman, Text)                                                                                     \
    X(idBagianSampel, id_bagian_sampel, Text)                                                                          \
    X(namaEkosistem, nama_ekosistem, Name)                                                                             \
    X(namaTanaman, nama_tanaman, Name)                                                                                 \
    X(namaBagianSampel, nama_bagian_sampel, Name)                                                                      \
    X(isSynced, is_synced, Flag)                                                                                       \
    X(created, created, Date)                                                                                          \
    X(updated, updated, Date)                                                                                          \
    X(suhu, suhu, OptReal)                                                                                             \
    X(kelembaban, kelembaban, OptReal)

// The member declaration of each kind.
#define TORVELA_COLUMN_MEMBER_Id(member) QString member;
#define TORVELA_COLUMN_MEMBER_Text(member) QString member;
#define TORVELA_COLUMN_MEMBER_Name(member) QString member;
#define TORVELA_COLUMN_MEMBER_Real(member) double member = 0.0;
#define TORVELA_COLUMN_MEMBER_OptReal(member) std::optional<double> member;
#define TORVELA_COLUMN_MEMBER_Flag(member) bool member = true;
#define TORVELA_COLUMN_MEMBER_Date(member) QDateTime member;

// Its arguments for the kinds a record is created or changed with, nothing
// for the others (the id, the sync flag and the dates the server keeps).
#define TORVELA_COLUMN_WRITTEN_Id(...)
#define TORVELA_COLUMN_WRITTEN_Text(...) __VA_ARGS__
#define TORVELA_COLUMN_WRITTEN_Name(...) __VA_ARGS__
#define TORVELA_COLUMN_WRITTEN_Real(...) __VA_ARGS__
#define TORVELA_COLUMN_WRITTEN_OptReal(...) __VA_ARGS__
#define TORVELA_COLUMN_WRITTEN_Flag(...)
#define TORVELA_COLUMN_WRITTEN_Date(...)

namespace FieldRecordColumns
{

enum class Kind { Id, Text, Name, Real, OptReal, Flag, Date };

struct Column {
    QString key;
    Kind kind;
};

// Every column, in the order of the table above.
inline const QList<Column> &all()
{
#define TORVELA_COLUMN_ENTRY(member, key, kind) Column{QStringLiteral(#key), Kind::kind},
    static const QList<Column> columns = {TORVELA_FIELD_RECORD_COLUMNS(TORVELA_COLUMN_ENTRY)};
#undef TORVELA_COLUMN_ENTRY
    return columns;
}

} // namespace FieldRecordColumns
