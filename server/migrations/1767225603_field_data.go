package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// Field records, their photos, their target-pest links and the laboratory
// results per link.

// Regulatory status of a finding.
var golonganOptk = []string{"A1", "A2 dalam daerah sebar", "A2 luar daerah sebar", "OPT", "Bukan OPTK"}

// Verification states of a lab result.
var statusVerifikasi = []string{"Pending", "Verified", "Need Revised"}

const (
	mb = 1 << 20
	// region ids of a field record are kept as text: a record captured
	// offline must reach the server even when a region row is missing there
	regionIdText = 32
)

var imageTypes = []string{"image/jpeg", "image/png", "image/webp"}
var reportTypes = []string{"image/jpeg", "image/png", "image/webp", "application/pdf"}

var fieldDataCollections = []string{"fit_data_laboratorium", "fit_data_opt_target", "fit_foto", "fit_data_lapangan"}

func init() {
	m.Register(func(app core.App) error {
		rel := &relations{app: app}

		lap := core.NewBaseCollection("fit_data_lapangan")
		lap.Fields.Add(
			textField("kode_sampel_lapangan", true, maxShort),
			numberField("latitude", ptr(-90), ptr(90)),
			numberField("longitude", ptr(-180), ptr(180)),
			rel.to("id_user", "users", true, false),
			rel.to("id_upt", "fit_upt", false, false),
			rel.to("id_regional", "fit_regional", false, false),
			textField("id_provinsi", false, regionIdText),
			textField("nama_provinsi", false, maxName),
			textField("id_kabupaten", false, regionIdText),
			textField("nama_kabupaten", false, maxName),
			textField("id_kecamatan", false, regionIdText),
			textField("nama_kecamatan", false, maxName),
			textField("id_kelurahan", false, regionIdText),
			textField("nama_kelurahan", false, maxName),
			rel.to("id_ekosistem", "fit_ekosistem", true, false),
			textField("nama_ekosistem", false, maxName),
			rel.to("id_tanaman", "fit_tanaman", true, false),
			textField("nama_tanaman", false, maxName),
			rel.to("id_bagian_sampel", "fit_bagian_sampel", true, false),
			textField("nama_bagian_sampel", false, maxName),
			numberField("suhu", ptr(-50), ptr(70)),
			numberField("kelembaban", ptr(0), ptr(100)),
		)
		if rel.err != nil {
			return rel.err
		}
		addTimestamps(lap)
		for _, col := range []string{"id_user", "id_upt", "id_regional", "created", "updated", "kode_sampel_lapangan"} {
			lap.AddIndex("idx_fit_data_lapangan_"+col, false, col, "")
		}
		if err := app.Save(lap); err != nil {
			return err
		}

		foto := core.NewBaseCollection("fit_foto")
		foto.Fields.Add(
			rel.to("id_data_lapangan", "fit_data_lapangan", true, true),
			fileField("file", true, 10*mb, imageTypes...),
			numberField("latitude", ptr(-90), ptr(90)),
			numberField("longitude", ptr(-180), ptr(180)),
		)
		if rel.err != nil {
			return rel.err
		}
		addTimestamps(foto)
		foto.AddIndex("idx_fit_foto_id_data_lapangan", false, "id_data_lapangan", "")
		foto.AddIndex("idx_fit_foto_updated", false, "updated", "")
		if err := app.Save(foto); err != nil {
			return err
		}

		link := core.NewBaseCollection("fit_data_opt_target")
		link.Fields.Add(
			rel.to("id_data_lapangan", "fit_data_lapangan", true, true),
			rel.to("id_opt_target", "fit_opt_target", true, false),
		)
		if rel.err != nil {
			return rel.err
		}
		addTimestamps(link)
		link.AddIndex("idx_fit_data_opt_target_pair", false, "id_data_lapangan, id_opt_target", "")
		link.AddIndex("idx_fit_data_opt_target_id_opt_target", false, "id_opt_target", "")
		if err := app.Save(link); err != nil {
			return err
		}

		lab := core.NewBaseCollection("fit_data_laboratorium")
		lab.Fields.Add(
			rel.to("id_user", "users", true, false),
			rel.to("id_upt", "fit_upt", false, false),
			rel.to("id_regional", "fit_regional", false, false),
			// no cascade: a field record with lab results cannot be removed
			// before its results are
			rel.to("id_data_lapangan", "fit_data_lapangan", true, false),
			dateField("tgl_periksa"),
			textField("kode_lab", false, maxShort),
			boolField("hasil_cek"),
			selectField("status_verifikasi", false, statusVerifikasi...),
			// the verifier's user id, or the verifier's name typed on the form
			textField("verified_by", false, maxName),
			dateField("verified_at"),
			textField("metode_uji", false, maxShort),
			boolField("optk"),
			selectField("golongan_optk", false, golonganOptk...),
			rel.to("id_opt_target", "fit_opt_target", true, false),
			textField("nama_optk", false, maxName),
			selectField("tipe_pengujian", false, "Mandiri", "Rujukan", "Konfirmasi"),
			rel.to("id_lab_uji", "fit_laboratorium", false, false),
			rel.to("id_lab_mandiri_rujukan", "fit_laboratorium", false, false),
			rel.to("id_lab_konfirmasi", "fit_laboratorium", false, false),
			textField("nama_lab_mandiri_rujukan", false, maxName),
			fileField("lhu_mandiri_rujukan", false, 5*mb, reportTypes...),
			boolField("is_konfirmasi"),
			textField("alasan", false, maxNote),
			fileField("lhu_konfirmasi", false, 5*mb, reportTypes...),
			textField("spesimen", false, maxName),
			textField("keterangan", false, maxNote),
			selectField("status_opt_hasil_pengujian", false, "OPT", "OPTK"),
			selectField("kategori_optk", false, "OPTK A1", "OPTK A2", "Tidak Tercantum"),
			urlField("link_lhu", false),
		)
		if rel.err != nil {
			return rel.err
		}
		addTimestamps(lab)
		lab.AddIndex("idx_fit_data_laboratorium_pair", false, "id_data_lapangan, id_opt_target", "")
		lab.AddIndex("idx_fit_data_laboratorium_status", false, "status_verifikasi, golongan_optk", "")
		lab.AddIndex("idx_fit_data_laboratorium_id_user", false, "id_user", "")
		lab.AddIndex("idx_fit_data_laboratorium_id_upt", false, "id_upt", "")
		lab.AddIndex("idx_fit_data_laboratorium_created", false, "created", "")
		return app.Save(lab)
	}, func(app core.App) error {
		return deleteCollections(app, fieldDataCollections...)
	})
}
