package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// The officer's own corrections of a lab result no longer touch the
// verification: verified_by and verified_at are set by a verification
// (branches b and c) only, so an officer cannot name a verifier of its own
// result.

const labUpdateRule1767225710 = `(@request.auth.id != "" && (` +
	// (a) the officer, while the result is not verified; the verification
	// fields stay as they are
	`(id_user = @request.auth.id && status_verifikasi != "Verified"` +
	` && @request.body.id_user:changed = false && @request.body.id_upt:changed = false` +
	` && @request.body.id_regional:changed = false && @request.body.id_data_lapangan:changed = false` +
	` && @request.body.id_opt_target:changed = false` +
	` && @request.body.verified_by:changed = false && @request.body.verified_at:changed = false` +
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

func setLabUpdateRule(app core.App, rule string) error {
	lab, err := app.FindCollectionByNameOrId("fit_data_laboratorium")
	if err != nil {
		return err
	}
	lab.UpdateRule = types.Pointer(rule)
	if err := app.Save(lab); err != nil {
		return fmt.Errorf("update rule of fit_data_laboratorium: %w", err)
	}
	return nil
}

func init() {
	m.Register(func(app core.App) error {
		return setLabUpdateRule(app, labUpdateRule1767225710)
	}, func(app core.App) error {
		return setLabUpdateRule(app, labUpdateRule1767225609)
	})
}
