package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// The read-only views as first created: dashboard totals, the pest
// distribution, the lab work list, the map points and the report rows. The
// SQL is kept here as it was written; later changes come as later
// migrations.

const viewRule1767225606 = `@request.auth.id != ""`

const dashboardQuery1767225606 = `SELECT 'dashboard' AS id,
  CAST((SELECT count(*) FROM users) AS INTEGER) AS total_users,
  CAST((SELECT count(*) FROM fit_data_laboratorium lab WHERE lab.status_verifikasi = 'Verified' AND (lab.hasil_cek = 1 OR lab.optk = 1) AND lab.golongan_optk = 'A1') AS INTEGER) AS total_a1,
  CAST((SELECT count(*) FROM fit_data_laboratorium lab WHERE lab.status_verifikasi = 'Verified' AND (lab.hasil_cek = 1 OR lab.optk = 1) AND lab.golongan_optk = 'A2 dalam daerah sebar') AS INTEGER) AS total_a2_internal,
  CAST((SELECT count(*) FROM fit_data_laboratorium lab WHERE lab.status_verifikasi = 'Verified' AND (lab.hasil_cek = 1 OR lab.optk = 1) AND lab.golongan_optk = 'A2 luar daerah sebar') AS INTEGER) AS total_a2_external`

const distributionQuery1767225606 = `SELECT MIN(lab.id) AS id, lab.nama_optk AS nama_optk, count(lab.id) AS total
FROM fit_data_laboratorium lab
WHERE lab.status_verifikasi = 'Verified' AND (lab.hasil_cek = 1 OR lab.optk = 1) AND TRIM(lab.nama_optk) != ''
GROUP BY lab.nama_optk
ORDER BY total DESC, lab.nama_optk ASC
LIMIT 5`

const labListQuery1767225606 = `SELECT t.id AS id,
  l.id AS id_lapangan,
  l.kode_sampel_lapangan AS kode_sampel_lapangan,
  l.nama_kabupaten AS nama_kabupaten,
  l.created AS tanggal_sampling,
  t.id_opt_target AS id_opt_target,
  o.name AS nama_opt_target,
  lab.id AS id_lab,
  lab.kode_lab AS kode_lab,
  lab.nama_optk AS nama_optk,
  lab.golongan_optk AS golongan_optk,
  lab.status_verifikasi AS status_verifikasi,
  lab.tgl_periksa AS tgl_periksa
FROM fit_data_opt_target t
JOIN fit_data_lapangan l ON l.id = t.id_data_lapangan
LEFT JOIN fit_opt_target o ON o.id = t.id_opt_target
LEFT JOIN fit_data_laboratorium lab ON lab.id = (
    SELECT x.id FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)`

const mapQuery1767225606 = `SELECT COALESCE(t.id, l.id) AS id,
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
LEFT JOIN fit_data_laboratorium lab ON lab.id = (
    SELECT x.id FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)`

// reportQuery1767225606 is also the base of the yearly report views.
const reportQuery1767225606 = `SELECT
  t.id AS id,
  l.id_user AS id_user,
  u.name AS nama_user,
  l.id_upt AS id_upt,
  upt.name AS nama_upt,
  l.id_regional AS id_regional,
  reg.name AS nama_regional,
  l.kode_sampel_lapangan AS kode_sampel_lapangan,
  l.latitude AS latitude,
  l.longitude AS longitude,
  l.id_provinsi AS id_provinsi,
  l.nama_provinsi AS nama_provinsi,
  l.id_kabupaten AS id_kabupaten,
  l.nama_kabupaten AS nama_kabupaten,
  l.id_kecamatan AS id_kecamatan,
  l.nama_kecamatan AS nama_kecamatan,
  l.id_kelurahan AS id_kelurahan,
  l.nama_kelurahan AS nama_kelurahan,
  l.id_ekosistem AS id_ekosistem,
  l.id_tanaman AS id_tanaman,
  l.id_bagian_sampel AS id_bagian_sampel,
  l.suhu AS suhu,
  l.kelembaban AS kelembaban,
  l.created AS lapangan_created,
  l.updated AS lapangan_updated,
  CAST(COALESCE(NULLIF(l.nama_ekosistem, ''), eko.name, '') AS TEXT) AS nama_ekosistem,
  CAST(COALESCE(NULLIF(l.nama_tanaman, ''), tan.nama_umum, '') AS TEXT) AS nama_tanaman,
  CAST(COALESCE(NULLIF(l.nama_bagian_sampel, ''), bag.name, '') AS TEXT) AS nama_bagian_sampel,
  lab.id AS id_lab,
  lab.id AS idLaboratorium,
  lab.tgl_periksa AS tgl_periksa,
  lab.kode_lab AS kode_lab,
  lab.hasil_cek AS hasil_cek,
  lab.status_verifikasi AS status_verifikasi,
  lab.verified_by AS verified_by,
  CAST(COALESCE(NULLIF(vu.name, ''), lab.verified_by, '') AS TEXT) AS verified_by_name,
  lab.verified_at AS verified_at,
  lab.metode_uji AS metode_uji,
  lab.optk AS optk,
  lab.golongan_optk AS golongan_optk,
  t.id_opt_target AS id_opt_target,
  o.name AS nama_opt_target,
  lab.nama_optk AS nama_optk,
  lab.tipe_pengujian AS tipe_pengujian,
  lab.id_lab_uji AS id_lab_uji,
  lab.id_lab_mandiri_rujukan AS id_lab_mandiri_rujukan,
  lp.name AS lab_pengujian,
  lab.id_lab_konfirmasi AS id_lab_konfirmasi,
  lk.name AS lab_konfirmasi,
  lab.lhu_mandiri_rujukan AS lhu_mandiri_rujukan,
  lab.is_konfirmasi AS is_konfirmasi,
  lab.alasan AS alasan,
  lab.lhu_konfirmasi AS lhu_konfirmasi,
  lab.created AS lab_created,
  lab.updated AS lab_updated,
  l.id AS id_lapangan
FROM fit_data_opt_target t
JOIN fit_data_lapangan l ON l.id = t.id_data_lapangan
LEFT JOIN fit_opt_target o ON o.id = t.id_opt_target
LEFT JOIN users u ON u.id = l.id_user
LEFT JOIN fit_upt upt ON upt.id = l.id_upt
LEFT JOIN fit_regional reg ON reg.id = l.id_regional
LEFT JOIN fit_ekosistem eko ON eko.id = l.id_ekosistem
LEFT JOIN fit_tanaman tan ON tan.id = l.id_tanaman
LEFT JOIN fit_bagian_sampel bag ON bag.id = l.id_bagian_sampel
LEFT JOIN fit_data_laboratorium lab ON lab.id = (
    SELECT x.id FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)
LEFT JOIN users vu ON vu.id = lab.verified_by
LEFT JOIN fit_laboratorium lp ON lp.id = COALESCE(NULLIF(lab.id_lab_uji, ''), lab.id_lab_mandiri_rujukan)
LEFT JOIN fit_laboratorium lk ON lk.id = lab.id_lab_konfirmasi`

var views1767225606 = []struct{ name, query string }{
	{"fit_dashboard_view", dashboardQuery1767225606},
	{"fit_opt_distribution_view", distributionQuery1767225606},
	{"view_lab_list", labListQuery1767225606},
	{"view_map", mapQuery1767225606},
	{"view_report", reportQuery1767225606},
}

func init() {
	m.Register(func(app core.App) error {
		for _, v := range views1767225606 {
			c := core.NewViewCollection(v.name)
			c.ViewQuery = v.query
			c.ListRule = types.Pointer(viewRule1767225606)
			c.ViewRule = types.Pointer(viewRule1767225606)
			if err := app.Save(c); err != nil {
				return err
			}
		}
		return nil
	}, func(app core.App) error {
		for i := len(views1767225606) - 1; i >= 0; i-- {
			if err := deleteCollections(app, views1767225606[i].name); err != nil {
				return err
			}
		}
		return nil
	})
}
