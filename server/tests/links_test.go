package tests

import (
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/tests"
)

// Links are web addresses: every writer, the PocketBase superuser too, is
// refused any other scheme with a message on the field, on create and on
// update; http and https still go through.
func TestLinksAreWebAddresses(t *testing.T) {
	type target struct {
		collection, key, field, writer string
		create                         map[string]any // a valid new record without the link
	}
	doc := func(extra map[string]any) map[string]any {
		out := map[string]any{"tahun": "2026"}
		for k, v := range extra {
			out[k] = v
		}
		return out
	}
	targets := []target{
		{"fit_data_laboratorium", "LA1", "link_lhu", "B", map[string]any{"id_data_lapangan": id("F1"), "id_opt_target": id("O2"),
			"golongan_optk": "OPT", "hasil_cek": false}},
		{"fit_arahan", "fit_arahan", "link", "P", doc(nil)},
		{"fit_rumusan", "fit_rumusan", "link", "P", doc(nil)},
		{"fit_metoda", "fit_metoda", "link", "P", doc(map[string]any{"kategori": "manual"})},
		{"fit_laporan_pemantauan", "fit_laporan_pemantauan", "link", "P", doc(map[string]any{"upt": id("U1")})},
	}
	// addresses PocketBase's own URL check lets through
	refused := []string{
		"file://x@localhost/etc/passwd",
		"javascript://x@localhost/%0aalert(document.cookie)",
		"smb://x@localhost/share",
		"ftp://files.torvela.test/lhu.pdf",
	}
	allowed := []string{"https://drive.torvela.test/lhu.pdf", "http://intranet.torvela.test/dok", "https://Drive.Torvela.Test/X?a=1"}

	with := func(base map[string]any, field, link string) map[string]any {
		out := map[string]any{field: link}
		for k, v := range base {
			out[k] = v
		}
		return out
	}
	linkIs := func(collection, key, name, want string) func(t testing.TB, app *tests.TestApp) {
		return func(t testing.TB, app *tests.TestApp) {
			if got := field(t, app, collection, id(key), name); got != want {
				t.Errorf("%s of %s = %v, want %q", name, key, got, want)
			}
		}
	}

	var cases []apiCase
	for _, tg := range targets {
		stored := "https://docs.torvela.test/" + tg.collection
		if tg.field == "link_lhu" {
			stored = ""
		}
		for _, link := range refused {
			message := []string{`"` + tg.field + `":{"code":"validation_not_web_link"`, `"message":"Only web addresses`}
			cases = append(cases,
				apiCase{name: tg.collection + ": create refused " + link, method: http.MethodPost, url: records(tg.collection),
					as: tg.writer, body: with(tg.create, tg.field, link), status: 400, want: message},
				apiCase{name: tg.collection + ": update refused " + link, method: http.MethodPatch, url: record(tg.collection, tg.key),
					as: tg.writer, body: map[string]any{tg.field: link}, status: 400, want: message,
					check: linkIs(tg.collection, tg.key, tg.field, stored)},
				apiCase{name: tg.collection + ": superuser refused " + link, method: http.MethodPatch, url: record(tg.collection, tg.key),
					as: "SU", body: map[string]any{tg.field: link}, status: 400, want: message,
					check: linkIs(tg.collection, tg.key, tg.field, stored)},
			)
		}
		for _, link := range allowed {
			cases = append(cases,
				apiCase{name: tg.collection + ": create " + link, method: http.MethodPost, url: records(tg.collection),
					as: tg.writer, body: with(tg.create, tg.field, link), status: 200, want: []string{`"` + tg.field + `":"` + link + `"`}},
				apiCase{name: tg.collection + ": update " + link, method: http.MethodPatch, url: record(tg.collection, tg.key),
					as: tg.writer, body: map[string]any{tg.field: link}, status: 200, want: []string{`"` + tg.field + `":"` + link + `"`}},
			)
		}
		// A record stored before the check stays editable as long as its
		// link is left alone.
		collection, key, fieldName := tg.collection, tg.key, tg.field
		cases = append(cases, apiCase{name: tg.collection + ": an old link left alone", method: http.MethodPatch,
			url: record(tg.collection, tg.key), as: tg.writer, body: map[string]any{"tahun": "2025", "kode_lab": "LAB-X"},
			before: func(t testing.TB, app *tests.TestApp) {
				if _, err := app.DB().NewQuery("UPDATE " + collection + " SET " + fieldName + " = 'smb://x@localhost/old' WHERE id = {:id}").
					Bind(map[string]any{"id": id(key)}).Execute(); err != nil {
					t.Fatal(err)
				}
			},
			status: 200, want: []string{`"` + fieldName + `":"smb://x@localhost/old"`}})
	}
	run(t, cases)
}
