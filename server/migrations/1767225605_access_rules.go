package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Access rules of every base and auth collection as they were first set
// (the views carry their own). A migration is history: the rules are written
// out here as they stood, and later changes come as later migrations.

// rules1767225605 lists the collections that share one rule set.
var rules1767225605 = []struct {
	names []string
	rules ruleSet
}{
	{[]string{"fit_arahan", "fit_laporan_pemantauan", "fit_metoda", "fit_rumusan"}, ruleSet{
		list:   `@request.auth.id != ""`,
		view:   `@request.auth.id != ""`,
		create: `(@request.auth.id != "" && @request.auth.role = "Pusat")`,
		update: `(@request.auth.id != "" && @request.auth.role = "Pusat")`,
		delete: `(@request.auth.id != "" && @request.auth.role = "Pusat")`,
	}},
	{[]string{"fit_bagian_sampel", "fit_ekosistem", "fit_golongan_komoditas", "fit_laboratorium", "fit_opt_target", "fit_regional", "fit_tanaman", "fit_upt", "mst_kabupaten", "mst_kecamatan", "mst_kelurahan", "mst_provinsi"}, ruleSet{
		list:   `@request.auth.id != ""`,
		view:   `@request.auth.id != ""`,
		create: `(@request.auth.id != "" && (@request.auth.role = "Superuser" || @request.auth.role = "Pusat"))`,
		update: `(@request.auth.id != "" && (@request.auth.role = "Superuser" || @request.auth.role = "Pusat"))`,
		delete: `(@request.auth.id != "" && (@request.auth.role = "Superuser" || @request.auth.role = "Pusat"))`,
	}},
	{[]string{"fit_data_laboratorium"}, ruleSet{
		list: `@request.auth.id != ""`,
		view: `@request.auth.id != ""`,
		create: `(@request.auth.id != "" && (@request.auth.role = "UPT" || @request.auth.role = "User")` +
			` && (id_user = "" || id_user = @request.auth.id) && (id_upt = "" || id_upt = @request.auth.id_upt)` +
			` && (id_regional = "" || id_regional = @request.auth.id_regional)` +
			` && (status_verifikasi = "" || status_verifikasi = "Pending"))`,
		update: `(@request.auth.id != "" && ((id_user = @request.auth.id && status_verifikasi != "Verified"` +
			` && @request.body.id_user:changed = false && @request.body.id_upt:changed = false` +
			` && @request.body.id_regional:changed = false && @request.body.id_data_lapangan:changed = false` +
			` && @request.body.id_opt_target:changed = false` +
			` && (@request.body.status_verifikasi:changed = false || @request.body.status_verifikasi = "Pending")) || ((@request.auth.role = "Pusat" || @request.auth.role = "Superuser")` +
			` && (golongan_optk = "A1" || golongan_optk = "A2 luar daerah sebar")` +
			` && (@request.body.status_verifikasi = "Verified" || @request.body.status_verifikasi = "Need Revised")` +
			` && (status_verifikasi != "Verified" && id_user != @request.auth.id` +
			` && @request.body.verified_by = @request.auth.id && @request.body.id_user:changed = false` +
			` && @request.body.id_upt:changed = false && @request.body.id_regional:changed = false` +
			` && @request.body.id_data_lapangan:changed = false && @request.body.tgl_periksa:changed = false` +
			` && @request.body.kode_lab:changed = false && @request.body.hasil_cek:changed = false` +
			` && @request.body.metode_uji:changed = false && @request.body.optk:changed = false` +
			` && @request.body.golongan_optk:changed = false && @request.body.id_opt_target:changed = false` +
			` && @request.body.nama_optk:changed = false && @request.body.tipe_pengujian:changed = false` +
			` && @request.body.id_lab_uji:changed = false && @request.body.id_lab_mandiri_rujukan:changed = false` +
			` && @request.body.id_lab_konfirmasi:changed = false` +
			` && @request.body.nama_lab_mandiri_rujukan:changed = false` +
			` && @request.body.is_konfirmasi:changed = false && @request.body.alasan:changed = false` +
			` && @request.body.spesimen:changed = false && @request.body.keterangan:changed = false` +
			` && @request.body.status_opt_hasil_pengujian:changed = false` +
			` && @request.body.kategori_optk:changed = false` +
			` && @request.body.link_lhu:changed = false)) || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_data_lapangan.id_upt = @request.auth.id_upt` +
			` && (golongan_optk = "OPT" || golongan_optk = "A2 dalam daerah sebar")` +
			` && @request.body.status_verifikasi = "Verified" && (status_verifikasi != "Verified"` +
			` && id_user != @request.auth.id && @request.body.verified_by = @request.auth.id` +
			` && @request.body.id_user:changed = false && @request.body.id_upt:changed = false` +
			` && @request.body.id_regional:changed = false && @request.body.id_data_lapangan:changed = false` +
			` && @request.body.tgl_periksa:changed = false && @request.body.kode_lab:changed = false` +
			` && @request.body.hasil_cek:changed = false && @request.body.metode_uji:changed = false` +
			` && @request.body.optk:changed = false && @request.body.golongan_optk:changed = false` +
			` && @request.body.id_opt_target:changed = false && @request.body.nama_optk:changed = false` +
			` && @request.body.tipe_pengujian:changed = false && @request.body.id_lab_uji:changed = false` +
			` && @request.body.id_lab_mandiri_rujukan:changed = false` +
			` && @request.body.id_lab_konfirmasi:changed = false` +
			` && @request.body.nama_lab_mandiri_rujukan:changed = false` +
			` && @request.body.is_konfirmasi:changed = false && @request.body.alasan:changed = false` +
			` && @request.body.spesimen:changed = false && @request.body.keterangan:changed = false` +
			` && @request.body.status_opt_hasil_pengujian:changed = false` +
			` && @request.body.kategori_optk:changed = false && @request.body.link_lhu:changed = false))))`,
		delete: `(@request.auth.id != "" && id_user = @request.auth.id && status_verifikasi != "Verified")`,
	}},
	{[]string{"fit_data_lapangan"}, ruleSet{
		list: `@request.auth.id != ""`,
		view: `@request.auth.id != ""`,
		create: `(@request.auth.id != "" && id_user = @request.auth.id && id_upt = @request.auth.id_upt` +
			` && id_regional = @request.auth.id_regional)`,
		update: `(@request.auth.id != "" && (id_user = @request.auth.id || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_upt = @request.auth.id_upt))` +
			` && @request.body.id_user:changed = false && @request.body.id_upt:changed = false` +
			` && @request.body.id_regional:changed = false)`,
		delete: `(@request.auth.id != "" && (id_user = @request.auth.id || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_upt = @request.auth.id_upt)))`,
	}},
	{[]string{"fit_data_opt_target", "fit_foto"}, ruleSet{
		list: `@request.auth.id != ""`,
		view: `@request.auth.id != ""`,
		create: `(@request.auth.id != ""` +
			` && (id_data_lapangan.id_user = @request.auth.id || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_data_lapangan.id_upt = @request.auth.id_upt)))`,
		update: `(@request.auth.id != ""` +
			` && (id_data_lapangan.id_user = @request.auth.id || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_data_lapangan.id_upt = @request.auth.id_upt))` +
			` && @request.body.id_data_lapangan:changed = false)`,
		delete: `(@request.auth.id != ""` +
			` && (id_data_lapangan.id_user = @request.auth.id || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_data_lapangan.id_upt = @request.auth.id_upt)))`,
	}},
	{[]string{"fit_personal_acces_tokens"}, ruleSet{
		list:   `(@request.auth.id != "" && tokenable_id = @request.auth.id)`,
		view:   `(@request.auth.id != "" && tokenable_id = @request.auth.id)`,
		create: `((@request.auth.id != "" && tokenable_id = @request.auth.id) && tokenable_type = "users")`,
		update: `((@request.auth.id != "" && tokenable_id = @request.auth.id)` +
			` && @request.body.tokenable_id:changed = false && @request.body.tokenable_type:changed = false` +
			` && @request.body.token:changed = false)`,
		delete: `(@request.auth.id != "" && tokenable_id = @request.auth.id)`,
	}},
	{[]string{"users"}, ruleSet{
		list: `(@request.auth.id != ""` +
			` && (id = @request.auth.id || (@request.auth.role = "Superuser" || @request.auth.role = "Pusat") || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_upt = @request.auth.id_upt) || (@request.auth.role = "Regional"` +
			` && @request.auth.id_regional != "" && id_regional = @request.auth.id_regional)))`,
		view: `(@request.auth.id != ""` +
			` && (id = @request.auth.id || (@request.auth.role = "Superuser" || @request.auth.role = "Pusat") || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && id_upt = @request.auth.id_upt) || (@request.auth.role = "Regional"` +
			` && @request.auth.id_regional != "" && id_regional = @request.auth.id_regional)))`,
		create: `(@request.auth.id != "" && ((@request.auth.role = "Superuser"` +
			` && (role = "Pusat" || role = "User")) || (@request.auth.role = "Pusat" && role = "Pusat"` +
			` && id_upt = @request.auth.id_upt` +
			` && id_regional = @request.auth.id_regional) || (@request.auth.role = "UPT"` +
			` && @request.auth.id_upt != "" && role = "User" && id_upt = @request.auth.id_upt` +
			` && id_regional = @request.auth.id_regional)))`,
		update: `(@request.auth.id != "" && ((id = @request.auth.id && @request.body.role:changed = false` +
			` && @request.body.id_upt:changed = false && @request.body.id_regional:changed = false` +
			` && @request.body.is_active:changed = false && @request.body.profile_locked:changed = false` +
			` && @request.body.email:changed = false && @request.body.verified:changed = false` +
			` && (profile_locked = false || (@request.body.name:changed = false` +
			` && @request.body.hp:changed = false && @request.body.avatar:isset = false` +
			` && @request.body.password:isset = false))) || (@request.auth.role = "Superuser"` +
			` && id != @request.auth.id)))`,
		delete: `(@request.auth.id != "" && @request.auth.role = "Superuser" && id != @request.auth.id)`,
	}},
}

func init() {
	m.Register(func(app core.App) error {
		for _, group := range rules1767225605 {
			for _, name := range group.names {
				c, err := app.FindCollectionByNameOrId(name)
				if err != nil {
					return err
				}
				group.rules.applyTo(c)
				if name == "users" {
					// only active accounts may sign in; an account manages
					// itself (password change without the old one), and the
					// "Superuser" role manages every account
					c.AuthRule = types.Pointer("is_active = true")
					c.ManageRule = types.Pointer(`@request.auth.id = id || @request.auth.role = "Superuser"`)
					c.PasswordAuth.Enabled = true
					c.PasswordAuth.IdentityFields = []string{"email"}
					c.OAuth2.Enabled = false
					c.OTP.Enabled = false
				}
				if err := app.Save(c); err != nil {
					return fmt.Errorf("rules of %s: %w", name, err)
				}
			}
		}
		return nil
	}, func(app core.App) error {
		for _, group := range rules1767225605 {
			for _, name := range group.names {
				c, err := app.FindCollectionByNameOrId(name)
				if err != nil {
					continue
				}
				c.ListRule, c.ViewRule, c.CreateRule, c.UpdateRule, c.DeleteRule = nil, nil, nil, nil, nil
				if err := app.Save(c); err != nil {
					return err
				}
			}
		}
		return nil
	})
}
