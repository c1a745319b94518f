package tests

import (
	"net/http"
	"slices"
	"strings"
	"testing"
	"time"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/filesystem"
	"github.com/pocketbase/pocketbase/tools/types"

	"torvela/server/hooks"
)

// feedReader reads the feed of one collection as one fixture account and
// follows its cursor, page after page, like a client.
type feedReader struct {
	t          testing.TB
	app        core.App
	collection *core.Collection
	info       *core.RequestInfo
	cursor     string
}

func newFeedReader(t testing.TB, app core.App, collection, account string) *feedReader {
	t.Helper()
	col, err := app.FindCollectionByNameOrId(collection)
	if err != nil {
		t.Fatal(err)
	}
	auth, err := app.FindRecordById("users", id(account))
	if err != nil {
		t.Fatal(err)
	}
	r := &feedReader{t: t, app: app, collection: col, info: &core.RequestInfo{Auth: auth}}
	first := r.page(hooks.FeedOptions{})
	if !first.Reset {
		t.Fatalf("a feed without a cursor must ask for the full index: %+v", first)
	}
	r.cursor = first.Cursor
	return r
}

func (r *feedReader) page(opts hooks.FeedOptions) *hooks.FeedPage {
	r.t.Helper()
	// The collection as the app has it now (its rule may have changed).
	col, err := r.app.FindCollectionByNameOrId(r.collection.Name)
	if err != nil {
		r.t.Fatal(err)
	}
	r.collection = col
	p, err := hooks.ReadFeed(r.app, col, r.info, r.cursor, opts)
	if err != nil {
		r.t.Fatal(err)
	}
	return p
}

// feedDelta is what the feed said since the reader's cursor: the ids of
// changed records it may list and of deleted ones.
type feedDelta struct {
	items   []string
	deleted []string
	reset   bool
}

func (d feedDelta) has(id string) bool     { return slices.Contains(d.items, id) }
func (d feedDelta) removed(id string) bool { return slices.Contains(d.deleted, id) }

// next reads every page from the cursor and moves the cursor past them.
func (r *feedReader) next(opts hooks.FeedOptions) feedDelta {
	r.t.Helper()
	var d feedDelta
	for {
		p := r.page(opts)
		r.cursor = p.Cursor
		if p.Reset {
			d.reset = true
			return d
		}
		for _, item := range p.Items {
			d.items = append(d.items, item[0])
		}
		d.deleted = append(d.deleted, p.Deleted...)
		if !p.More {
			return d
		}
	}
}

func saveNew(t testing.TB, app core.App, collection string, fields map[string]any) *core.Record {
	t.Helper()
	col, err := app.FindCollectionByNameOrId(collection)
	if err != nil {
		t.Fatal(err)
	}
	r := core.NewRecord(col)
	for k, v := range fields {
		r.Set(k, v)
	}
	if err := app.Save(r); err != nil {
		t.Fatalf("%s: %v", collection, err)
	}
	return r
}

func saveFieldRecord(t testing.TB, app core.App, kode string) *core.Record {
	return saveNew(t, app, "fit_data_lapangan", map[string]any{
		"kode_sampel_lapangan": kode, "id_user": id("A"), "id_upt": id("U1"), "id_regional": id("R1"),
		"id_ekosistem": id("E"), "id_tanaman": id("TAN"), "id_bagian_sampel": id("BAG"),
	})
}

func execSQL(t testing.TB, app core.App, sql string, params dbx.Params) {
	t.Helper()
	if _, err := app.DB().NewQuery(sql).Bind(params).Execute(); err != nil {
		t.Fatalf("%s: %v", sql, err)
	}
}

// The feed's cursor is a sequence assigned at commit, never a time: the
// three ways a time cursor loses a change, each shown against the feed.
func TestFeedCursorHazards(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	feed := newFeedReader(t, app, "fit_data_lapangan", "A")

	t.Run("two writes in the same millisecond", func(t *testing.T) {
		x := saveFieldRecord(t, app, "SAME-MS-X")
		if d := feed.next(hooks.FeedOptions{}); !d.has(x.Id) {
			t.Fatalf("first write missing: %+v", d)
		}
		// The second write carries the same time as the first, which the
		// cursor already covers: a cursor "updated > last seen" skips it.
		y := saveFieldRecord(t, app, "SAME-MS-Y")
		execSQL(t, app, "UPDATE fit_data_lapangan SET updated = {:u} WHERE id = {:id}",
			dbx.Params{"u": x.GetString("updated"), "id": y.Id})
		var later int
		if err := app.DB().NewQuery("SELECT count(*) FROM fit_data_lapangan WHERE id = {:id} AND updated > {:u}").
			Bind(dbx.Params{"id": y.Id, "u": x.GetString("updated")}).Row(&later); err != nil || later != 0 {
			t.Fatalf("the time cursor would have seen it (%d, %v): the case shows nothing", later, err)
		}
		if d := feed.next(hooks.FeedOptions{}); !d.has(y.Id) || d.has(x.Id) {
			t.Fatalf("same-millisecond write: %+v", d)
		}
	})

	t.Run("a write that commits while the feed reads", func(t *testing.T) {
		var z *core.Record
		d := feed.next(hooks.FeedOptions{AfterCursor: func() {
			if z == nil {
				z = saveFieldRecord(t, app, "DURING-READ")
			}
		}})
		if z == nil || d.has(z.Id) {
			t.Fatalf("the read saw a write after its cursor: %+v", d)
		}
		if d := feed.next(hooks.FeedOptions{}); !d.has(z.Id) {
			t.Fatalf("the write during the read is lost: %+v", d)
		}
	})

	t.Run("clocks that differ or step back", func(t *testing.T) {
		// A record written by a server whose clock stands years behind the
		// client's and the cursor's time.
		w, err := app.FindRecordById("fit_data_lapangan", id("F3"))
		if err != nil {
			t.Fatal(err)
		}
		execSQL(t, app, "UPDATE fit_data_lapangan SET suhu = 21, updated = '2001-01-01 00:00:00.000Z' WHERE id = {:id}",
			dbx.Params{"id": w.Id})
		d := feed.next(hooks.FeedOptions{})
		if !d.has(w.Id) {
			t.Fatalf("a change stamped in the past is lost: %+v", d)
		}
		if strings.ContainsAny(feed.cursor, ":-") || strings.Contains(feed.cursor, "2026") {
			t.Fatalf("the cursor looks like a time: %q", feed.cursor)
		}
	})
}

// Every delete leaves a tombstone, cascades included, and a page bounds the
// answer: a backlog comes in several answers that together hold everything.
func TestFeedDeletesAndPaging(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	lap := newFeedReader(t, app, "fit_data_lapangan", "A")
	links := newFeedReader(t, app, "fit_data_opt_target", "A")
	photos := newFeedReader(t, app, "fit_foto", "A")

	parent := saveFieldRecord(t, app, "CASCADE")
	link := saveNew(t, app, "fit_data_opt_target", map[string]any{"id_data_lapangan": parent.Id, "id_opt_target": id("O1")})
	var created []string
	for i := 0; i < 7; i++ {
		created = append(created, saveFieldRecord(t, app, "PAGE").Id)
	}
	if d := links.next(hooks.FeedOptions{}); !d.has(link.Id) || len(d.deleted) != 0 {
		t.Fatalf("new link: %+v", d)
	}
	if d := lap.next(hooks.FeedOptions{PageSize: 3}); len(d.items) != 8 || !d.has(parent.Id) {
		t.Fatalf("paged backlog: %+v", d)
	}
	photos.next(hooks.FeedOptions{})

	// A photo of the parent, then the parent goes: its link and photo go
	// with it (relations with cascade).
	photoCol, _ := app.FindCollectionByNameOrId("fit_foto")
	photo := core.NewRecord(photoCol)
	photo.Set("id_data_lapangan", parent.Id)
	photo.Set("file", mustFile(t))
	if err := app.Save(photo); err != nil {
		t.Fatal(err)
	}
	if d := photos.next(hooks.FeedOptions{}); !d.has(photo.Id) {
		t.Fatalf("new photo: %+v", d)
	}
	if err := app.Delete(parent); err != nil {
		t.Fatal(err)
	}
	if d := lap.next(hooks.FeedOptions{}); !d.removed(parent.Id) || d.has(parent.Id) {
		t.Fatalf("deleted record: %+v", d)
	}
	if d := links.next(hooks.FeedOptions{}); !d.removed(link.Id) {
		t.Fatalf("cascaded link: %+v", d)
	}
	if d := photos.next(hooks.FeedOptions{}); !d.removed(photo.Id) {
		t.Fatalf("cascaded photo: %+v", d)
	}
	// A raw SQL delete is seen too.
	execSQL(t, app, "DELETE FROM fit_data_lapangan WHERE id = {:id}", dbx.Params{"id": created[0]})
	if d := lap.next(hooks.FeedOptions{}); !d.removed(created[0]) || len(d.items) != 0 {
		t.Fatalf("raw delete: %+v", d)
	}
	// Nothing changed: an empty answer.
	if d := lap.next(hooks.FeedOptions{}); len(d.items)+len(d.deleted) != 0 || d.reset {
		t.Fatalf("no change: %+v", d)
	}
	// Every mirrored table has its three triggers.
	for _, c := range []string{"users", "fit_data_lapangan", "fit_data_opt_target", "fit_foto"} {
		var n int
		if err := app.DB().NewQuery("SELECT count(*) FROM sqlite_master WHERE type = 'trigger' AND tbl_name = {:t} AND name LIKE '_torvela_feed_%'").
			Bind(dbx.Params{"t": c}).Row(&n); err != nil || n != 3 {
			t.Fatalf("%s: %d feed triggers (%v)", c, n, err)
		}
	}
}

// The rules decide: the feed never names a record the account cannot list
// among its items, a record that leaves the view is deleted for it, and a
// change of the view (rule, role, unit) asks for the full index once.
func TestFeedFollowsTheRules(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	unitHead := newFeedReader(t, app, "users", "H1") // sees the accounts of U1
	pusat := newFeedReader(t, app, "users", "P")     // sees every account

	touch := func(key, field string, value any) {
		r, err := app.FindRecordById("users", id(key))
		if err != nil {
			t.Fatal(err)
		}
		r.Set(field, value)
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
	}
	touch("C", "name", "Changed C") // of U2
	touch("A", "name", "Changed A") // of U1
	d := unitHead.next(hooks.FeedOptions{})
	if d.has(id("C")) || !d.has(id("A")) {
		t.Fatalf("unit head's feed: %+v", d)
	}
	if d := pusat.next(hooks.FeedOptions{}); !d.has(id("C")) || !d.has(id("A")) {
		t.Fatalf("central feed: %+v", d)
	}
	// B moves to the other unit: gone from the unit head's view.
	touch("B", "id_upt", id("U2"))
	if d := unitHead.next(hooks.FeedOptions{}); !d.removed(id("B")) || d.has(id("B")) {
		t.Fatalf("left the view: %+v", d)
	}
	if d := pusat.next(hooks.FeedOptions{}); !d.has(id("B")) {
		t.Fatalf("still in the central view: %+v", d)
	}
	// The unit head becomes central staff: its old cursor asks for the
	// full index once, then it follows again.
	touch("H1", "role", "Pusat")
	h1, _ := app.FindRecordById("users", id("H1"))
	unitHead.info = &core.RequestInfo{Auth: h1}
	if d := unitHead.next(hooks.FeedOptions{}); !d.reset {
		t.Fatalf("a new role keeps the old view: %+v", d)
	}
	touch("C", "name", "Changed C again")
	if d := unitHead.next(hooks.FeedOptions{}); d.reset || !d.has(id("C")) {
		t.Fatalf("after the reset: %+v", d)
	}

	// Field records under a narrower rule (their own unit only).
	officerA := newFeedReader(t, app, "fit_data_lapangan", "A")
	officerC := newFeedReader(t, app, "fit_data_lapangan", "C")
	col, _ := app.FindCollectionByNameOrId("fit_data_lapangan")
	col.ListRule = types.Pointer(`@request.auth.id != "" && id_upt = @request.auth.id_upt`)
	if err := app.Save(col); err != nil {
		t.Fatal(err)
	}
	if d := officerA.next(hooks.FeedOptions{}); !d.reset {
		t.Fatalf("a changed rule keeps the old view: %+v", d)
	}
	officerC.next(hooks.FeedOptions{})
	rec, _ := app.FindRecordById("fit_data_lapangan", id("F3")) // A's, unit U1
	rec.Set("id_upt", id("U2"))
	if err := app.Save(rec); err != nil {
		t.Fatal(err)
	}
	if d := officerA.next(hooks.FeedOptions{}); !d.removed(rec.Id) || d.has(rec.Id) {
		t.Fatalf("moved out of A's view: %+v", d)
	}
	if d := officerC.next(hooks.FeedOptions{}); !d.has(rec.Id) {
		t.Fatalf("moved into C's view: %+v", d)
	}
}

// Tombstones are kept for the retention; a cursor from before a pruned one,
// of another database, from the future or unreadable asks for the full
// index once.
func TestFeedRetentionFallback(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	old := newFeedReader(t, app, "fit_data_lapangan", "A")
	oldCursor := old.cursor
	gone := saveFieldRecord(t, app, "PRUNED")
	if err := app.Delete(gone); err != nil {
		t.Fatal(err)
	}
	if n, err := hooks.PruneFeed(app, time.Now()); err != nil || n != 0 {
		t.Fatalf("a fresh tombstone was pruned: %d %v", n, err)
	}
	recent := newFeedReader(t, app, "fit_data_lapangan", "A")
	if n, err := hooks.PruneFeed(app, time.Now().Add(hooks.FeedRetention+time.Hour)); err != nil || n < 1 {
		t.Fatalf("nothing pruned after the retention: %d %v", n, err)
	}
	if d := old.next(hooks.FeedOptions{}); !d.reset {
		t.Fatalf("a cursor before the pruned tombstone: %+v", d)
	}
	// A cursor taken after the tombstone still follows.
	if d := recent.next(hooks.FeedOptions{}); d.reset {
		t.Fatalf("a cursor after the pruned tombstone: %+v", d)
	}
	parts := strings.Split(oldCursor, ".")
	for name, cursor := range map[string]string{
		"another database": "0123456789ab." + parts[1] + "." + parts[2],
		"the future":       parts[0] + ".99999999." + parts[2],
		"unreadable":       "x" + oldCursor,
	} {
		old.cursor = cursor
		if d := old.next(hooks.FeedOptions{}); !d.reset {
			t.Fatalf("%s: %+v", name, d)
		}
	}
}

func TestFeedEndpoint(t *testing.T) {
	app := newApp(t)
	cursor := newFeedReader(t, app, "fit_data_lapangan", "A").cursor
	app.Cleanup()
	run(t, []apiCase{
		{name: "feed: signed out", method: http.MethodGet, url: "/api/torvela/feed/fit_data_lapangan", status: 401},
		{name: "feed: no lab results", method: http.MethodGet, url: "/api/torvela/feed/fit_data_laboratorium", as: "P", status: 404},
		{name: "feed: no cursor asks for the full index", method: http.MethodGet,
			url: "/api/torvela/feed/fit_data_lapangan", as: "A", status: 200,
			want: []string{`"reset":true`, `"retentionDays":30`, `"items":[]`}},
		{name: "feed: a change and a delete since the cursor", method: http.MethodGet,
			url: "/api/torvela/feed/fit_data_lapangan?since=" + cursor, as: "A", status: 200,
			before: func(t testing.TB, app *tests.TestApp) {
				r, _ := app.FindRecordById("fit_data_lapangan", id("F2"))
				r.Set("suhu", 30)
				if err := app.Save(r); err != nil {
					t.Fatal(err)
				}
				gone, _ := app.FindRecordById("fit_data_lapangan", id("F3"))
				if err := app.Delete(gone); err != nil {
					t.Fatal(err)
				}
			},
			want: []string{`"reset":false`, `"columns":["id","updated","id_ekosistem","id_tanaman","id_bagian_sampel"]`,
				`"items":[["` + id("F2") + `","20`, `"deleted":["` + id("F3") + `"]`},
			notWant: []string{id("F1")}},
		{name: "feed: another account's cursor", method: http.MethodGet,
			url: "/api/torvela/feed/fit_data_lapangan?since=" + cursor, as: "C", status: 200,
			want: []string{`"reset":true`}},
	})
}

func mustFile(t testing.TB) any {
	t.Helper()
	f, err := filesystem.NewFileFromBytes(tinyJPEG(), "photo.jpg")
	if err != nil {
		t.Fatal(err)
	}
	return f
}

// The feed names only records the account could list: a deletion, or a
// record leaving the view, goes only to accounts that could list it at
// their cursor or since, so an officer whose users list holds itself alone
// learns nothing of the other accounts, and a unit head still hears of an
// account that left its unit however often it changed since, and of one
// that passed through it (its client may have read it meanwhile).
func TestFeedReportsOnlyWhatWasShown(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	officer := newFeedReader(t, app, "users", "A")   // sees itself
	unitHead := newFeedReader(t, app, "users", "H1") // the accounts of U1
	central := newFeedReader(t, app, "users", "P")   // every account
	su, err := app.FindRecordById(core.CollectionNameSuperusers, id("SU"))
	if err != nil {
		t.Fatal(err)
	}
	superuser := newFeedReader(t, app, "users", "A")
	superuser.info = &core.RequestInfo{Auth: su}
	superuser.cursor = superuser.page(hooks.FeedOptions{}).Cursor

	touch := func(key string, fields map[string]any) {
		t.Helper()
		r, err := app.FindRecordById("users", id(key))
		if err != nil {
			t.Fatal(err)
		}
		for k, v := range fields {
			r.Set(k, v)
		}
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
	}
	remove := func(key string) {
		t.Helper()
		r, err := app.FindRecordById("users", id(key))
		if err != nil {
			t.Fatal(err)
		}
		if err := app.Delete(r); err != nil {
			t.Fatal(err)
		}
	}
	// what each reader hears next: the ids it gets as items and as deleted
	type heard struct{ items, deleted []string }
	expect := func(step string, r *feedReader, want heard) {
		t.Helper()
		d := r.next(hooks.FeedOptions{})
		if d.reset {
			t.Fatalf("%s: reset", step)
		}
		slices.Sort(d.items)
		slices.Sort(d.deleted)
		slices.Sort(want.items)
		slices.Sort(want.deleted)
		if !slices.Equal(d.items, want.items) || !slices.Equal(d.deleted, want.deleted) {
			t.Fatalf("%s: items %v deleted %v, want %v and %v", step, d.items, d.deleted, want.items, want.deleted)
		}
	}
	ids := func(keys ...string) []string {
		out := []string{}
		for _, k := range keys {
			out = append(out, id(k))
		}
		return out
	}

	// a central account renamed by an administrator, a hidden account of
	// another unit deleted
	touch("P", map[string]any{"name": "Pusat renamed"})
	remove("Z")
	expect("rename and delete, the officer", officer, heard{})
	expect("rename and delete, the unit head", unitHead, heard{})
	expect("rename and delete, central", central, heard{items: ids("P"), deleted: ids("Z")})
	expect("rename and delete, the superuser", superuser, heard{items: ids("P"), deleted: ids("Z")})

	// B leaves U1 and changes twice more before anybody reads; C comes
	// into U1 and leaves again; an account of U1 made and deleted
	touch("B", map[string]any{"id_upt": id("U2"), "id_regional": id("R2")})
	touch("B", map[string]any{"name": "B moved"})
	touch("B", map[string]any{"hp": "0812"})
	touch("C", map[string]any{"id_upt": id("U1"), "id_regional": id("R1")})
	touch("C", map[string]any{"id_upt": id("U2"), "id_regional": id("R2")})
	col, _ := app.FindCollectionByNameOrId("users")
	brief := core.NewRecord(col)
	brief.SetEmail("brief@torvela.test")
	brief.SetPassword(randomSecret())
	brief.Set("role", "User")
	brief.Set("id_upt", id("U1"))
	brief.Set("id_regional", id("R1"))
	if err := app.Save(brief); err != nil {
		t.Fatal(err)
	}
	if err := app.Delete(brief); err != nil {
		t.Fatal(err)
	}
	expect("moves, the officer", officer, heard{})
	expect("moves, the unit head", unitHead, heard{deleted: append(ids("B", "C"), brief.Id)})
	expect("moves, central", central, heard{items: ids("B", "C"), deleted: []string{brief.Id}})

	// the officer's own account is still reported to it
	touch("A", map[string]any{"name": "A renamed"})
	expect("its own change, the officer", officer, heard{items: ids("A")})

	// Field records under a rule of their own unit: a record of U1 deleted
	// is reported to the officer of U1 only.
	lap, _ := app.FindCollectionByNameOrId("fit_data_lapangan")
	lap.ListRule = types.Pointer(`@request.auth.id != "" && id_upt = @request.auth.id_upt`)
	if err := app.Save(lap); err != nil {
		t.Fatal(err)
	}
	inU1 := newFeedReader(t, app, "fit_data_lapangan", "K")
	inU2 := newFeedReader(t, app, "fit_data_lapangan", "H2")
	rec := saveFieldRecord(t, app, "SHOWN-THEN-GONE")
	expect("a new record of U1, U1", inU1, heard{items: []string{rec.Id}})
	expect("a new record of U1, U2", inU2, heard{})
	if err := app.Delete(rec); err != nil {
		t.Fatal(err)
	}
	expect("the record deleted, U1", inU1, heard{deleted: []string{rec.Id}})
	expect("the record deleted, U2", inU2, heard{})
}

// Where records stood before their changes is kept as long as tombstones:
// once pruned, a cursor from before it asks for the full index, deletes or
// not.
func TestFeedPrunesEarlierPlaces(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	old := newFeedReader(t, app, "fit_data_lapangan", "A")
	r, _ := app.FindRecordById("fit_data_lapangan", id("F3"))
	r.Set("suhu", 25)
	if err := app.Save(r); err != nil {
		t.Fatal(err)
	}
	later := time.Now().Add(hooks.FeedRetention + time.Hour)
	if n, err := hooks.PruneFeed(app, later); err != nil || n != 0 {
		t.Fatalf("tombstones pruned: %d %v", n, err)
	}
	var kept int
	if err := app.DB().NewQuery("SELECT count(*) FROM _torvela_change_before").Row(&kept); err != nil || kept != 0 {
		t.Fatalf("%d earlier places kept after the retention (%v)", kept, err)
	}
	if d := old.next(hooks.FeedOptions{}); !d.reset {
		t.Fatalf("a cursor before pruned places: %+v", d)
	}
}
