package tests

import (
	"testing"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"

	"torvela/server/hooks"
	"torvela/server/views"
)

// The total of a time range (the monitoring table's year) taken from the
// links per day equals the count of the records' links in that range after
// every kind of write: links added, moved and deleted, records added,
// re-dated and deleted, through the app (cascades) and by raw SQL, in
// either order. The links per day themselves match the join day by day.
func TestRangeTotals(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()

	exec := func(sql string, params dbx.Params) {
		t.Helper()
		if _, err := app.DB().NewQuery(sql).Bind(params).Execute(); err != nil {
			t.Fatalf("%s: %v", sql, err)
		}
	}
	save := func(collection string, fields map[string]any) *core.Record {
		t.Helper()
		col, err := app.FindCollectionByNameOrId(collection)
		if err != nil {
			t.Fatal(err)
		}
		r := core.NewRecord(col)
		r.Load(fields)
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
		return r
	}
	find := func(collection, key string) *core.Record {
		t.Helper()
		r, err := app.FindRecordById(collection, key)
		if err != nil {
			t.Fatal(err)
		}
		return r
	}
	var late *core.Record // a record made in a step, used by later ones
	newRecord := func(created string, links int) *core.Record {
		r := save("fit_data_lapangan", map[string]any{"kode_sampel_lapangan": "RT-" + created, "id_user": id("A"),
			"id_ekosistem": id("E"), "id_tanaman": id("TAN"), "id_bagian_sampel": id("BAG")})
		exec("UPDATE fit_data_lapangan SET created = {:c} WHERE id = {:id}", dbx.Params{"c": created, "id": r.Id})
		for i := 0; i < links; i++ {
			save("fit_data_opt_target", map[string]any{"id_data_lapangan": r.Id, "id_opt_target": id("O2")})
		}
		return r
	}

	steps := []struct {
		name string
		do   func()
	}{
		{"the fixture", func() {}},
		{"a link added to a record without links", func() {
			save("fit_data_opt_target", map[string]any{"id_data_lapangan": id("F3"), "id_opt_target": id("O1")})
		}},
		{"a record at the last millisecond of a day, with two links", func() {
			late = newRecord("2026-06-16 23:59:59.999Z", 2)
		}},
		{"a link moved to another record", func() {
			r := find("fit_data_opt_target", id("T3"))
			r.Set("id_data_lapangan", id("F1"))
			if err := app.Save(r); err != nil {
				t.Fatal(err)
			}
		}},
		{"a record re-dated by SQL", func() {
			exec("UPDATE fit_data_lapangan SET created = '2026-07-01 12:00:00.000Z' WHERE id = {:id}", dbx.Params{"id": id("F1")})
		}},
		{"a record deleted with its links (cascade)", func() {
			if err := app.Delete(find("fit_data_lapangan", id("F3"))); err != nil {
				t.Fatal(err)
			}
		}},
		{"a link deleted by SQL", func() {
			exec("DELETE FROM fit_data_opt_target WHERE id = {:id}", dbx.Params{"id": id("T1")})
		}},
		{"a record deleted by SQL before its links", func() {
			exec("DELETE FROM fit_data_lapangan WHERE id = {:id}", dbx.Params{"id": late.Id})
			exec("DELETE FROM fit_data_opt_target WHERE id_data_lapangan = {:id}", dbx.Params{"id": late.Id})
		}},
		{"records of other years and a link to a record created later", func() {
			newRecord("2025-12-31 23:59:59.999Z", 1)
			newRecord("2027-01-01 00:00:00.000Z", 3)
			r := save("fit_data_lapangan", map[string]any{"kode_sampel_lapangan": "RT-later", "id_user": id("A"),
				"id_ekosistem": id("E"), "id_tanaman": id("TAN"), "id_bagian_sampel": id("BAG")})
			save("fit_data_opt_target", map[string]any{"id_data_lapangan": r.Id, "id_opt_target": id("O1")})
		}},
	}
	ranges := [][2]string{
		{"2026-01-01 00:00:00.000Z", "2027-01-01 00:00:00.000Z"}, // the monitoring table's year
		{"2025-01-01 00:00:00.000Z", "2026-01-01 00:00:00.000Z"},
		{"2026-06-15 09:00:00.000Z", "2026-06-17 08:00:00.001Z"}, // both days cut
		{"2026-06-15 08:00:00.000Z", "2026-06-16 08:00:00.000Z"},
		{"2026-06-16 00:00:00.000Z", "2026-06-17 00:00:00.000Z"}, // one whole day
		{"2026-06-16 00:00:00.000Z", "2026-06-16 23:59:59.999Z"}, // within one day
		{"2026-06-14 00:00:00.000Z", "2026-07-02 00:00:00.000Z"},
		{"2026-06-15T00:00:00Z", "2026-06-18T00:00:00Z"},
		{"2025-12-31 12:00:00.000Z", "2027-01-01 00:00:00.001Z"},
		{"2026-07-01 00:00:00.000Z", "2026-06-01 00:00:00.000Z"}, // empty
		{"2026", "2027"},
	}
	// the year's total at the fixture, known from its records
	if got, err := hooks.RangeTotal(app.DB(), ranges[0][0], ranges[0][1]); err != nil || got != 3 {
		t.Fatalf("the fixture's year: %d links (%v), want 3", got, err)
	}
	for _, step := range steps {
		step.do()
		checkLinkDays(t, app, step.name)
		for _, r := range ranges {
			var want int
			if err := app.DB().NewQuery(views.RangeCountSQL).Bind(dbx.Params{"from": r[0], "to": r[1]}).Row(&want); err != nil {
				t.Fatal(err)
			}
			got, err := hooks.RangeTotal(app.DB(), r[0], r[1])
			if err != nil {
				t.Fatal(err)
			}
			if got != want {
				t.Fatalf("after %s: [%s, %s) total %d, counted %d", step.name, r[0], r[1], got, want)
			}
		}
	}
}

// checkLinkDays compares the links per day with the join of records and
// links, day by day (days without links may stay with 0).
func checkLinkDays(t testing.TB, app *tests.TestApp, step string) {
	t.Helper()
	type day struct {
		Day   string `db:"day"`
		Links int    `db:"links"`
	}
	var kept, counted []day
	if err := app.DB().NewQuery("SELECT day, links FROM _torvela_link_days WHERE links <> 0 ORDER BY day").All(&kept); err != nil {
		t.Fatal(err)
	}
	if err := app.DB().NewQuery(`SELECT substr(l.created, 1, 10) AS day, count(*) AS links FROM fit_data_lapangan l
		JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id GROUP BY 1 ORDER BY 1`).All(&counted); err != nil {
		t.Fatal(err)
	}
	if len(kept) != len(counted) {
		t.Fatalf("after %s: links per day %v, counted %v", step, kept, counted)
	}
	for i := range kept {
		if kept[i] != counted[i] {
			t.Fatalf("after %s: links per day %v, counted %v", step, kept, counted)
		}
	}
}
