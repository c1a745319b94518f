package tests

import (
	"bytes"
	"compress/gzip"
	"encoding/json"
	"fmt"
	"io"
	"net/http"
	"sort"
	"strings"
	"testing"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/security"
)

// listedIds are the ids the records list gives the account for the collection.
func listedIds(t testing.TB, app *tests.TestApp, collection, account string) []string {
	t.Helper()
	records, err := app.FindAllRecords(collection)
	if err != nil {
		t.Fatal(err)
	}
	auth, err := app.FindRecordById("users", id(account))
	if err != nil {
		t.Fatal(err)
	}
	ids := []string{}
	for _, r := range records {
		ok, err := app.CanAccessRecord(r, &core.RequestInfo{Auth: auth}, r.Collection().ListRule)
		if err != nil {
			t.Fatal(err)
		}
		if ok {
			ids = append(ids, r.Id)
		}
	}
	sort.Strings(ids)
	return ids
}

func indexIds(t testing.TB, answer map[string]any) []string {
	t.Helper()
	items, _ := answer["items"].([]any)
	ids := []string{}
	for _, item := range items {
		row, _ := item.([]any)
		if len(row) == 0 {
			t.Fatalf("index row without columns: %v", item)
		}
		ids = append(ids, row[0].(string))
	}
	return ids
}

func TestSyncIndex(t *testing.T) {
	var cases []apiCase
	for _, collection := range []string{"fit_data_lapangan", "fit_data_opt_target", "fit_foto"} {
		for _, account := range []string{"A", "C", "P"} {
			collection, account := collection, account
			var app *tests.TestApp
			cases = append(cases, apiCase{
				name: "index of " + collection + " as " + account, method: http.MethodGet,
				url: "/api/torvela/sync-index/" + collection, as: account, status: 200, want: []string{`"items":[[`},
				factory: func(t testing.TB) *tests.TestApp { app = newApp(t); return app },
				checkJSON: func(t testing.TB, answer map[string]any) {
					got := indexIds(t, answer)
					want := listedIds(t, app, collection, account)
					if len(want) == 0 || len(got) != len(want) {
						t.Fatalf("index %v, list %v", got, want)
					}
					for i := range got {
						if got[i] != want[i] {
							t.Fatalf("index %v, list %v", got, want)
						}
					}
				},
			})
		}
	}
	cases = append(cases,
		apiCase{name: "index: a field record's row carries its change mark", method: http.MethodGet,
			url: "/api/torvela/sync-index/fit_data_lapangan", as: "A", status: 200,
			want: []string{`"columns":["id","updated","id_ekosistem","id_tanaman","id_bagian_sampel"]`, `["` + id("F1") + `","20`}},
		apiCase{name: "index: a link is its columns", method: http.MethodGet,
			url: "/api/torvela/sync-index/fit_data_opt_target", as: "A", status: 200,
			want: []string{`["` + id("T1") + `","` + id("F1") + `","` + id("O1") + `"]`}},
		apiCase{name: "index: signed out sees nothing", method: http.MethodGet,
			url: "/api/torvela/sync-index/fit_data_lapangan", status: 200, want: []string{`"items":[]`}},
		apiCase{name: "index: no other collection", method: http.MethodGet,
			url: "/api/torvela/sync-index/users", as: "P", status: 404},
		apiCase{name: "index: no lab results", method: http.MethodGet,
			url: "/api/torvela/sync-index/fit_data_laboratorium", as: "P", status: 404},
	)
	run(t, cases)
}

// One index answer serves every signed-in account, but never one older than
// the request: after a record is created, changed or deleted (through the
// API or by SQL) the next index shows it, for every account.
func TestSyncIndexSharedAnswer(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	srv := serveApp(t, app)
	defer srv.Close()

	index := func(collection, account string) map[string]string {
		t.Helper()
		req, _ := http.NewRequest(http.MethodGet, srv.URL+"/api/torvela/sync-index/"+collection, nil)
		req.Header.Set("Authorization", fx.token[account])
		resp, err := http.DefaultClient.Do(req)
		if err != nil {
			t.Fatal(err)
		}
		defer resp.Body.Close()
		var answer struct {
			Items [][]string `json:"items"`
		}
		if err := json.NewDecoder(resp.Body).Decode(&answer); err != nil {
			t.Fatal(err)
		}
		rows := map[string]string{}
		for _, it := range answer.Items {
			rows[it[0]] = strings.Join(it[1:], ",")
		}
		return rows
	}
	same := func(step string, want map[string]string) {
		t.Helper()
		for _, account := range []string{"A", "C", "P"} {
			got := index("fit_data_lapangan", account)
			if len(got) != len(want) {
				t.Fatalf("%s, as %s: %d rows, want %d", step, account, len(got), len(want))
			}
			for id, v := range want {
				if got[id] != v {
					t.Fatalf("%s, as %s: row %s = %q, want %q", step, account, id, got[id], v)
				}
			}
		}
	}
	rowsNow := func() map[string]string {
		t.Helper()
		records, err := app.FindAllRecords("fit_data_lapangan")
		if err != nil {
			t.Fatal(err)
		}
		out := map[string]string{}
		for _, r := range records {
			out[r.Id] = strings.Join([]string{r.GetString("updated"), r.GetString("id_ekosistem"), r.GetString("id_tanaman"), r.GetString("id_bagian_sampel")}, ",")
		}
		return out
	}

	same("first", rowsNow())
	same("again", rowsNow())

	col, err := app.FindCollectionByNameOrId("fit_data_lapangan")
	if err != nil {
		t.Fatal(err)
	}
	r := core.NewRecord(col)
	r.Load(map[string]any{"kode_sampel_lapangan": "NEW-1", "id_user": id("A"), "id_ekosistem": id("E"),
		"id_tanaman": id("TAN"), "id_bagian_sampel": id("BAG")})
	if err := app.Save(r); err != nil {
		t.Fatal(err)
	}
	same("after a create", rowsNow())

	if _, err := app.DB().NewQuery("UPDATE fit_data_lapangan SET updated = '2030-01-01 00:00:00.000Z' WHERE id = {:id}").
		Bind(map[string]any{"id": id("F2")}).Execute(); err != nil {
		t.Fatal(err)
	}
	same("after a change by SQL", rowsNow())

	if err := app.Delete(r); err != nil {
		t.Fatal(err)
	}
	same("after a delete", rowsNow())
}

// The shared index goes out gzip-compressed to a client that accepts it and
// as plain JSON to one that does not; both carry the same document.
func TestSyncIndexCompression(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	srv := serveApp(t, app)
	defer srv.Close()
	// the transport neither asks for nor inflates gzip by itself: each case
	// sends its own Accept-Encoding and sees the answer as it came
	raw := &http.Client{Transport: &http.Transport{DisableCompression: true}}
	// enough links for compression to matter (ids are random text)
	for i := 0; i < 300; i++ {
		_, err := app.DB().NewQuery(`INSERT INTO fit_data_opt_target (id, id_data_lapangan, id_opt_target, created, updated)
			VALUES ({:id}, {:f}, {:o}, '2026-06-15 08:00:00.000Z', '2026-06-15 08:00:00.000Z')`).
			Bind(map[string]any{"id": security.RandomStringWithAlphabet(15, "abcdefghijklmnopqrstuvwxyz0123456789"),
				"f": id("F1"), "o": id("O2")}).Execute()
		if err != nil {
			t.Fatal(err)
		}
	}

	get := func(collection, acceptEncoding string) (encoding string, wire, body []byte) {
		t.Helper()
		req, _ := http.NewRequest(http.MethodGet, srv.URL+"/api/torvela/sync-index/"+collection, nil)
		req.Header.Set("Authorization", fx.token["C"])
		if acceptEncoding != "" {
			req.Header.Set("Accept-Encoding", acceptEncoding)
		}
		resp, err := raw.Do(req)
		if err != nil {
			t.Fatal(err)
		}
		defer resp.Body.Close()
		if resp.StatusCode != 200 {
			t.Fatalf("status %d", resp.StatusCode)
		}
		if !strings.Contains(resp.Header.Get("Vary"), "Accept-Encoding") {
			t.Fatalf("Vary = %q", resp.Header.Get("Vary"))
		}
		wire, err = io.ReadAll(resp.Body)
		if err != nil {
			t.Fatal(err)
		}
		encoding = resp.Header.Get("Content-Encoding")
		body = wire
		if encoding == "gzip" {
			zr, err := gzip.NewReader(bytes.NewReader(wire))
			if err != nil {
				t.Fatal(err)
			}
			if body, err = io.ReadAll(zr); err != nil {
				t.Fatal(err)
			}
		}
		return encoding, wire, body
	}

	cases := []struct {
		acceptEncoding string
		gzip           bool
	}{
		{"", false},
		{"gzip", true},
		{"gzip, deflate", true}, // what Qt's network layer sends
		{"deflate, br", false},
		{"identity", false},
		{"gzip;q=0", false},
		{"br, GZIP ; q=0.5", true},
		{"x-gzip", true},
		{"*", true},
	}
	for _, collection := range []string{"fit_data_lapangan", "fit_data_opt_target", "fit_foto"} {
		_, _, plain := get(collection, "")
		var doc struct {
			Items [][]string `json:"items"`
		}
		if err := json.Unmarshal(plain, &doc); err != nil || len(doc.Items) == 0 {
			t.Fatalf("%s: plain answer %q: %v", collection, plain, err)
		}
		for _, c := range cases {
			encoding, wire, body := get(collection, c.acceptEncoding)
			if (encoding == "gzip") != c.gzip || (encoding != "gzip" && encoding != "") {
				t.Fatalf("%s, Accept-Encoding %q: Content-Encoding %q", collection, c.acceptEncoding, encoding)
			}
			if !bytes.Equal(body, plain) {
				t.Fatalf("%s, Accept-Encoding %q: %q, plain %q", collection, c.acceptEncoding, body, plain)
			}
			if c.gzip && collection == "fit_data_opt_target" && len(wire) > len(plain)/2 {
				t.Fatalf("%s: compressed %d bytes, plain %d", collection, len(wire), len(plain))
			}
		}
	}
}

// The shared index is kept between changes and brought up to date by what
// changed: after rounds of many inserts (chunks of rows grow and are cut),
// deletes (a whole range of ids included), edits and an API create, each
// answer lists exactly the rows of the table, in id order.
func TestSyncIndexKeptUpToDate(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	srv := serveApp(t, app)
	defer srv.Close()

	exec := func(sql string) {
		t.Helper()
		if _, err := app.DB().NewQuery(sql).Execute(); err != nil {
			t.Fatalf("%s: %v", sql, err)
		}
	}
	insert := func(n int) {
		exec(fmt.Sprintf(`WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < %d)
			INSERT INTO fit_data_opt_target (id, id_data_lapangan, id_opt_target, created, updated)
			SELECT substr(lower(hex(randomblob(8))), 1, 15), '%s', '%s', '2026-06-15 08:00:00.000Z', '2026-06-15 08:00:00.000Z' FROM k`,
			n, id("F1"), id("O1")))
	}
	compare := func(step string) {
		t.Helper()
		req, _ := http.NewRequest(http.MethodGet, srv.URL+"/api/torvela/sync-index/fit_data_opt_target", nil)
		req.Header.Set("Authorization", fx.token["A"])
		resp, err := http.DefaultClient.Do(req) // asks for gzip and checks it
		if err != nil {
			t.Fatal(err)
		}
		var answer struct {
			Items [][]string `json:"items"`
		}
		err = json.NewDecoder(resp.Body).Decode(&answer)
		resp.Body.Close()
		if err != nil {
			t.Fatalf("%s: %v", step, err)
		}
		want := []struct {
			Id     string `db:"id"`
			Record string `db:"id_data_lapangan"`
			Target string `db:"id_opt_target"`
		}{}
		if err := app.DB().NewQuery("SELECT id, id_data_lapangan, id_opt_target FROM fit_data_opt_target ORDER BY id").All(&want); err != nil {
			t.Fatal(err)
		}
		if len(answer.Items) != len(want) {
			t.Fatalf("%s: %d rows, the table has %d", step, len(answer.Items), len(want))
		}
		for i, w := range want {
			if got := answer.Items[i]; len(got) != 3 || got[0] != w.Id || got[1] != w.Record || got[2] != w.Target {
				t.Fatalf("%s: row %d is %v, want %v", step, i, got, w)
			}
		}
	}

	insert(5000)
	compare("a first read")
	insert(7000)
	compare("after many inserts")
	exec(`DELETE FROM fit_data_opt_target WHERE id IN (SELECT id FROM fit_data_opt_target ORDER BY random() LIMIT 400)`)
	exec(fmt.Sprintf(`UPDATE fit_data_opt_target SET id_opt_target = '%s' WHERE id IN (SELECT id FROM fit_data_opt_target ORDER BY random() LIMIT 300)`, id("O2")))
	compare("after deletes and edits")
	exec(`DELETE FROM fit_data_opt_target WHERE id < '4'`) // the first ids: a whole chunk or more
	compare("after the first ids were deleted")
	insert(50)
	col, err := app.FindCollectionByNameOrId("fit_data_opt_target")
	if err != nil {
		t.Fatal(err)
	}
	r := core.NewRecord(col)
	r.Load(map[string]any{"id": "000000000000001", "id_data_lapangan": id("F2"), "id_opt_target": id("O2")})
	if err := app.Save(r); err != nil {
		t.Fatal(err)
	}
	compare("after an id before every other one")
	exec(`DELETE FROM fit_data_opt_target`)
	compare("after every row was deleted")
	insert(10)
	compare("after new rows in an empty table")
}
