// Package views holds the SQL of the server's read-only view collections:
// the dashboard figures, the lab work list, the map points and the report
// rows (one view for all years and one per year).
package views

import (
	"fmt"
	"strings"
)

// SignedIn is the list/view rule of every view: any signed-in account.
const SignedIn = `@request.auth.id != ""`

// A finding counts on the dashboard once it is verified and positive.
const verifiedFinding = `lab.status_verifikasi = 'Verified' AND (lab.hasil_cek = 1 OR lab.optk = 1)`

// firstResultJoin joins, for the target-pest link `t`, its first lab result
// (oldest first), so that each link yields exactly one row even if a result
// was entered twice.
const firstResultJoin = `LEFT JOIN fit_data_laboratorium lab ON lab.id = (
    SELECT x.id FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)`

// The lists of links (lab list, reports) are read a page at a time in the
// order of their field records, newest or oldest first. Their SQL is shaped
// so that such a page costs the same at any size (an offset still walks the
// rows it skips, through indexes only; a whole yearly view is best read
// page after page from the last record read, see README.md):
//   - the rows come from the field records' (created, id) index, each
//     record's links from the links' (record, created, id) index; CROSS JOIN keeps
//     that order of the loops, so a page sorted by the record's time walks
//     the index and stops after the page;
//   - the first result is found through the results' (record, target,
//     created, id) index and joined by rowid, one look-up per row;
//   - every other name is a scalar subquery, computed only for the rows that
//     are returned (not for the rows an offset skips, nor for counts).
// A plain column (`alias.column`) or a CAST keeps the view field's type.

// linkRows yields one row per target-pest link `t` with its field record `l`.
const linkRows = `FROM fit_data_lapangan l
CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id`

// firstResultByRowid joins the first lab result of link `t` as `lab`.
const firstResultByRowid = `LEFT JOIN fit_data_laboratorium lab ON lab.rowid = (
    SELECT x.rowid FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)`

// nameOf is the text of column col of the row of table whose id is idExpr.
func nameOf(col, table, idExpr string) string {
	return fmt.Sprintf("(SELECT n.%s FROM %s n WHERE n.id = %s)", col, table, idExpr)
}

// DashboardQuery gives one row of totals.
func DashboardQuery() string {
	count := func(golongan string) string {
		return fmt.Sprintf(
			"CAST((SELECT count(*) FROM fit_data_laboratorium lab WHERE %s AND lab.golongan_optk = '%s') AS INTEGER)",
			verifiedFinding, golongan)
	}
	return `SELECT 'dashboard' AS id,
  CAST((SELECT count(*) FROM users) AS INTEGER) AS total_users,
  ` + count("A1") + ` AS total_a1,
  ` + count("A2 dalam daerah sebar") + ` AS total_a2_internal,
  ` + count("A2 luar daerah sebar") + ` AS total_a2_external`
}

// DistributionQuery gives the five pests found most often, largest first.
func DistributionQuery() string {
	return `SELECT MIN(lab.id) AS id, lab.nama_optk AS nama_optk, count(lab.id) AS total
FROM fit_data_laboratorium lab
WHERE ` + verifiedFinding + ` AND TRIM(lab.nama_optk) != ''
GROUP BY lab.nama_optk
ORDER BY total DESC, lab.nama_optk ASC
LIMIT 5`
}

// LabListQuery gives one row per target-pest link with its result, if any.
func LabListQuery() string {
	return `SELECT t.id AS id,
  l.id AS id_lapangan,
  l.kode_sampel_lapangan AS kode_sampel_lapangan,
  l.nama_kabupaten AS nama_kabupaten,
  l.created AS tanggal_sampling,
  t.id_opt_target AS id_opt_target,
  CAST(` + nameOf("name", "fit_opt_target", "t.id_opt_target") + ` AS TEXT) AS nama_opt_target,
  lab.id AS id_lab,
  lab.kode_lab AS kode_lab,
  lab.nama_optk AS nama_optk,
  lab.golongan_optk AS golongan_optk,
  lab.status_verifikasi AS status_verifikasi,
  lab.tgl_periksa AS tgl_periksa
` + linkRows + `
` + firstResultByRowid
}

// MapQuery gives one row per target-pest link, and one row for each field
// record without links (with empty link columns).
func MapQuery() string {
	return `SELECT COALESCE(t.id, l.id) AS id,
  l.id AS id_data_lapangan,
  l.kode_sampel_lapangan AS kode_sampel_lapangan,
  l.latitude AS latitude,
  l.longitude AS longitude,
  t.id AS target_link_id,
  t.id_opt_target AS id_opt_target,
  o.name AS nama_opt_target,
  lab.id AS id_hasil_lab,
  lab.nama_optk AS nama_optk,
  lab.golongan_optk AS golongan_optk,
  lab.status_verifikasi AS status_verifikasi,
  lab.tgl_periksa AS tgl_periksa
FROM fit_data_lapangan l
LEFT JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
LEFT JOIN fit_opt_target o ON o.id = t.id_opt_target
` + firstResultJoin
}

// ReportColumns lists the columns of every report view, in order.
var ReportColumns = []string{
	"id", "id_user", "nama_user", "id_upt", "nama_upt", "id_regional", "nama_regional",
	"kode_sampel_lapangan", "latitude", "longitude",
	"id_provinsi", "nama_provinsi", "id_kabupaten", "nama_kabupaten",
	"id_kecamatan", "nama_kecamatan", "id_kelurahan", "nama_kelurahan",
	"id_ekosistem", "id_tanaman", "id_bagian_sampel", "suhu", "kelembaban",
	"lapangan_created", "lapangan_updated",
	"nama_ekosistem", "nama_tanaman", "nama_bagian_sampel",
	"id_lab", "idLaboratorium", "tgl_periksa", "kode_lab", "hasil_cek", "status_verifikasi",
	"verified_by", "verified_by_name", "verified_at", "metode_uji", "optk", "golongan_optk",
	"id_opt_target", "nama_opt_target", "nama_optk", "tipe_pengujian",
	"id_lab_uji", "id_lab_mandiri_rujukan", "lab_pengujian", "id_lab_konfirmasi", "lab_konfirmasi",
	"lhu_mandiri_rujukan", "is_konfirmasi", "alasan", "lhu_konfirmasi",
	"lab_created", "lab_updated", "id_lapangan",
}

// reportExpr maps each report column to its SQL expression.
var reportExpr = map[string]string{
	"id":                 "t.id",
	"id_user":            "l.id_user",
	"nama_user":          "CAST(" + nameOf("name", "users", "l.id_user") + " AS TEXT)",
	"id_upt":             "l.id_upt",
	"nama_upt":           "CAST(" + nameOf("name", "fit_upt", "l.id_upt") + " AS TEXT)",
	"id_regional":        "l.id_regional",
	"nama_regional":      "CAST(" + nameOf("name", "fit_regional", "l.id_regional") + " AS TEXT)",
	"lapangan_created":   "l.created",
	"lapangan_updated":   "l.updated",
	"nama_ekosistem":     "CAST(COALESCE(NULLIF(l.nama_ekosistem, ''), " + nameOf("name", "fit_ekosistem", "l.id_ekosistem") + ", '') AS TEXT)",
	"nama_tanaman":       "CAST(COALESCE(NULLIF(l.nama_tanaman, ''), " + nameOf("nama_umum", "fit_tanaman", "l.id_tanaman") + ", '') AS TEXT)",
	"nama_bagian_sampel": "CAST(COALESCE(NULLIF(l.nama_bagian_sampel, ''), " + nameOf("name", "fit_bagian_sampel", "l.id_bagian_sampel") + ", '') AS TEXT)",
	"id_lab":             "lab.id",
	"idLaboratorium":     "lab.id",
	"verified_by_name":   "CAST(COALESCE(NULLIF(" + nameOf("name", "users", "lab.verified_by") + ", ''), lab.verified_by, '') AS TEXT)",
	"id_opt_target":      "t.id_opt_target",
	"nama_opt_target":    "CAST(" + nameOf("name", "fit_opt_target", "t.id_opt_target") + " AS TEXT)",
	"lab_pengujian":      "CAST(" + nameOf("name", "fit_laboratorium", "COALESCE(NULLIF(lab.id_lab_uji, ''), lab.id_lab_mandiri_rujukan)") + " AS TEXT)",
	"lab_konfirmasi":     "CAST(" + nameOf("name", "fit_laboratorium", "lab.id_lab_konfirmasi") + " AS TEXT)",
	"lab_created":        "lab.created",
	"lab_updated":        "lab.updated",
	"id_lapangan":        "l.id",
}

// columns read straight from the field record
var fieldRecordColumns = map[string]bool{
	"kode_sampel_lapangan": true, "latitude": true, "longitude": true,
	"id_provinsi": true, "nama_provinsi": true, "id_kabupaten": true, "nama_kabupaten": true,
	"id_kecamatan": true, "nama_kecamatan": true, "id_kelurahan": true, "nama_kelurahan": true,
	"id_ekosistem": true, "id_tanaman": true, "id_bagian_sampel": true, "suhu": true, "kelembaban": true,
}

// ReportQuery gives one row per target-pest link with its field record,
// names and result. where (may be empty) is a condition on the field record
// `l`; orderBy (may be empty) orders the rows.
func ReportQuery(where, orderBy string) string {
	cols := make([]string, 0, len(ReportColumns))
	for _, c := range ReportColumns {
		expr, ok := reportExpr[c]
		switch {
		case ok:
		case fieldRecordColumns[c]:
			expr = "l." + c
		default:
			expr = "lab." + c
		}
		cols = append(cols, fmt.Sprintf("  %s AS %s", expr, c))
	}
	var b strings.Builder
	b.WriteString("SELECT\n")
	b.WriteString(strings.Join(cols, ",\n"))
	b.WriteString("\n" + linkRows + "\n" + firstResultByRowid)
	if where != "" {
		b.WriteString("\nWHERE " + where)
	}
	if orderBy != "" {
		b.WriteString("\nORDER BY " + orderBy)
	}
	return b.String()
}

// WholeCount gives, for a view whose unfiltered row count is cheaper to take
// from its base table than through the view, the SQL of that count. Every
// link of view_report and view_lab_list has its field record (a required
// relation, removed with the record), so those views have one row per link;
// counting the links reads one small index instead of joining every row.
var WholeCount = map[string]string{
	"view_report":   "SELECT COUNT(*) FROM fit_data_opt_target",
	"view_lab_list": "SELECT COUNT(*) FROM fit_data_opt_target",
}

// RangeCount names, for a view whose rows carry their field record's time
// in Column, that column: the rows with From <= Column < To are the links
// of the field records created in that range, counted without the view
// (hooks.RangeTotal). The monitoring table asks for a year's page with its
// total this way.
var RangeCount = map[string]struct{ Column string }{
	"view_report":   {"lapangan_created"},
	"view_lab_list": {"tanggal_sampling"},
}

// RangeCountSQL counts the links of the field records created in
// [{:from}, {:to}), from the records' time index and the links' index.
const RangeCountSQL = `SELECT COUNT(*) FROM fit_data_lapangan l
CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
WHERE l.created >= {:from} AND l.created < {:to}`
