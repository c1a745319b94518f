package tests

import (
	"net/http"
	"strings"
	"testing"

	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/filesystem"
)

// verify is the body the lab detail screen sends.
func verify(status, verifier string) map[string]any {
	return map[string]any{"status_verifikasi": status, "verified_by": id(verifier), "verified_at": "2026-06-21T10:00:00.000"}
}

func wantStatus(key, status string) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		if got := field(t, app, "fit_data_laboratorium", id(key), "status_verifikasi"); got != status {
			t.Errorf("status_verifikasi of %s = %v, want %q", key, got, status)
		}
	}
}

// Lab results: readable by every signed-in account; entered by unit staff
// in their own name; corrected by their officer until verified; verified
// by someone else according to the finding's category; final once
// verified.
func TestLabResultRules(t *testing.T) {
	lab := "fit_data_laboratorium"
	// the result sheet of the lab results page sends no owner and no status
	sheet := map[string]any{
		"id_data_lapangan": id("F2"), "kode_lab": "L-2026-001", "id_opt_target": id("O1"), "hasil_cek": true,
		"golongan_optk": "A2 dalam daerah sebar", "nama_optk": "Bactrocera papayae", "metode_uji": "ELISA",
		"tgl_periksa": "2026-06-21", "keterangan": "", "tipe_pengujian": "Rujukan",
		"status_opt_hasil_pengujian": "OPTK", "kategori_optk": "OPTK A2", "link_lhu": "https://drive.torvela.test/lhu",
	}
	// the result form sends the owner, unit and "Pending"
	form := map[string]any{
		"id_user": id("B"), "id_upt": id("U1"), "id_regional": id("R1"),
		"id_data_lapangan": id("F1"), "id_opt_target": id("O1"), "tgl_periksa": "2026-06-21T09:30:00.000",
		"kode_lab": nil, "tipe_pengujian": "Mandiri", "hasil_cek": false, "optk": true, "nama_optk": "Ralstonia",
		"status_verifikasi": "Pending", "golongan_optk": "A1", "metode_uji": "Morfologi", "verified_by": "Dr. Sari",
		"is_konfirmasi": true, "id_lab_konfirmasi": "y9nmnp72pi00v62", "verified_at": "2026-06-21T09:30:00.000",
		"id_lab_mandiri_rujukan": id("LAB"),
	}
	withChanges := func(base map[string]any, changes map[string]any) map[string]any {
		out := map[string]any{}
		for k, v := range base {
			out[k] = v
		}
		for k, v := range changes {
			out[k] = v
		}
		return out
	}

	run(t, []apiCase{
		{name: "list: signed in", method: http.MethodGet, url: records(lab), as: "G", status: 200, want: []string{quoted("LA1"), quoted("LV")}},
		{name: "list: signed out", method: http.MethodGet, url: records(lab), status: 200, want: []string{`"totalItems":0`}},
		{name: "view: signed in", method: http.MethodGet, url: record(lab, "LA1"), as: "P", status: 200, want: []string{quoted("LA1")}},
		{name: "view: signed out", method: http.MethodGet, url: record(lab, "LA1"), status: 404},

		{name: "create: result form of a User", method: http.MethodPost, url: records(lab), as: "B", body: form,
			status: 200, want: []string{`"status_verifikasi":"Pending"`, `"id_lab_konfirmasi":"y9nmnp72pi00v62"`}},
		{name: "create: result sheet gets owner, unit and status filled in", method: http.MethodPost, url: records(lab), as: "C", body: sheet,
			status: 200, want: []string{`"id_user":"` + id("C") + `"`, `"id_upt":"` + id("U2") + `"`, `"id_regional":"` + id("R2") + `"`, `"status_verifikasi":"Pending"`,
				`"tgl_periksa":"2026-06-21 00:00:00.000Z"`}},
		{name: "create: the head of a unit", method: http.MethodPost, url: records(lab), as: "H2", body: sheet,
			status: 200, want: []string{`"id_user":"` + id("H2") + `"`}},
		{name: "create: a new result names no verifier, whatever the form sent", method: http.MethodPost, url: records(lab), as: "B",
			body: withChanges(form, map[string]any{"verified_by": id("P")}), status: 200,
			want: []string{`"verified_by":""`, `"verified_at":""`, `"status_verifikasi":"Pending"`}},
		{name: "create: Pusat refused", method: http.MethodPost, url: records(lab), as: "P", body: sheet, status: 400},
		{name: "create: in another officer's name refused", method: http.MethodPost, url: records(lab), as: "A", body: form, status: 400},
		{name: "create: already verified refused", method: http.MethodPost, url: records(lab), as: "B",
			body: withChanges(form, map[string]any{"status_verifikasi": "Verified"}), status: 400},
		{name: "create: signed out refused", method: http.MethodPost, url: records(lab), body: sheet, status: 400},
		{name: "create: unknown regulatory status refused", method: http.MethodPost, url: records(lab), as: "B",
			body: withChanges(form, map[string]any{"golongan_optk": "A3"}), status: 400, want: []string{`"golongan_optk"`}},

		// corrections by the officer
		{name: "update: the officer corrects an open result", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			body: map[string]any{"kode_lab": "LAB-LA1-REV"}, status: 200, want: []string{`"kode_lab":"LAB-LA1-REV"`}},
		{name: "update: another officer refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "A",
			body: map[string]any{"kode_lab": "X"}, status: 404},
		{name: "update: the officer cannot verify own result", method: http.MethodPatch, url: record(lab, "LOPT"), as: "B",
			body: verify("Verified", "B"), status: 404, check: wantStatus("LOPT", "Pending")},
		{name: "update: the officer names a verifier of its own result refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			body: map[string]any{"verified_by": id("P")}, status: 404, check: wantVerification("LA1", "", "")},
		{name: "update: the officer names a verifier while correcting refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			body: map[string]any{"kode_lab": "LAB-LA1-REV", "verified_by": "Dr. Sari", "status_verifikasi": "Pending"}, status: 404,
			check: wantVerification("LA1", "", "")},
		{name: "update: the officer sets a time of verification refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			body: map[string]any{"verified_at": "2026-06-21T10:00:00.000"}, status: 404, check: wantVerification("LA1", "", "")},
		{name: "update: the officer resends the empty verification fields", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			body: map[string]any{"kode_lab": "LAB-LA1-REV", "verified_by": "", "verified_at": ""}, status: 200,
			want: []string{`"kode_lab":"LAB-LA1-REV"`, `"verified_by":""`}},
		{name: "update: the officer resends a returned result's verifier unchanged", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			before: sentBack("LA1", "P"), body: map[string]any{"kode_lab": "LAB-LA1-REV", "verified_by": id("P"), "status_verifikasi": "Pending"},
			status: 200, want: []string{`"status_verifikasi":"Pending"`, `"verified_by":"` + id("P") + `"`}},
		{name: "update: the officer replaces a returned result's verifier refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			before: sentBack("LA1", "P"), body: map[string]any{"verified_by": id("S")}, status: 404,
			check: wantVerification("LA1", id("P"), "2026-06-21 10:00:00.000Z")},
		{name: "update: a verified result is final for its officer", method: http.MethodPatch, url: record(lab, "LV"), as: "C",
			body: map[string]any{"kode_lab": "X"}, status: 404},

		// verification of A1 / A2 outside the spread area
		{name: "verify A1: Pusat", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			body: verify("Verified", "P"), status: 200, check: wantStatus("LA1", "Verified"),
			want: []string{`"status_verifikasi":"Verified"`, `"verified_by":"` + id("P") + `"`, `"verified_at":"2026-06-21 10:00:00.000Z"`}},
		{name: "send back A1: Superuser", method: http.MethodPatch, url: record(lab, "LA1"), as: "S",
			body: verify("Need Revised", "S"), status: 200, want: []string{`"status_verifikasi":"Need Revised"`}},
		{name: "verify A1: head of the sample's unit refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "H1",
			body: verify("Verified", "H1"), status: 404, check: wantStatus("LA1", "Pending")},
		{name: "verify A1: Regional refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "G",
			body: verify("Verified", "G"), status: 404},
		{name: "verify A1: in another verifier's name refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			body: verify("Verified", "S"), status: 404},
		{name: "verify A1: changing the finding while verifying refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			body: withChanges(verify("Verified", "P"), map[string]any{"golongan_optk": "OPT"}), status: 404},
		{name: "verify A1: a note changed while verifying refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			body: withChanges(verify("Verified", "P"), map[string]any{"keterangan": "diubah"}), status: 404, check: wantStatus("LA1", "Pending")},
		{name: "verify A1: the report file stays", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			before: withReportFile, body: verify("Verified", "P"), status: 200,
			want: []string{`"status_verifikasi":"Verified"`, `"lhu_mandiri_rujukan":"lhu_`}, check: wantReportFile(true)},
		{name: "verify A1: removing the report file refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			before: withReportFile, body: withChanges(verify("Verified", "P"), map[string]any{"lhu_mandiri_rujukan": ""}),
			status: 404, check: wantReportFile(true)},
		{name: "verify A1: replacing the report file refused", method: http.MethodPatch, url: record(lab, "LA1"), as: "P",
			before: withReportFile, body: multipartBody{
				fields: map[string]string{"status_verifikasi": "Verified", "verified_by": id("P")},
				files:  map[string][]byte{"lhu_mandiri_rujukan": tinyJPEG()},
			}, status: 404, check: wantReportFile(true)},
		{name: "verify OPT: adding a confirmation report refused", method: http.MethodPatch, url: record(lab, "LOPT"), as: "H1",
			body: multipartBody{
				fields: map[string]string{"status_verifikasi": "Verified", "verified_by": id("H1")},
				files:  map[string][]byte{"lhu_konfirmasi": tinyJPEG()},
			}, status: 404, check: wantStatus("LOPT", "Pending")},
		{name: "update: the officer still replaces the report file", method: http.MethodPatch, url: record(lab, "LA1"), as: "B",
			before: withReportFile, body: multipartBody{files: map[string][]byte{"lhu_mandiri_rujukan": tinyJPEG()}},
			status: 200, want: []string{`"lhu_mandiri_rujukan":"lhu_mandiri_rujukan_`}, check: wantReportFile(false)},
		{name: "verify: a verified result cannot be sent back", method: http.MethodPatch, url: record(lab, "LV"), as: "P",
			body: verify("Need Revised", "P"), status: 404, check: wantStatus("LV", "Verified")},

		// verification of OPT / A2 inside the spread area
		{name: "verify OPT: head of the sample's unit", method: http.MethodPatch, url: record(lab, "LOPT"), as: "H1",
			body: verify("Verified", "H1"), status: 200, want: []string{`"status_verifikasi":"Verified"`}},
		{name: "verify OPT: head of another unit refused", method: http.MethodPatch, url: record(lab, "LOPT"), as: "H2",
			body: verify("Verified", "H2"), status: 404},
		{name: "verify OPT: the head cannot send back", method: http.MethodPatch, url: record(lab, "LOPT"), as: "H1",
			body: verify("Need Revised", "H1"), status: 404},
		{name: "verify OPT: Pusat refused", method: http.MethodPatch, url: record(lab, "LOPT"), as: "P",
			body: verify("Verified", "P"), status: 404, check: wantStatus("LOPT", "Pending")},

		{name: "delete: the officer removes an open result", method: http.MethodDelete, url: record(lab, "LOPT"), as: "B", status: 204},
		{name: "delete: the head of the unit refused", method: http.MethodDelete, url: record(lab, "LOPT"), as: "H1", status: 404},
		{name: "delete: a verified result is kept", method: http.MethodDelete, url: record(lab, "LV"), as: "C", status: 404},
	})
}

// withReportFile gives LA1 a report file "lhu_….jpg" before the request.
func withReportFile(t testing.TB, app *tests.TestApp) {
	r, err := app.FindRecordById("fit_data_laboratorium", id("LA1"))
	if err != nil {
		t.Fatal(err)
	}
	file, err := filesystem.NewFileFromBytes(tinyJPEG(), "lhu.jpg")
	if err != nil {
		t.Fatal(err)
	}
	r.Set("lhu_mandiri_rujukan", file)
	if err := app.Save(r); err != nil {
		t.Fatal(err)
	}
}

// wantReportFile checks whether LA1 still has the report file of
// withReportFile.
func wantReportFile(same bool) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		name, _ := field(t, app, "fit_data_laboratorium", id("LA1"), "lhu_mandiri_rujukan").(string)
		if got := strings.HasPrefix(name, "lhu_") && !strings.HasPrefix(name, "lhu_mandiri_rujukan_"); got != same {
			t.Errorf("report file of LA1 is %q; the original kept: %v, want %v", name, got, same)
		}
	}
}

// wantVerification checks the verifier and the time of verification of a
// result.
func wantVerification(key, by, at string) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		r, err := app.FindRecordById("fit_data_laboratorium", id(key))
		if err != nil {
			t.Fatal(err)
		}
		if got := r.GetString("verified_by"); got != by {
			t.Errorf("verified_by of %s = %q, want %q", key, got, by)
		}
		if got := r.GetDateTime("verified_at").String(); got != at {
			t.Errorf("verified_at of %s = %q, want %q", key, got, at)
		}
	}
}

// sentBack makes a result "Need Revised" by verifier before the request.
func sentBack(key, verifier string) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		r, err := app.FindRecordById("fit_data_laboratorium", id(key))
		if err != nil {
			t.Fatal(err)
		}
		r.Set("status_verifikasi", "Need Revised")
		r.Set("verified_by", id(verifier))
		r.Set("verified_at", "2026-06-21 10:00:00.000Z")
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
	}
}
