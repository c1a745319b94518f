package tests

import (
	"errors"
	"net/http"
	"strings"
	"testing"
	"time"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"

	"torvela/server/hooks"
)

// newPushApp is a fixture copy with the push-message hooks bound as well.
func newPushApp(t testing.TB) *tests.TestApp {
	app := newApp(t)
	hooks.RegisterPushMessages(app)
	return app
}

func pushMessages(t testing.TB, app core.App) []*core.Record {
	t.Helper()
	list, err := app.FindRecordsByFilter(hooks.PushMessagesCollection, "", "created", 0, 0)
	if err != nil {
		t.Fatal(err)
	}
	return list
}

func wantPushCount(t testing.TB, app core.App, step string, n int) []*core.Record {
	t.Helper()
	list := pushMessages(t, app)
	if len(list) != n {
		t.Fatalf("%s: %d push messages, want %d", step, len(list), n)
	}
	return list
}

// A message per change that makes a result critical or verifies it, on
// the central staff's topic, and none for other changes.
func TestPushMessageOncePerChange(t *testing.T) {
	app := newPushApp(t)
	defer app.Cleanup()

	labCol, err := app.FindCollectionByNameOrId("fit_data_laboratorium")
	if err != nil {
		t.Fatal(err)
	}
	update := func(key string, changes map[string]any) {
		t.Helper()
		r, err := app.FindRecordById(labCol, id(key))
		if err != nil {
			t.Fatal(err)
		}
		for k, v := range changes {
			r.Set(k, v)
		}
		if err := app.Save(r); err != nil {
			t.Fatalf("save %s: %v", key, err)
		}
	}
	create := func(golongan string, optk bool) string {
		t.Helper()
		r := core.NewRecord(labCol)
		r.Load(map[string]any{
			"id_user": id("B"), "id_upt": id("U1"), "id_data_lapangan": id("F3"), "id_opt_target": id("O2"),
			"hasil_cek": false, "optk": optk, "golongan_optk": golongan, "status_verifikasi": "Pending",
		})
		if err := app.Save(r); err != nil {
			t.Fatal(err)
		}
		return r.Id
	}

	steps := []struct {
		name string
		do   func()
		want int
	}{
		{"non-critical result edited", func() { update("LOPT", map[string]any{"keterangan": "dicek ulang"}) }, 0},
		{"already critical result edited", func() { update("LA1", map[string]any{"keterangan": "catatan"}) }, 0},
		{"result becomes critical", func() { update("LOPT", map[string]any{"golongan_optk": "A2 luar daerah sebar"}) }, 1},
		{"critical result edited again", func() { update("LOPT", map[string]any{"kode_lab": "LAB-REV"}) }, 1},
		{"critical result verified", func() {
			update("LOPT", map[string]any{"status_verifikasi": "Verified", "verified_by": id("P")})
		}, 2},
		{"verified result touched", func() { update("LOPT", map[string]any{"keterangan": "final"}) }, 2},
		{"critical result created", func() { create("A1", true) }, 3},
		{"negative result created", func() { create("A1", false) }, 3},
		{"positive result outside the categories created", func() { create("A2 dalam daerah sebar", true) }, 3},
	}
	for _, s := range steps {
		s.do()
		wantPushCount(t, app, s.name, s.want)
	}

	list := pushMessages(t, app)
	first := list[0]
	if first.GetString("topic") != hooks.TopicPusat {
		t.Errorf("topic = %q", first.GetString("topic"))
	}
	if got := first.GetString("title"); got != "Hasil Lab Kritis: 15062026-SIM-PAD-001" {
		t.Errorf("title = %q", got)
	}
	var data map[string]any
	if err := first.UnmarshalJSONField("data", &data); err != nil {
		t.Fatal(err)
	}
	if data["type"] != "lab_result" || data["id_lab"] != id("LOPT") || data["sample_code"] != "15062026-SIM-PAD-001" {
		t.Errorf("data = %v", data)
	}
	if got := list[1].GetString("title"); got != "Hasil Lab Diverifikasi: 15062026-SIM-PAD-001" {
		t.Errorf("second title = %q", got)
	}
}

// A failed save leaves no message behind.
func TestPushMessageNotWrittenForRefusedChange(t *testing.T) {
	run(t, []apiCase{
		{name: "refused create through the API", method: http.MethodPost, url: records("fit_data_laboratorium"), as: "A",
			body: map[string]any{"id_user": id("B"), "id_data_lapangan": id("F1"), "id_opt_target": id("O1"),
				"optk": true, "golongan_optk": "A1"},
			status: 400, factory: newPushApp,
			check: func(t testing.TB, app *tests.TestApp) { wantPushCount(t, app, "refused", 0) }},
		{name: "critical create through the API", method: http.MethodPost, url: records("fit_data_laboratorium"), as: "B",
			body: map[string]any{"id_user": id("B"), "id_data_lapangan": id("F1"), "id_opt_target": id("O1"),
				"optk": true, "golongan_optk": "A1"},
			status: 200, want: []string{`"golongan_optk":"A1"`}, factory: newPushApp,
			check: func(t testing.TB, app *tests.TestApp) { wantPushCount(t, app, "created", 1) }},
	})
}

// Read by the account's own role only; written by nobody through the API.
func TestPushMessageRules(t *testing.T) {
	const pusatMsg = "pushmsgpusat001"
	seed := func(t testing.TB, app *tests.TestApp) {
		col, err := app.FindCollectionByNameOrId(hooks.PushMessagesCollection)
		if err != nil {
			t.Fatal(err)
		}
		msg := core.NewRecord(col)
		msg.Id = pusatMsg
		msg.Load(map[string]any{"topic": hooks.TopicPusat, "title": "Hasil Lab Kritis: X", "body": "body",
			"data": map[string]any{"type": "lab_result", "id_lab": "x"}})
		if err := app.Save(msg); err != nil {
			t.Fatal(err)
		}
		if err := hooks.CreatePushMessage(app, "role_User", "Untuk User", "body", map[string]any{}); err != nil {
			t.Fatal(err)
		}
	}
	unchanged := func(t testing.TB, app *tests.TestApp) {
		wantPushCount(t, app, "after a refused write", 2)
		if got := field(t, app, hooks.PushMessagesCollection, pusatMsg, "title"); got != "Hasil Lab Kritis: X" {
			t.Errorf("message changed: %v", got)
		}
	}
	coll := records(hooks.PushMessagesCollection)
	one := coll + "/" + pusatMsg
	forged := map[string]any{"topic": "role_Pusat", "title": "palsu"}
	cases := []apiCase{
		{name: "Pusat lists its topic", method: http.MethodGet, url: coll, as: "P", status: 200,
			want: []string{`"totalItems":1`, `"topic":"role_Pusat"`}, notWant: []string{`role_User`}},
		{name: "User lists its own topic only", method: http.MethodGet, url: coll, as: "A", status: 200,
			want: []string{`"totalItems":1`, `"topic":"role_User"`}, notWant: []string{`role_Pusat`}},
		{name: "Regional sees neither", method: http.MethodGet, url: coll, as: "G", status: 200, want: []string{`"totalItems":0`}},
		{name: "Superuser role sees neither", method: http.MethodGet, url: coll, as: "S", status: 200, want: []string{`"totalItems":0`}},
		{name: "UPT head sees neither", method: http.MethodGet, url: coll, as: "H1", status: 200, want: []string{`"totalItems":0`}},
		{name: "signed out sees nothing", method: http.MethodGet, url: coll, status: 200, want: []string{`"totalItems":0`}},
		{name: "Pusat views its message", method: http.MethodGet, url: one, as: "P", status: 200, want: []string{`"id":"` + pusatMsg + `"`}},
		{name: "User cannot view the Pusat message", method: http.MethodGet, url: one, as: "A", status: 404},
		{name: "create by Pusat refused", method: http.MethodPost, url: coll, as: "P", status: 403, body: forged, check: unchanged},
		{name: "create by Superuser role refused", method: http.MethodPost, url: coll, as: "S", status: 403, body: forged, check: unchanged},
		{name: "create signed out refused", method: http.MethodPost, url: coll, status: 403, body: forged, check: unchanged},
		{name: "update by Pusat refused", method: http.MethodPatch, url: one, as: "P", status: 403, body: forged, check: unchanged},
		{name: "delete by Pusat refused", method: http.MethodDelete, url: one, as: "P", status: 403, check: unchanged},
	}
	for i := range cases {
		cases[i].factory = newPushApp
		cases[i].before = seed
	}
	run(t, cases)
}

// Messages older than the retention period go, newer ones stay.
func TestPushMessagePruning(t *testing.T) {
	app := newPushApp(t)
	defer app.Cleanup()
	for _, title := range []string{"lama", "baru"} {
		if err := hooks.CreatePushMessage(app, hooks.TopicPusat, title, "", nil); err != nil {
			t.Fatal(err)
		}
	}
	old := time.Now().Add(-31 * 24 * time.Hour).UTC().Format("2006-01-02 15:04:05.000Z")
	if _, err := app.DB().NewQuery("UPDATE push_messages SET created = {:c} WHERE title = 'lama'").
		Bind(dbx.Params{"c": old}).Execute(); err != nil {
		t.Fatal(err)
	}
	n, err := hooks.PrunePushMessages(app, time.Now())
	if err != nil || n != 1 {
		t.Fatalf("pruned %d (%v), want 1", n, err)
	}
	list := wantPushCount(t, app, "after pruning", 1)
	if list[0].GetString("title") != "baru" {
		t.Errorf("kept %q", list[0].GetString("title"))
	}
}

// titled counts the push messages whose title starts with prefix.
func titled(t testing.TB, app core.App, prefix string) int {
	t.Helper()
	n := 0
	for _, m := range pushMessages(t, app) {
		if strings.HasPrefix(m.GetString("title"), prefix) {
			n++
		}
	}
	return n
}

// One result raises one critical alert and one verified alert, however
// often it changes category on the way, through the API as the clients
// change it; refused saves send nothing.
func TestPushMessageOneAlertPerResult(t *testing.T) {
	app := newPushApp(t)
	defer app.Cleanup()
	do := requestSeries(t, app)
	lab := "fit_data_laboratorium"
	steps := []struct {
		name             string
		as               string
		key              string
		body             map[string]any
		status           int
		critical, verify int // messages of each kind after the step
	}{
		// the officer switches its result between A1 and OPT six times
		{"to A1", "B", "LOPT", map[string]any{"golongan_optk": "A1"}, 200, 1, 0},
		{"back to OPT", "B", "LOPT", map[string]any{"golongan_optk": "OPT"}, 200, 1, 0},
		{"to A1 again", "B", "LOPT", map[string]any{"golongan_optk": "A1"}, 200, 1, 0},
		{"back to OPT again", "B", "LOPT", map[string]any{"golongan_optk": "OPT"}, 200, 1, 0},
		{"to A1 a third time", "B", "LOPT", map[string]any{"golongan_optk": "A1"}, 200, 1, 0},
		{"to A2 outside the spread area", "B", "LOPT", map[string]any{"golongan_optk": "A2 luar daerah sebar"}, 200, 1, 0},
		{"back to OPT a third time", "B", "LOPT", map[string]any{"golongan_optk": "OPT"}, 200, 1, 0},
		// refused saves
		{"critical change by another officer refused", "A", "LOPT", map[string]any{"golongan_optk": "A1"}, 404, 1, 0},
		{"critical change of an invalid record refused", "B", "LOPT",
			map[string]any{"golongan_optk": "A1", "status_opt_hasil_pengujian": "unknown"}, 400, 1, 0},
		{"critical result of another officer created refused", "A", "", map[string]any{"id_user": id("B"),
			"id_data_lapangan": id("F3"), "id_opt_target": id("O1"), "optk": true, "golongan_optk": "A1"}, 400, 1, 0},
		// verification: once, even after the result was sent back
		{"Pusat sends the critical result back", "P", "LA1", verify("Need Revised", "P"), 200, 1, 0},
		{"the officer resubmits it", "B", "LA1", map[string]any{"status_verifikasi": "Pending", "keterangan": "diperbaiki"}, 200, 1, 0},
		{"Pusat verifies it", "P", "LA1", verify("Verified", "P"), 200, 1, 1},
		{"verifying again refused", "S", "LA1", verify("Verified", "S"), 404, 1, 1},
		{"the head of the unit verifies the OPT result", "H1", "LOPT", verify("Verified", "H1"), 200, 1, 2},
		// a new critical result is a new alert
		{"a critical result created", "B", "", map[string]any{"id_data_lapangan": id("F3"), "id_opt_target": id("O1"),
			"optk": true, "golongan_optk": "A1"}, 200, 2, 2},
	}
	for _, s := range steps {
		method, url := http.MethodPatch, record(lab, s.key)
		if s.key == "" {
			method, url = http.MethodPost, records(lab)
		}
		status, body := do(method, url, s.as, s.body)
		if status != s.status {
			t.Fatalf("%s: status %d, want %d: %s", s.name, status, s.status, body)
		}
		if got := titled(t, app, "Hasil Lab Kritis"); got != s.critical {
			t.Fatalf("%s: %d critical messages, want %d", s.name, got, s.critical)
		}
		if got := titled(t, app, "Hasil Lab Diverifikasi"); got != s.verify {
			t.Fatalf("%s: %d verified messages, want %d", s.name, got, s.verify)
		}
	}
}

// The result and its message are stored together or not at all: when the
// message cannot be stored, the change of the result fails too and raises
// its alert on the next save that succeeds.
func TestPushMessageAndResultAreOneSave(t *testing.T) {
	app := newPushApp(t)
	defer app.Cleanup()
	do := requestSeries(t, app)
	failing := app.OnRecordCreate(hooks.PushMessagesCollection).BindFunc(func(e *core.RecordEvent) error {
		return errors.New("the message store is full")
	})

	status, body := do(http.MethodPatch, record("fit_data_laboratorium", "LOPT"), "B", map[string]any{"golongan_optk": "A1"})
	if status < 400 {
		t.Fatalf("the change was answered %d although its message failed: %s", status, body)
	}
	if got := field(t, app, "fit_data_laboratorium", id("LOPT"), "golongan_optk"); got != "OPT" {
		t.Errorf("the result was saved without its message: golongan_optk = %v", got)
	}
	if n, _ := app.CountRecords(hooks.LabResultAlertsCollection); n != 0 {
		t.Errorf("%d alerts noted for a change that failed", n)
	}
	wantPushCount(t, app, "after the failed change", 0)

	app.OnRecordCreate(hooks.PushMessagesCollection).Unbind(failing)
	if status, body := do(http.MethodPatch, record("fit_data_laboratorium", "LOPT"), "B", map[string]any{"golongan_optk": "A1"}); status != 200 {
		t.Fatalf("status %d: %s", status, body)
	}
	wantPushCount(t, app, "after the change succeeded", 1)
}

// Results that were critical or verified before the alerts were noted have
// raised theirs: the step that adds the notes marks them, so switching such
// a result back and forth raises nothing new.
func TestExistingResultsHaveRaisedTheirAlerts(t *testing.T) {
	app := newPushApp(t)
	defer app.Cleanup()
	// the fixture's results predate the notes: run the step again over them
	col, err := app.FindCollectionByNameOrId(hooks.LabResultAlertsCollection)
	if err != nil {
		t.Fatal(err)
	}
	if err := app.Delete(col); err != nil {
		t.Fatal(err)
	}
	if _, err := app.DB().NewQuery("DELETE FROM _migrations WHERE file LIKE '%_lab_result_alerts.go'").Execute(); err != nil {
		t.Fatal(err)
	}
	if err := app.RunAllMigrations(); err != nil {
		t.Fatal(err)
	}
	notes, err := app.FindAllRecords(hooks.LabResultAlertsCollection)
	if err != nil {
		t.Fatal(err)
	}
	got := map[string]bool{}
	for _, n := range notes {
		got[n.GetString("id_lab")+" "+n.GetString("kind")] = true
	}
	want := map[string]bool{id("LA1") + " critical": true, id("LV") + " critical": true, id("LV") + " verified": true}
	if len(got) != len(want) {
		t.Errorf("noted %v, want %v", got, want)
	}
	for k := range want {
		if !got[k] {
			t.Errorf("%s not noted", k)
		}
	}

	do := requestSeries(t, app)
	for _, category := range []string{"OPT", "A1", "OPT", "A1"} {
		if status, body := do(http.MethodPatch, record("fit_data_laboratorium", "LA1"), "B", map[string]any{"golongan_optk": category}); status != 200 {
			t.Fatalf("status %d: %s", status, body)
		}
	}
	wantPushCount(t, app, "after switching an older critical result", 0)
	// a result that was not critical before raises its alert
	if status, body := do(http.MethodPatch, record("fit_data_laboratorium", "LOPT"), "B", map[string]any{"golongan_optk": "A1"}); status != 200 {
		t.Fatalf("status %d: %s", status, body)
	}
	wantPushCount(t, app, "after a new critical result", 1)
}
