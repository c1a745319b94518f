package tests

import (
	"encoding/json"
	"fmt"
	"net/http"
	"strings"
	"testing"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"

	"torvela/server/hooks"
	"torvela/server/views"
)

// queryPlan gives the EXPLAIN QUERY PLAN lines of query.
func queryPlan(t testing.TB, app core.App, query string) []string {
	t.Helper()
	rows, err := app.DB().NewQuery("EXPLAIN QUERY PLAN " + query).Rows()
	if err != nil {
		t.Fatalf("%v\n%s", err, query)
	}
	defer rows.Close()
	var plan []string
	for rows.Next() {
		var id, parent, notUsed int
		var detail string
		if err := rows.Scan(&id, &parent, &notUsed, &detail); err != nil {
			t.Fatal(err)
		}
		plan = append(plan, detail)
	}
	return plan
}

// The pages the clients ask for walk indexes: a page sorted by the field
// record's time starts from the records' `created` index and stops after
// the page (no full scan, no sort of all rows), each record's links and
// first result are index look-ups. The queries are the ones PocketBase
// sends for a list request by a signed-in account.
func TestViewPlans(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()

	page := func(view, where, order, limit string) string {
		q := fmt.Sprintf("SELECT `%[1]s`.* FROM `%[1]s` WHERE 'someone' IS NOT ''", view)
		if where != "" {
			q += fmt.Sprintf(" AND `%s`.%s", view, where)
		}
		if order != "" {
			q += fmt.Sprintf(" ORDER BY `%s`.`%s` DESC", view, order)
		}
		return q + " " + limit
	}
	year := views.YearlyName(fx.year)
	const (
		recordsByTime = "SCAN l USING INDEX idx_fit_data_lapangan_created"
		recordsOfYear = "SEARCH l USING INDEX idx_fit_data_lapangan_created (created>? AND created<?)"
		recordById    = "SEARCH l USING INDEX sqlite_autoindex_fit_data_lapangan_1 (id=?)"
		linksOfRecord = "SEARCH t USING COVERING INDEX idx_fit_data_opt_target_record_order (id_data_lapangan=?)"
		firstResult   = "SEARCH x USING COVERING INDEX idx_fit_data_laboratorium_pair (id_data_lapangan=? AND id_opt_target=?)"
		resultByRowid = "SEARCH lab USING INTEGER PRIMARY KEY (rowid=?) LEFT-JOIN"
	)
	cases := []struct {
		name, query string
		first       string // the outer loop
	}{
		{"monitoring page, newest first", page("view_report", "", "lapangan_created", "LIMIT 50"), recordsByTime},
		{"lab list page, newest sampling first", page("view_lab_list", "", "tanggal_sampling", "LIMIT 20"), recordsByTime},
		{"report rows of one field record", page("view_report", "`id_lapangan` = 'abc'", "", "LIMIT 50"), recordById},
		{"yearly export, a page far in", page(year, "", "", "LIMIT 1000 OFFSET 29000"), recordsOfYear},
		{"yearly export, the page after a record", page(year, "`lapangan_created` >= '2026-06-16 08:00:00.000Z'", "", "LIMIT 1000"), recordsOfYear},
	}
	for _, c := range cases {
		plan := queryPlan(t, app, c.query)
		text := strings.Join(plan, "\n")
		var loops []string
		for _, line := range plan {
			if strings.HasPrefix(line, "SCAN ") || strings.HasPrefix(line, "SEARCH ") {
				loops = append(loops, line)
			}
		}
		switch {
		case len(loops) < 4 || loops[0] != c.first:
			t.Errorf("%s: outer loop is not %q:\n%s", c.name, c.first, text)
		case loops[1] != linksOfRecord || loops[2] != resultByRowid || loops[3] != firstResult:
			t.Errorf("%s: links and first result are not index look-ups:\n%s", c.name, text)
		case strings.Contains(text, "TEMP B-TREE"):
			t.Errorf("%s: sorts its rows:\n%s", c.name, text)
		}
		for _, line := range loops[1:] {
			if strings.HasPrefix(line, "SCAN ") {
				t.Errorf("%s: scans a table in an inner loop: %s", c.name, line)
			}
		}
	}
}

// A freshly migrated database carries the view SQL of package views, which
// the server's start keeps the yearly views at: the last view migration and
// the package say the same.
func TestViewQueriesMatchMigrations(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()

	want := map[string]string{
		"fit_dashboard_view":        views.DashboardQuery(),
		"fit_opt_distribution_view": views.DistributionQuery(),
		"view_lab_list":             views.LabListQuery(),
		"view_map":                  views.MapQuery(),
		"view_report":               views.ReportQuery("", ""),
	}
	for year := views.FirstReportYear; year <= views.LastReportYear(time.Now().Year()); year++ {
		want[views.YearlyName(year)] = views.YearlyQuery(year)
	}
	for name, query := range want {
		c, err := app.FindCollectionByNameOrId(name)
		if err != nil {
			t.Errorf("%s: %v", name, err)
			continue
		}
		if c.ViewQuery != query {
			t.Errorf("%s: the migrated query differs from package views", name)
		}
	}
}

// Totals of whole pages come from the links; filtered, signed-out and
// total-less requests are answered as before.
func TestViewTotals(t *testing.T) {
	addLink := func(t testing.TB, app *tests.TestApp) {
		col, err := app.FindCollectionByNameOrId("fit_data_opt_target")
		if err != nil {
			t.Fatal(err)
		}
		r := core.NewRecord(col)
		r.Set("id_data_lapangan", id("F3"))
		r.Set("id_opt_target", id("O2"))
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
	}
	run(t, []apiCase{
		{name: "report: total of the whole view", method: http.MethodGet, url: records("view_report") + "?page=1&perPage=2&sort=-lapangan_created",
			as: "P", status: 200, want: []string{`"totalItems":3`, `"totalPages":2`, `"perPage":2`}},
		{name: "report: a new link counts", method: http.MethodGet, url: records("view_report") + "?perPage=50", as: "A", before: addLink,
			status: 200, want: []string{`"totalItems":4`, `"totalPages":1`}},
		{name: "lab list: total of the whole view", method: http.MethodGet, url: records("view_lab_list") + "?page=2&perPage=1&sort=-tanggal_sampling",
			as: "B", status: 200, want: []string{`"totalItems":3`, `"totalPages":3`, `"id_lapangan":"` + id("F1") + `"`}},
		{name: "report: a filtered total", method: http.MethodGet,
			url: records("view_report") + "?filter=" + urlFilter(`status_verifikasi = "Verified"`), as: "P",
			status: 200, want: []string{`"totalItems":1`, quoted("T3")}},
		{name: "report: without total when asked", method: http.MethodGet, url: records("view_report") + "?skipTotal=true", as: "P",
			status: 200, want: []string{`"totalItems":-1`}},
		{name: "report: signed out, nothing", method: http.MethodGet, url: records("view_report"),
			status: 200, want: []string{`"totalItems":0`, `"items":[]`}},
	})
}

// The sync index of a mirrored collection reads one covering index in id
// order: no table row per record and no sort (the query is the one the
// endpoint sends for a signed-in account).
func TestSyncIndexPlans(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	for _, c := range []string{"fit_data_lapangan", "fit_data_opt_target", "fit_foto"} {
		columns := hooks.SyncIndexColumns(c)
		for i, col := range columns {
			columns[i] = fmt.Sprintf("`%s`.`%s`", c, col)
		}
		q := fmt.Sprintf("SELECT %s FROM `%s` WHERE 'someone' IS NOT '' ORDER BY `%s`.`id`", strings.Join(columns, ", "), c, c)
		plan := strings.Join(queryPlan(t, app, q), "\n")
		if want := "SCAN " + c + " USING COVERING INDEX idx_" + c + "_sync"; plan != want {
			t.Errorf("%s: plan\n%s\nwant\n%s", c, plan, want)
		}
	}
}

// A page filtered to a time range only (the monitoring table's year) gets
// its total from the base tables: the same total, and the same rows, as
// PocketBase's count through the view gives for the same range written so
// that it is not recognised (one more term that every row passes).
func TestViewRangeTotals(t *testing.T) {
	type answer struct {
		total float64
		items string
	}
	seen := map[string]answer{}
	read := func(a map[string]any) answer {
		items, _ := json.Marshal(a["items"])
		total, _ := a["totalItems"].(float64)
		return answer{total, string(items)}
	}
	var cases []apiCase
	for _, r := range []struct {
		view, column, from, to string
		quote                  string
		want                   float64 // -1: not known, compared only
	}{
		{"view_report", "lapangan_created", "2026-01-01 00:00:00.000Z", "2027-01-01 00:00:00.000Z", `"`, 3},
		{"view_report", "lapangan_created", "2026-01-01 00:00:00.000Z", "2027-01-01 00:00:00.000Z", `'`, 3},
		{"view_report", "lapangan_created", "2026-06-16 00:00:00.000Z", "2026-06-17 00:00:00.000Z", `"`, -1},
		{"view_report", "lapangan_created", "2025-01-01 00:00:00.000Z", "2026-01-01 00:00:00.000Z", `"`, 0},
		{"view_lab_list", "tanggal_sampling", "2026-06-15 08:00:00.000Z", "2026-06-17 08:00:00.000Z", `"`, -1},
	} {
		r := r
		key := r.view + r.from + r.to + r.quote
		filter := fmt.Sprintf("%s >= %s%s%s && %s < %s%s%s", r.column, r.quote, r.from, r.quote, r.column, r.quote, r.to, r.quote)
		url := func(f string) string {
			return records(r.view) + "?page=1&perPage=2&sort=-" + r.column + "&filter=" + urlFilter(f)
		}
		cases = append(cases,
			apiCase{name: key + " counted through the view", method: http.MethodGet, url: url(filter + ` && id != ""`),
				as: "P", status: 200, want: []string{`"totalItems":`},
				checkJSON: func(t testing.TB, a map[string]any) { seen[key] = read(a) }},
			apiCase{name: key + " counted from the base tables", method: http.MethodGet, url: url(filter),
				as: "P", status: 200, want: []string{`"totalItems":`},
				checkJSON: func(t testing.TB, a map[string]any) {
					got, through := read(a), seen[key]
					if got != through {
						t.Fatalf("base tables %+v, through the view %+v", got, through)
					}
					if r.want >= 0 && got.total != r.want {
						t.Fatalf("total %v, want %v", got.total, r.want)
					}
				}},
		)
	}
	run(t, cases)
}
