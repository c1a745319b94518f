package migrations

import (
	"fmt"
	"strings"
	"time"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Pages of the lab list and the report views at national scale: indexes
// and view SQL so that a page sorted by the field record's time walks an
// index and stops after the page, and a row skipped by an offset costs
// index look-ups only.
//   - field records: `created` index extended by `id` (the order of the
//     yearly views), unique;
//   - links: (record, created, id, target), the order of a record's links,
//     instead of (record, target), so that the planner has one index to
//     take and a skipped row needs no table row;
//   - lab results: the (record, target) index extended by (created, id), so
//     the first result of a link is one index look-up;
//   - view_lab_list, view_report and the yearly report views: rows from the
//     field records' index with the links inside (CROSS JOIN keeps that loop
//     order), the first result joined by rowid, names as scalar subqueries.
// Columns and rows of the views stay as they were.

const labListQuery1767225610 = `SELECT t.id AS id,
  l.id AS id_lapangan,
  l.kode_sampel_lapangan AS kode_sampel_lapangan,
  l.nama_kabupaten AS nama_kabupaten,
  l.created AS tanggal_sampling,
  t.id_opt_target AS id_opt_target,
  CAST((SELECT n.name FROM fit_opt_target n WHERE n.id = t.id_opt_target) AS TEXT) AS nama_opt_target,
  lab.id AS id_lab,
  lab.kode_lab AS kode_lab,
  lab.nama_optk AS nama_optk,
  lab.golongan_optk AS golongan_optk,
  lab.status_verifikasi AS status_verifikasi,
  lab.tgl_periksa AS tgl_periksa
FROM fit_data_lapangan l
CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
LEFT JOIN fit_data_laboratorium lab ON lab.rowid = (
    SELECT x.rowid FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)`

const reportQuery1767225610 = `SELECT
  t.id AS id,
  l.id_user AS id_user,
  CAST((SELECT n.name FROM users n WHERE n.id = l.id_user) AS TEXT) AS nama_user,
  l.id_upt AS id_upt,
  CAST((SELECT n.name FROM fit_upt n WHERE n.id = l.id_upt) AS TEXT) AS nama_upt,
  l.id_regional AS id_regional,
  CAST((SELECT n.name FROM fit_regional n WHERE n.id = l.id_regional) AS TEXT) AS nama_regional,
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
  CAST(COALESCE(NULLIF(l.nama_ekosistem, ''), (SELECT n.name FROM fit_ekosistem n WHERE n.id = l.id_ekosistem), '') AS TEXT) AS nama_ekosistem,
  CAST(COALESCE(NULLIF(l.nama_tanaman, ''), (SELECT n.nama_umum FROM fit_tanaman n WHERE n.id = l.id_tanaman), '') AS TEXT) AS nama_tanaman,
  CAST(COALESCE(NULLIF(l.nama_bagian_sampel, ''), (SELECT n.name FROM fit_bagian_sampel n WHERE n.id = l.id_bagian_sampel), '') AS TEXT) AS nama_bagian_sampel,
  lab.id AS id_lab,
  lab.id AS idLaboratorium,
  lab.tgl_periksa AS tgl_periksa,
  lab.kode_lab AS kode_lab,
  lab.hasil_cek AS hasil_cek,
  lab.status_verifikasi AS status_verifikasi,
  lab.verified_by AS verified_by,
  CAST(COALESCE(NULLIF((SELECT n.name FROM users n WHERE n.id = lab.verified_by), ''), lab.verified_by, '') AS TEXT) AS verified_by_name,
  lab.verified_at AS verified_at,
  lab.metode_uji AS metode_uji,
  lab.optk AS optk,
  lab.golongan_optk AS golongan_optk,
  t.id_opt_target AS id_opt_target,
  CAST((SELECT n.name FROM fit_opt_target n WHERE n.id = t.id_opt_target) AS TEXT) AS nama_opt_target,
  lab.nama_optk AS nama_optk,
  lab.tipe_pengujian AS tipe_pengujian,
  lab.id_lab_uji AS id_lab_uji,
  lab.id_lab_mandiri_rujukan AS id_lab_mandiri_rujukan,
  CAST((SELECT n.name FROM fit_laboratorium n WHERE n.id = COALESCE(NULLIF(lab.id_lab_uji, ''), lab.id_lab_mandiri_rujukan)) AS TEXT) AS lab_pengujian,
  lab.id_lab_konfirmasi AS id_lab_konfirmasi,
  CAST((SELECT n.name FROM fit_laboratorium n WHERE n.id = lab.id_lab_konfirmasi) AS TEXT) AS lab_konfirmasi,
  lab.lhu_mandiri_rujukan AS lhu_mandiri_rujukan,
  lab.is_konfirmasi AS is_konfirmasi,
  lab.alasan AS alasan,
  lab.lhu_konfirmasi AS lhu_konfirmasi,
  lab.created AS lab_created,
  lab.updated AS lab_updated,
  l.id AS id_lapangan
FROM fit_data_lapangan l
CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
LEFT JOIN fit_data_laboratorium lab ON lab.rowid = (
    SELECT x.rowid FROM fit_data_laboratorium x
    WHERE x.id_data_lapangan = t.id_data_lapangan AND x.id_opt_target = t.id_opt_target
    ORDER BY x.created, x.id LIMIT 1)`

func yearlyQuery1767225610(year int) string {
	return reportQuery1767225610 + fmt.Sprintf(`
WHERE l.created >= '%04d-01-01 00:00:00.000Z' AND l.created < '%04d-01-01 00:00:00.000Z'
ORDER BY l.created, l.id, t.created, t.id`, year, year+1)
}

// index changes: collection, index name, columns (empty: removed), columns
// before (empty: a new index)
var indexes1767225610 = []struct {
	collection, name, columns, before string
	unique                            bool
}{
	// unique (id is), so that the planner knows each field record comes once
	// and takes the order of the links from the inner loop
	{"fit_data_lapangan", "idx_fit_data_lapangan_created", "created, id", "created", true},
	{"fit_data_opt_target", "idx_fit_data_opt_target_pair", "", "id_data_lapangan, id_opt_target", false},
	// with the target, so that rows skipped by an offset need no table row
	{"fit_data_opt_target", "idx_fit_data_opt_target_record_order", "id_data_lapangan, created, id, id_opt_target", "", false},
	{"fit_data_laboratorium", "idx_fit_data_laboratorium_pair", "id_data_lapangan, id_opt_target, created, id", "id_data_lapangan, id_opt_target", false},
}

func setIndexes1767225610(app core.App, up bool) error {
	for _, ix := range indexes1767225610 {
		c, err := app.FindCollectionByNameOrId(ix.collection)
		if err != nil {
			return err
		}
		c.RemoveIndex(ix.name)
		columns := ix.columns
		if !up {
			columns = ix.before
		}
		if columns != "" {
			c.AddIndex(ix.name, up && ix.unique, columns, "")
		}
		if err := app.Save(c); err != nil {
			return fmt.Errorf("indexes of %s: %w", ix.collection, err)
		}
	}
	return nil
}

// setViews1767225610 gives the lab list, the report view and every yearly
// report view (creating the missing years up to two years ahead) the
// queries of labList, report and yearly.
func setViews1767225610(app core.App, labList, report string, yearly func(int) string) error {
	for name, query := range map[string]string{"view_lab_list": labList, "view_report": report} {
		c, err := app.FindCollectionByNameOrId(name)
		if err != nil {
			return err
		}
		c.ViewQuery = query
		if err := app.Save(c); err != nil {
			return fmt.Errorf("save %s: %w", name, err)
		}
	}
	last := time.Now().Year() + 2
	for year := firstReportYear1767225607; year <= last; year++ {
		name := fmt.Sprintf("view_report_%04d", year)
		c, err := app.FindCollectionByNameOrId(name)
		if err != nil {
			c = core.NewViewCollection(name)
			c.ListRule = types.Pointer(viewRule1767225606)
			c.ViewRule = types.Pointer(viewRule1767225606)
		}
		c.ViewQuery = yearly(year)
		if err := app.Save(c); err != nil {
			return fmt.Errorf("save %s: %w", name, err)
		}
	}
	// years beyond that, added by a server start
	cols, err := app.FindAllCollections(core.CollectionTypeView)
	if err != nil {
		return err
	}
	for _, c := range cols {
		var year int
		if _, err := fmt.Sscanf(c.Name, "view_report_%04d", &year); err != nil || year <= last || !strings.HasPrefix(c.Name, "view_report_") {
			continue
		}
		c.ViewQuery = yearly(year)
		if err := app.Save(c); err != nil {
			return fmt.Errorf("save %s: %w", c.Name, err)
		}
	}
	return nil
}

func init() {
	m.Register(func(app core.App) error {
		if err := setIndexes1767225610(app, true); err != nil {
			return err
		}
		return setViews1767225610(app, labListQuery1767225610, reportQuery1767225610, yearlyQuery1767225610)
	}, func(app core.App) error {
		if err := setViews1767225610(app, labListQuery1767225606, reportQuery1767225606, yearlyQuery1767225607); err != nil {
			return err
		}
		return setIndexes1767225610(app, false)
	})
}
