package tests

import (
	"fmt"
	"net/http"
	"slices"
	"strings"
	"testing"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"

	"torvela/server/views"
)

// reportKeys are the keys a report row must carry: every key the client's
// report record reads, and id_lapangan for filtering.
var reportKeys = []string{
	"collectionId", "collectionName", "id", "id_user", "nama_user", "id_upt", "nama_upt", "id_regional",
	"nama_regional", "kode_sampel_lapangan", "latitude", "longitude", "id_provinsi", "nama_provinsi",
	"id_kabupaten", "nama_kabupaten", "id_kecamatan", "nama_kecamatan", "id_kelurahan", "nama_kelurahan",
	"id_ekosistem", "id_tanaman", "id_bagian_sampel", "suhu", "kelembaban", "lapangan_created",
	"lapangan_updated", "nama_ekosistem", "nama_tanaman", "nama_bagian_sampel", "id_lab", "idLaboratorium",
	"tgl_periksa", "kode_lab", "hasil_cek", "status_verifikasi", "verified_by", "verified_by_name",
	"verified_at", "metode_uji", "optk", "golongan_optk", "id_opt_target", "nama_opt_target", "nama_optk",
	"tipe_pengujian", "id_lab_uji", "id_lab_mandiri_rujukan", "lab_pengujian", "id_lab_konfirmasi",
	"lab_konfirmasi", "lhu_mandiri_rujukan", "is_konfirmasi", "alasan", "lhu_konfirmasi", "lab_created",
	"lab_updated", "id_lapangan",
}

func items(t testing.TB, answer map[string]any) []map[string]any {
	t.Helper()
	raw, ok := answer["items"].([]any)
	if !ok {
		t.Fatalf("answer without items: %v", answer)
	}
	out := make([]map[string]any, len(raw))
	for i, r := range raw {
		out[i] = r.(map[string]any)
	}
	return out
}

func rowById(t testing.TB, rows []map[string]any, recordId string) map[string]any {
	t.Helper()
	for _, r := range rows {
		if r["id"] == recordId {
			return r
		}
	}
	t.Fatalf("no row %s among %d rows", recordId, len(rows))
	return nil
}

// wantFields compares the named members of row with want.
func wantFields(t testing.TB, what string, row map[string]any, want map[string]any) {
	t.Helper()
	for k, v := range want {
		if fmt.Sprint(row[k]) != fmt.Sprint(v) {
			t.Errorf("%s: %s = %#v, want %#v", what, k, row[k], v)
		}
	}
}

// Every view is readable by any signed-in account and by nobody else.
func TestViewRules(t *testing.T) {
	var cases []apiCase
	for _, v := range []string{"fit_dashboard_view", "fit_opt_distribution_view", "view_lab_list", "view_map", "view_report", views.YearlyName(fx.year)} {
		cases = append(cases,
			apiCase{name: v + ": signed in", method: http.MethodGet, url: records(v), as: "C", status: 200,
				want: []string{`"totalItems":`}, notWant: []string{`"totalItems":0`}},
			apiCase{name: v + ": signed out", method: http.MethodGet, url: records(v), status: 200, want: []string{`"totalItems":0`}},
		)
	}
	run(t, cases)
}

func TestReportView(t *testing.T) {
	year := views.YearlyName(fx.year)
	checkRows := func(t testing.TB, answer map[string]any) {
		rows := items(t, answer)
		if len(rows) != 3 {
			t.Fatalf("%d rows, want one per target-pest link (3)", len(rows))
		}
		for _, row := range rows {
			for _, k := range reportKeys {
				if _, ok := row[k]; !ok {
					t.Errorf("row %v lacks %q", row["id"], k)
				}
			}
		}
		wantFields(t, "verified row", rowById(t, rows, id("T3")), map[string]any{
			"id_lapangan": id("F2"), "id_lab": id("LV"), "idLaboratorium": id("LV"),
			"nama_user": "Name C", "nama_upt": "UPT Dua", "nama_regional": "Regional Dua",
			"nama_opt_target": "Xanthomonas oryzae", "lab_pengujian": "Lab Uji Satu",
			"verified_by": id("P"), "verified_by_name": "Name P", "status_verifikasi": "Verified",
			"hasil_cek": true, "latitude": -6.2, "suhu": 28.5, "kode_lab": "LAB-LV",
			"lapangan_created": "2026-06-16 08:00:00.000Z",
		})
		// a link without a result still has its row, with empty result columns
		wantFields(t, "row of T2", rowById(t, rows, id("T2")), map[string]any{"id_lab": id("LOPT"), "golongan_optk": "OPT"})
	}
	run(t, []apiCase{
		{name: year + " for Pusat", method: http.MethodGet, url: records(year) + "?perPage=1000&skipTotal=1", as: "P",
			status: 200, want: []string{`"items":[`}, checkJSON: checkRows},
		{name: "view_report by field record", method: http.MethodGet,
			url: records("view_report") + "?filter=" + urlFilter(`id_lapangan = '`+id("F1")+`'`), as: "A",
			status: 200, want: []string{`"totalItems":2`, quoted("T1"), quoted("T2")}},
		{name: "view_report by year, newest first", method: http.MethodGet,
			url: records("view_report") + "?sort=-lapangan_created&filter=" +
				urlFilter(`lapangan_created >= "2026-01-01 00:00:00" && lapangan_created <= "2026-12-31 23:59:59"`),
			as: "P", status: 200, want: []string{`"totalItems":3`},
			checkJSON: func(t testing.TB, answer map[string]any) {
				if first := items(t, answer)[0]["id"]; first != id("T3") {
					t.Errorf("first row %v, want the link of the newest record", first)
				}
			}},
		{name: "a year without records is empty", method: http.MethodGet, url: records(views.YearlyName(fx.year - 1)), as: "P",
			status: 200, want: []string{`"totalItems":0`}},
		{name: "a link without a result has empty result columns", method: http.MethodGet,
			url: records("view_report") + "?filter=" + urlFilter(`id = "`+id("T1")+`"`), as: "P",
			before: func(t testing.TB, app *tests.TestApp) {
				r, err := app.FindRecordById("fit_data_laboratorium", id("LA1"))
				if err != nil {
					t.Fatal(err)
				}
				if err := app.Delete(r); err != nil {
					t.Fatal(err)
				}
			},
			status: 200, want: []string{`"id_lab":""`, `"kode_lab":""`, `"hasil_cek":false`, `"nama_opt_target":"Xanthomonas oryzae"`}},
	})
}

func TestLabListAndMapViews(t *testing.T) {
	run(t, []apiCase{
		{name: "lab list: one row per link, newest sampling first", method: http.MethodGet,
			url: records("view_lab_list") + "?page=1&perPage=20&sort=-tanggal_sampling", as: "B", status: 200,
			want: []string{`"totalItems":3`},
			checkJSON: func(t testing.TB, answer map[string]any) {
				rows := items(t, answer)
				if rows[0]["id"] != id("T3") {
					t.Errorf("first row %v, want T3", rows[0]["id"])
				}
				wantFields(t, "T1", rowById(t, rows, id("T1")), map[string]any{
					"id_lapangan": id("F1"), "kode_sampel_lapangan": "15062026-SIM-PAD-001", "nama_kabupaten": "Simeulue",
					"tanggal_sampling": "2026-06-15 08:00:00.000Z", "id_opt_target": id("O1"), "nama_opt_target": "Xanthomonas oryzae",
					"id_lab": id("LA1"), "kode_lab": "LAB-LA1", "golongan_optk": "A1", "status_verifikasi": "Pending",
					"tgl_periksa": "2026-06-20 09:00:00.000Z",
				})
			}},
		{name: "lab list: a second result for the same link adds no row", method: http.MethodGet,
			url: records("view_lab_list"), as: "B",
			before: func(t testing.TB, app *tests.TestApp) {
				addResult(t, app, "B", "F1", "O1", "A1", "Pending", "Other")
			},
			status: 200, want: []string{`"totalItems":3`, `"id_lab":"` + id("LA1") + `"`}},
		{name: "map: links and records without links", method: http.MethodGet,
			url: records("view_map") + "?perPage=1000&skipTotal=1&sort=-kode_sampel_lapangan", as: "C", status: 200,
			want: []string{`"items":[`},
			checkJSON: func(t testing.TB, answer map[string]any) {
				rows := items(t, answer)
				if len(rows) != 4 {
					t.Fatalf("%d rows, want 3 links and 1 record without links", len(rows))
				}
				wantFields(t, "record without links", rowById(t, rows, id("F3")), map[string]any{
					"id_data_lapangan": id("F3"), "target_link_id": "", "id_opt_target": "", "id_hasil_lab": "",
					"latitude": -6.2, "longitude": 106.8,
				})
				wantFields(t, "T3", rowById(t, rows, id("T3")), map[string]any{
					"id_data_lapangan": id("F2"), "target_link_id": id("T3"), "id_opt_target": id("O1"),
					"nama_opt_target": "Xanthomonas oryzae", "id_hasil_lab": id("LV"), "nama_optk": "Xanthomonas oryzae",
					"golongan_optk": "A1", "status_verifikasi": "Verified", "tgl_periksa": "2026-06-20 09:00:00.000Z",
				})
			}},
	})
}

// addResult stores a lab result straight into app.
func addResult(t testing.TB, app core.App, user, fieldRecord, target, golongan, status, pest string) {
	t.Helper()
	col, err := app.FindCollectionByNameOrId("fit_data_laboratorium")
	if err != nil {
		t.Fatal(err)
	}
	r := core.NewRecord(col)
	r.Set("id_user", id(user))
	r.Set("id_data_lapangan", id(fieldRecord))
	r.Set("id_opt_target", id(target))
	r.Set("golongan_optk", golongan)
	r.Set("status_verifikasi", status)
	r.Set("nama_optk", pest)
	r.Set("hasil_cek", true)
	if err := app.Save(r); err != nil {
		t.Fatal(err)
	}
}

func TestDashboardViews(t *testing.T) {
	// more verified findings: 4x Alpha (A1), 3x Beta (A2 inside), 2x Gamma
	// (A2 outside), 1x Delta, Epsilon, Zeta (OPT); and ones that must not
	// count: a pending A1, a verified negative A1
	moreFindings := func(t testing.TB, app *tests.TestApp) {
		for pest, n := range map[string]int{"Alpha": 4, "Beta": 3, "Gamma": 2, "Delta": 1, "Epsilon": 1, "Zeta": 1} {
			golongan := map[string]string{"Alpha": "A1", "Beta": "A2 dalam daerah sebar", "Gamma": "A2 luar daerah sebar"}[pest]
			if golongan == "" {
				golongan = "OPT"
			}
			for i := 0; i < n; i++ {
				addResult(t, app, "B", "F1", "O1", golongan, "Verified", pest)
			}
		}
		addResult(t, app, "B", "F1", "O1", "A1", "Pending", "Alpha")
		col, _ := app.FindCollectionByNameOrId("fit_data_laboratorium")
		neg := core.NewRecord(col)
		neg.Load(map[string]any{"id_user": id("B"), "id_data_lapangan": id("F1"), "id_opt_target": id("O1"),
			"golongan_optk": "A1", "status_verifikasi": "Verified", "nama_optk": "Alpha", "hasil_cek": false, "optk": false})
		if err := app.Save(neg); err != nil {
			t.Fatal(err)
		}
	}
	run(t, []apiCase{
		{name: "dashboard totals of the fixture", method: http.MethodGet, url: records("fit_dashboard_view") + "?page=1&perPage=1", as: "A",
			status: 200, want: []string{`"total_users":11`, `"total_a1":1`, `"total_a2_internal":0`, `"total_a2_external":0`}},
		{name: "dashboard totals count verified positive findings", method: http.MethodGet, url: records("fit_dashboard_view"), as: "A",
			before: moreFindings, status: 200,
			want: []string{`"totalItems":1`, `"total_a1":5`, `"total_a2_internal":3`, `"total_a2_external":2`}},
		{name: "distribution: the five largest, largest first", method: http.MethodGet,
			url: records("fit_opt_distribution_view") + "?perPage=1000&skipTotal=1", as: "A", before: moreFindings, status: 200,
			want: []string{`"items":[`},
			checkJSON: func(t testing.TB, answer map[string]any) {
				var got []string
				for _, r := range items(t, answer) {
					got = append(got, fmt.Sprintf("%v=%v", r["nama_optk"], r["total"]))
				}
				// ties go by name
				want := []string{"Alpha=4", "Beta=3", "Gamma=2", "Delta=1", "Epsilon=1"}
				if !slices.Equal(got, want) {
					t.Errorf("distribution %v, want %v", got, want)
				}
			}},
	})
}

// The yearly report views exist from the first year up to two years ahead,
// and a start of the server creates the ones that are missing.
func TestYearlyReportViews(t *testing.T) {
	last := views.LastReportYear(time.Now().Year())
	withoutLastYear := func(t testing.TB) *tests.TestApp {
		app, err := tests.NewTestApp(fx.dir)
		if err != nil {
			t.Fatal(err)
		}
		col, err := app.FindCollectionByNameOrId(views.YearlyName(last))
		if err != nil {
			t.Fatalf("view of %d missing after migration: %v", last, err)
		}
		if err := app.Delete(col); err != nil {
			t.Fatal(err)
		}
		registerHooks(app)
		return app
	}
	run(t, []apiCase{
		{name: "first year", method: http.MethodGet, url: records(views.YearlyName(views.FirstReportYear)), as: "A",
			status: 200, want: []string{`"totalItems":0`}},
		{name: "a start recreates a missing year", method: http.MethodGet, url: records(views.YearlyName(last)), as: "A",
			factory: withoutLastYear, status: 200, want: []string{`"totalItems":0`}},
		{name: "no view beyond two years ahead", method: http.MethodGet, url: records(views.YearlyName(last + 1)), as: "A",
			status: 404},
	})

	t.Run("ensure adds years, repairs queries and keeps rules", func(t *testing.T) {
		app := newApp(t)
		defer app.Cleanup()

		col, err := app.FindCollectionByNameOrId(views.YearlyName(2025))
		if err != nil {
			t.Fatal(err)
		}
		custom := `@request.auth.role = "Pusat"`
		col.ViewQuery = strings.Replace(col.ViewQuery, "2025-01-01", "2025-06-01", 1)
		col.ListRule = &custom
		if err := app.Save(col); err != nil {
			t.Fatal(err)
		}

		if err := views.EnsureYearly(app, last+3); err != nil {
			t.Fatal(err)
		}
		for year := views.FirstReportYear; year <= last+3; year++ {
			c, err := app.FindCollectionByNameOrId(views.YearlyName(year))
			if err != nil {
				t.Fatalf("year %d: %v", year, err)
			}
			if c.ViewQuery != views.YearlyQuery(year) {
				t.Errorf("year %d: query not up to date", year)
			}
			if c.ListRule == nil {
				t.Errorf("year %d: no list rule", year)
			}
		}
		repaired, _ := app.FindCollectionByNameOrId(views.YearlyName(2025))
		if repaired.ListRule == nil || *repaired.ListRule != custom {
			t.Errorf("rule of 2025 changed to %v", repaired.ListRule)
		}
	})
}
