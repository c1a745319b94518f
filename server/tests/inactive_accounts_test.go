package tests

import (
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/subscriptions"
)

// deactivate switches an account off the way the user administration does,
// through a save.
func deactivate(key string) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		u, err := app.FindRecordById("users", id(key))
		if err != nil {
			t.Fatal(err)
		}
		u.Set("is_active", false)
		if err := app.Save(u); err != nil {
			t.Fatal(err)
		}
	}
}

// tokenWorks tells whether the fixture token of key still signs in.
func tokenWorks(t testing.TB, app core.App, key string) bool {
	t.Helper()
	_, err := app.FindAuthRecordByToken(fx.token[key], core.TokenTypeAuth)
	return err == nil
}

// realtimeClient registers a realtime connection signed in as key with a
// subscription to the push messages and the lab results.
func realtimeClient(t testing.TB, app core.App, key string) subscriptions.Client {
	t.Helper()
	u, err := app.FindRecordById("users", id(key))
	if err != nil {
		t.Fatal(err)
	}
	c := subscriptions.NewDefaultClient()
	c.Set("owner", key)
	c.Set(apis.RealtimeClientAuthKey, u)
	c.Subscribe("push_messages", "fit_data_laboratorium/*")
	app.SubscriptionsBroker().Register(c)
	return c
}

// A deactivated account's sessions end at once: its tokens stop working
// (the holder is served as signed out everywhere), its realtime connections
// close with their subscriptions; other accounts, and other changes to the
// account, keep their sessions.
func TestDeactivationEndsSessions(t *testing.T) {
	guestList := []string{`"totalItems":0`}
	var cases []apiCase
	// what A could do with its token before, refused after deactivation
	for _, c := range []struct{ name, method, url string }{
		{"field records", http.MethodGet, records("fit_data_lapangan")},
		{"lab results", http.MethodGet, records("fit_data_laboratorium")},
		{"the map view", http.MethodGet, records("view_map")},
		{"the report view", http.MethodGet, records("view_report")},
	} {
		cases = append(cases,
			apiCase{name: "deactivated: lists " + c.name + " as signed out", method: c.method, url: c.url, as: "A",
				before: deactivate("A"), status: 200, want: guestList},
			apiCase{name: "still active: lists " + c.name, method: c.method, url: c.url, as: "B",
				before: deactivate("A"), status: 200, notWant: guestList},
		)
	}
	cases = append(cases,
		apiCase{name: "deactivated: views its own field record as signed out", method: http.MethodGet, url: record("fit_data_lapangan", "F1"),
			as: "A", before: deactivate("A"), status: 404},
		apiCase{name: "deactivated: edits its own field record refused", method: http.MethodPatch, url: record("fit_data_lapangan", "F1"),
			as: "A", before: deactivate("A"), body: map[string]any{"suhu": 30}, status: 404},
		apiCase{name: "deactivated: creates a field record refused", method: http.MethodPost, url: records("fit_data_lapangan"),
			as: "A", before: deactivate("A"), body: newFieldRecord("A", nil), status: 400},
		apiCase{name: "still active: creates a field record", method: http.MethodPost, url: records("fit_data_lapangan"),
			as: "B", before: deactivate("A"), body: newFieldRecord("B", nil), status: 200, want: []string{`"id_user":"` + id("B") + `"`}},
		apiCase{name: "deactivated: file token refused", method: http.MethodPost, url: "/api/files/token", as: "A",
			before: deactivate("A"), status: 401},
		apiCase{name: "deactivated: token refresh refused", method: http.MethodPost, url: "/api/collections/users/auth-refresh", as: "A",
			before: deactivate("A"), status: 401},
		apiCase{name: "still active: token refresh", method: http.MethodPost, url: "/api/collections/users/auth-refresh", as: "B",
			before: deactivate("A"), status: 200, want: []string{`"token":"`}},

		// through the API, as the user administration does it
		apiCase{name: "the Superuser role deactivates: the old token and realtime connection end", method: http.MethodPatch,
			url: record("users", "A"), as: "S", body: map[string]any{"is_active": false},
			before: func(t testing.TB, app *tests.TestApp) {
				realtimeClient(t, app, "A")
				realtimeClient(t, app, "B")
			},
			status: 200, want: []string{`"is_active":false`},
			check: func(t testing.TB, app *tests.TestApp) {
				if tokenWorks(t, app, "A") {
					t.Error("the deactivated account's token still works")
				}
				if !tokenWorks(t, app, "B") || !tokenWorks(t, app, "S") {
					t.Error("another account's token stopped working")
				}
				wantRealtime(t, app, map[string]bool{"A": false, "B": true})
			}},
		apiCase{name: "other changes to an account keep its sessions", method: http.MethodPatch,
			url: record("users", "A"), as: "S", body: map[string]any{"name": "Nama Baru", "is_active": true},
			before: func(t testing.TB, app *tests.TestApp) { realtimeClient(t, app, "A") },
			status: 200, want: []string{`"name":"Nama Baru"`},
			check: func(t testing.TB, app *tests.TestApp) {
				if !tokenWorks(t, app, "A") {
					t.Error("the account's token stopped working")
				}
				wantRealtime(t, app, map[string]bool{"A": true})
			}},
		apiCase{name: "reactivation does not revive an old token", method: http.MethodGet, url: records("fit_data_lapangan"), as: "A",
			before: func(t testing.TB, app *tests.TestApp) {
				deactivate("A")(t, app)
				u, err := app.FindRecordById("users", id("A"))
				if err != nil {
					t.Fatal(err)
				}
				u.Set("is_active", true)
				if err := app.Save(u); err != nil {
					t.Fatal(err)
				}
			},
			status: 200, want: guestList},
	)
	run(t, cases)
}

// wantRealtime checks, per account, whether its realtime connection is
// still open and signed in with its subscriptions.
func wantRealtime(t testing.TB, app core.App, open map[string]bool) {
	t.Helper()
	seen := map[string]bool{}
	for _, c := range app.SubscriptionsBroker().Clients() {
		for key := range open {
			if c.Get("owner") == key {
				seen[key] = true
				auth, _ := c.Get(apis.RealtimeClientAuthKey).(*core.Record)
				alive := !c.IsDiscarded() && len(c.Subscriptions()) == 2 && auth != nil
				if alive != open[key] {
					t.Errorf("realtime connection of %s open: %v, want %v", key, alive, open[key])
				}
			}
		}
	}
	for key := range open {
		if !seen[key] {
			t.Errorf("no realtime client of %s", key)
		}
	}
}

// A token of an inactive account (one issued while it was inactive) is
// served as signed out on every route, and a realtime subscription made
// with it is a signed-out one.
func TestInactiveAccountHasNoSession(t *testing.T) {
	client := &namedClient{DefaultClient: subscriptions.NewDefaultClient(), id: "inactiveclient1"}
	run(t, []apiCase{
		{name: "lists as signed out", method: http.MethodGet, url: records("fit_data_lapangan"), as: "I", status: 200,
			want: []string{`"totalItems":0`}},
		{name: "views as signed out", method: http.MethodGet, url: records("fit_dashboard_view"), as: "I", status: 200,
			want: []string{`"totalItems":0`}},
		{name: "own account hidden", method: http.MethodGet, url: record("users", "I"), as: "I", status: 404},
		{name: "own profile not editable", method: http.MethodPatch, url: record("users", "I"), as: "I",
			body: map[string]any{"fcm_token": "x"}, status: 404},
		{name: "file token refused", method: http.MethodPost, url: "/api/files/token", as: "I", status: 401},
		{name: "realtime subscription is a signed-out one", method: http.MethodPost, url: "/api/realtime", as: "I",
			before: func(t testing.TB, app *tests.TestApp) {
				client.Unset(apis.RealtimeClientAuthKey)
				app.SubscriptionsBroker().Register(client)
			},
			body: `{"clientId":"inactiveclient1","subscriptions":["push_messages"]}`, status: 204,
			check: func(t testing.TB, app *tests.TestApp) {
				if auth, _ := client.Get(apis.RealtimeClientAuthKey).(*core.Record); auth != nil {
					t.Error("the realtime client is signed in as the inactive account")
				}
			}},
		{name: "active: realtime subscription is signed in", method: http.MethodPost, url: "/api/realtime", as: "B",
			before: func(t testing.TB, app *tests.TestApp) {
				client.Unset(apis.RealtimeClientAuthKey)
				app.SubscriptionsBroker().Register(client)
			},
			body: `{"clientId":"inactiveclient1","subscriptions":["push_messages"]}`, status: 204,
			check: func(t testing.TB, app *tests.TestApp) {
				if auth, _ := client.Get(apis.RealtimeClientAuthKey).(*core.Record); auth == nil || auth.Id != id("B") {
					t.Error("the realtime client is not signed in as the active account")
				}
			}},
		// the same requests with an active account's token
		{name: "active: lists", method: http.MethodGet, url: records("fit_data_lapangan"), as: "B", status: 200,
			notWant: []string{`"totalItems":0`}},
		{name: "active: own profile editable", method: http.MethodPatch, url: record("users", "B"), as: "B",
			body: map[string]any{"fcm_token": "x"}, status: 200, want: []string{`"fcm_token":"x"`}},
		{name: "active: file token", method: http.MethodPost, url: "/api/files/token", as: "B", status: 200, want: []string{`"token":"`}},
	})
}

// namedClient is a realtime client with an id known before it connects.
type namedClient struct {
	*subscriptions.DefaultClient
	id string
}

func (c *namedClient) Id() string { return c.id }
