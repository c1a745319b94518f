package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Tighter update rules for lab results and accounts:
//   - a verifier changes nothing but the verification itself
//     (status_verifikasi, verified_by, verified_at); the report files
//     lhu_mandiri_rujukan and lhu_konfirmasi stay as they are;
//   - an account no longer manages itself, so changing one's own password
//     asks for the current one (oldPassword); the "Superuser" role still
//     sets other accounts' passwords;
//   - the "Superuser" role gives another account only a role it could have
//     created it with ("Pusat" or "User").

// labVerifierUnchanged1767225609: every field of a lab result except the
// verification fields, submitted unchanged.
const labVerifierUnchanged1767225609 = `@request.body.id_user:changed = false && @request.body.id_upt:changed = false` +
	` && @request.body.id_regional:changed = false && @request.body.id_data_lapangan:changed = false` +
	` && @request.body.tgl_periksa:changed = false && @request.body.kode_lab:changed = false` +
	` && @request.body.hasil_cek:changed = false && @request.body.metode_uji:changed = false` +
	` && @request.body.optk:changed = false && @request.body.golongan_optk:changed = false` +
	` && @request.body.id_opt_target:changed = false && @request.body.nama_optk:changed = false` +
	` && @request.body.tipe_pengujian:changed = false && @request.body.id_lab_uji:changed = false` +
	` && @request.body.id_lab_mandiri_rujukan:changed = false && @request.body.id_lab_konfirmasi:changed = false` +
	` && @request.body.nama_lab_mandiri_rujukan:changed = false && @request.body.lhu_mandiri_rujukan:changed = false` +
	` && @request.body.is_konfirmasi:changed = false && @request.body.alasan:changed = false` +
	` && @request.body.lhu_konfirmasi:changed = false && @request.body.spesimen:changed = false` +
	` && @request.body.keterangan:changed = false && @request.body.status_opt_hasil_pengujian:changed = false` +
	` && @request.body.kategori_optk:changed = false && @request.body.link_lhu:changed = false`

const labUpdateRule1767225609 = `(@request.auth.id != "" && (` +
	// (a) the officer, while the result is not verified
	`(id_user = @request.auth.id && status_verifikasi != "Verified"` +
	` && @request.body.id_user:changed = false && @request.body.id_upt:changed = false` +
	` && @request.body.id_regional:changed = false && @request.body.id_data_lapangan:changed = false` +
	` && @request.body.id_opt_target:changed = false` +
	` && (@request.body.status_verifikasi:changed = false || @request.body.status_verifikasi = "Pending"))` +
	// (b) "Pusat" or "Superuser" on A1 and A2 outside the spread area
	` || ((@request.auth.role = "Pusat" || @request.auth.role = "Superuser")` +
	` && (golongan_optk = "A1" || golongan_optk = "A2 luar daerah sebar")` +
	` && (@request.body.status_verifikasi = "Verified" || @request.body.status_verifikasi = "Need Revised")` +
	` && status_verifikasi != "Verified" && id_user != @request.auth.id` +
	` && @request.body.verified_by = @request.auth.id && ` + labVerifierUnchanged1767225609 + `)` +
	// (c) the head of the sample's unit on OPT and A2 inside the spread area
	` || (@request.auth.role = "UPT" && @request.auth.id_upt != "" && id_data_lapangan.id_upt = @request.auth.id_upt` +
	` && (golongan_optk = "OPT" || golongan_optk = "A2 dalam daerah sebar")` +
	` && @request.body.status_verifikasi = "Verified"` +
	` && status_verifikasi != "Verified" && id_user != @request.auth.id` +
	` && @request.body.verified_by = @request.auth.id && ` + labVerifierUnchanged1767225609 + `)` +
	`))`

const usersUpdateRule1767225609 = `(@request.auth.id != "" && (` +
	// oneself: not the account's standing, and nothing but the push token
	// while the profile is locked
	`(id = @request.auth.id && @request.body.role:changed = false && @request.body.id_upt:changed = false` +
	` && @request.body.id_regional:changed = false && @request.body.is_active:changed = false` +
	` && @request.body.profile_locked:changed = false && @request.body.email:changed = false` +
	` && @request.body.verified:changed = false` +
	` && (profile_locked = false || (@request.body.name:changed = false && @request.body.hp:changed = false` +
	` && @request.body.avatar:isset = false && @request.body.password:isset = false)))` +
	// "Superuser": any other account, with a role it may create
	` || (@request.auth.role = "Superuser" && id != @request.auth.id` +
	` && (@request.body.role:changed = false || @request.body.role = "Pusat" || @request.body.role = "User"))` +
	`))`

const usersManageRule1767225609 = `@request.auth.role = "Superuser" && @request.auth.id != id`

func init() {
	m.Register(func(app core.App) error {
		lab, err := app.FindCollectionByNameOrId("fit_data_laboratorium")
		if err != nil {
			return err
		}
		lab.UpdateRule = types.Pointer(labUpdateRule1767225609)
		if err := app.Save(lab); err != nil {
			return fmt.Errorf("rules of fit_data_laboratorium: %w", err)
		}

		users, err := app.FindCollectionByNameOrId("users")
		if err != nil {
			return err
		}
		users.UpdateRule = types.Pointer(usersUpdateRule1767225609)
		users.ManageRule = types.Pointer(usersManageRule1767225609)
		if err := app.Save(users); err != nil {
			return fmt.Errorf("rules of users: %w", err)
		}
		return nil
	}, func(app core.App) error {
		// back to the rules of 1767225605
		for _, group := range rules1767225605 {
			for _, name := range group.names {
				if name != "fit_data_laboratorium" && name != "users" {
					continue
				}
				c, err := app.FindCollectionByNameOrId(name)
				if err != nil {
					return err
				}
				c.UpdateRule = types.Pointer(group.rules.update)
				if name == "users" {
					c.ManageRule = types.Pointer(`@request.auth.id = id || @request.auth.role = "Superuser"`)
				}
				if err := app.Save(c); err != nil {
					return err
				}
			}
		}
		return nil
	})
}
