package migrations

import (
	"fmt"
	"strings"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Access rules of every base and auth collection (the views carry their own,
// see package views). The role table they enforce is written
// out in server/README.md; keep both in step.

const signedIn = `@request.auth.id != ""`

// anyRole is true when the requester holds one of roles.
func anyRole(roles ...string) string {
	parts := make([]string, len(roles))
	for i, r := range roles {
		parts[i] = fmt.Sprintf(`@request.auth.role = "%s"`, r)
	}
	if len(parts) == 1 {
		return parts[0]
	}
	return "(" + strings.Join(parts, " || ") + ")"
}

func and(parts ...string) string { return "(" + strings.Join(parts, " && ") + ")" }
func or(parts ...string) string  { return "(" + strings.Join(parts, " || ") + ")" }

// unchanged is true when none of fields is submitted with a new value.
func unchanged(fields ...string) string {
	parts := make([]string, len(fields))
	for i, f := range fields {
		parts[i] = fmt.Sprintf("@request.body.%s:changed = false", f)
	}
	return strings.Join(parts, " && ")
}

// fieldRecordManager is true when the requester may change the field record
// reached through prefix ("" for the record itself, "id_data_lapangan." from
// a photo or link): its officer, or the head ("UPT") of its unit.
func fieldRecordManager(prefix string) string {
	return or(
		prefix+"id_user = @request.auth.id",
		and(`@request.auth.role = "UPT"`, `@request.auth.id_upt != ""`, prefix+"id_upt = @request.auth.id_upt"),
	)
}

type ruleSet struct {
	list, view, create, update, delete *string
}

func rules(list, view, create, update, delete string) ruleSet {
	return ruleSet{types.Pointer(list), types.Pointer(view), types.Pointer(create), types.Pointer(update), types.Pointer(delete)}
}

// labResultFields are the fields a verifier must leave as they are.
var labResultFields = []string{
	"id_user", "id_upt", "id_regional", "id_data_lapangan", "tgl_periksa", "kode_lab", "hasil_cek",
	"metode_uji", "optk", "golongan_optk", "id_opt_target", "nama_optk", "tipe_pengujian",
	"id_lab_uji", "id_lab_mandiri_rujukan", "id_lab_konfirmasi", "nama_lab_mandiri_rujukan",
	"is_konfirmasi", "alasan", "spesimen", "keterangan", "status_opt_hasil_pengujian",
	"kategori_optk", "link_lhu",
}

func accessRules() map[string]ruleSet {
	admin := and(signedIn, anyRole("Superuser", "Pusat"))
	pusat := and(signedIn, anyRole("Pusat"))

	result := map[string]ruleSet{}

	for _, name := range masterCollections {
		result[name] = rules(signedIn, signedIn, admin, admin, admin)
	}
	for _, name := range documentCollections {
		result[name] = rules(signedIn, signedIn, pusat, pusat, pusat)
	}

	// field records: readable by all staff, written by their officer (and
	// the head of the officer's unit); a record always carries its
	// officer's own unit and region
	ownUnit := "id_upt = @request.auth.id_upt && id_regional = @request.auth.id_regional"
	result["fit_data_lapangan"] = rules(signedIn, signedIn,
		and(signedIn, "id_user = @request.auth.id", ownUnit),
		and(signedIn, fieldRecordManager(""), unchanged("id_user", "id_upt", "id_regional")),
		and(signedIn, fieldRecordManager("")),
	)
	for _, name := range []string{"fit_foto", "fit_data_opt_target"} {
		result[name] = rules(signedIn, signedIn,
			and(signedIn, fieldRecordManager("id_data_lapangan.")),
			and(signedIn, fieldRecordManager("id_data_lapangan."), unchanged("id_data_lapangan")),
			and(signedIn, fieldRecordManager("id_data_lapangan.")),
		)
	}

	// lab results: entered by unit staff for themselves; while not
	// verified the officer may correct them (and send them back to
	// "Pending"); verification is done by somebody else, by category:
	// "Pusat"/"Superuser" for A1 and A2 outside the spread area (verify or
	// send back), the head of the sample's unit for OPT and A2 inside the
	// spread area (verify only). A verified result is final.
	notVerified := `status_verifikasi != "Verified"`
	labOwner := and(
		"id_user = @request.auth.id", notVerified,
		unchanged("id_user", "id_upt", "id_regional", "id_data_lapangan", "id_opt_target"),
		`(@request.body.status_verifikasi:changed = false || @request.body.status_verifikasi = "Pending")`,
	)
	verifierCommon := and(notVerified, "id_user != @request.auth.id",
		"@request.body.verified_by = @request.auth.id", unchanged(labResultFields...))
	pusatVerifier := and(
		anyRole("Pusat", "Superuser"),
		`(golongan_optk = "A1" || golongan_optk = "A2 luar daerah sebar")`,
		`(@request.body.status_verifikasi = "Verified" || @request.body.status_verifikasi = "Need Revised")`,
		verifierCommon,
	)
	uptVerifier := and(
		`@request.auth.role = "UPT"`, `@request.auth.id_upt != ""`,
		"id_data_lapangan.id_upt = @request.auth.id_upt",
		`(golongan_optk = "OPT" || golongan_optk = "A2 dalam daerah sebar")`,
		`@request.body.status_verifikasi = "Verified"`,
		verifierCommon,
	)
	result["fit_data_laboratorium"] = rules(signedIn, signedIn,
		and(signedIn, anyRole("UPT", "User"),
			`(id_user = "" || id_user = @request.auth.id)`,
			`(id_upt = "" || id_upt = @request.auth.id_upt)`,
			`(id_regional = "" || id_regional = @request.auth.id_regional)`,
			`(status_verifikasi = "" || status_verifikasi = "Pending")`),
		and(signedIn, or(labOwner, pusatVerifier, uptVerifier)),
		and(signedIn, "id_user = @request.auth.id", notVerified),
	)

	// accounts
	sameUnit := "id_upt = @request.auth.id_upt && id_regional = @request.auth.id_regional"
	result["users"] = rules(
		and(signedIn, or(
			"id = @request.auth.id",
			anyRole("Superuser", "Pusat"),
			and(`@request.auth.role = "UPT"`, `@request.auth.id_upt != ""`, "id_upt = @request.auth.id_upt"),
			and(`@request.auth.role = "Regional"`, `@request.auth.id_regional != ""`, "id_regional = @request.auth.id_regional"),
		)),
		"", // same as list, filled below
		and(signedIn, or(
			and(`@request.auth.role = "Superuser"`, `(role = "Pusat" || role = "User")`),
			and(`@request.auth.role = "Pusat"`, `role = "Pusat"`, sameUnit),
			and(`@request.auth.role = "UPT"`, `@request.auth.id_upt != ""`, `role = "User"`, sameUnit),
		)),
		and(signedIn, or(
			and("id = @request.auth.id",
				unchanged("role", "id_upt", "id_regional", "is_active", "profile_locked", "email", "verified"),
				or("profile_locked = false", and(
					unchanged("name", "hp"),
					"@request.body.avatar:isset = false",
					"@request.body.password:isset = false",
				)),
			),
			and(`@request.auth.role = "Superuser"`, "id != @request.auth.id"),
		)),
		and(signedIn, `@request.auth.role = "Superuser"`, "id != @request.auth.id"),
	)
	result["users"] = ruleSet{
		list: result["users"].list, view: result["users"].list,
		create: result["users"].create, update: result["users"].update, delete: result["users"].delete,
	}

	ownToken := and(signedIn, "tokenable_id = @request.auth.id")
	result["fit_personal_acces_tokens"] = rules(ownToken, ownToken,
		and(ownToken, `tokenable_type = "users"`),
		and(ownToken, unchanged("tokenable_id", "tokenable_type", "token")),
		ownToken,
	)
	return result
}

func init() {
	m.Register(func(app core.App) error {
		for name, r := range accessRules() {
			c, err := app.FindCollectionByNameOrId(name)
			if err != nil {
				return err
			}
			c.ListRule, c.ViewRule, c.CreateRule, c.UpdateRule, c.DeleteRule = r.list, r.view, r.create, r.update, r.delete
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
		return nil
	}, func(app core.App) error {
		for name := range accessRules() {
			c, err := app.FindCollectionByNameOrId(name)
			if err != nil {
				continue
			}
			c.ListRule, c.ViewRule, c.CreateRule, c.UpdateRule, c.DeleteRule = nil, nil, nil, nil, nil
			if err := app.Save(c); err != nil {
				return err
			}
		}
		return nil
	})
}
