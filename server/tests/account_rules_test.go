package tests

import (
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/tests"
)

func newAccount(role, upt, regional string) map[string]any {
	pw := randomSecret()
	body := map[string]any{
		"name": "Akun Baru", "email": "baru." + randomSecret()[:8] + "@torvela.test",
		"password": pw, "passwordConfirm": pw, "role": role, "emailVisibility": true, "is_active": true,
	}
	if upt != "" {
		body["id_upt"] = id(upt)
	}
	if regional != "" {
		body["id_regional"] = id(regional)
	}
	return body
}

// Who sees which accounts.
func TestAccountReadRules(t *testing.T) {
	users := records("users") + "?perPage=100"
	run(t, []apiCase{
		{name: "list: Pusat sees every account", method: http.MethodGet, url: users, as: "P", status: 200,
			want: []string{quoted("S"), quoted("A"), quoted("C"), quoted("H2")}},
		{name: "list: Superuser sees every account", method: http.MethodGet, url: users, as: "S", status: 200,
			want: []string{quoted("P"), quoted("C")}},
		{name: "list: UPT sees the accounts of its unit only", method: http.MethodGet, url: users, as: "H1", status: 200,
			want: []string{quoted("A"), quoted("B"), quoted("H1")}, notWant: []string{quoted("C"), quoted("P")}},
		{name: "list: Regional sees the accounts of its region only", method: http.MethodGet, url: users, as: "G", status: 200,
			want: []string{quoted("A"), quoted("H1")}, notWant: []string{quoted("C"), quoted("H2")}},
		{name: "list: User sees only itself", method: http.MethodGet, url: users, as: "A", status: 200,
			want: []string{quoted("A"), `"totalItems":1`}, notWant: []string{quoted("B")}},
		{name: "list: signed out sees nothing", method: http.MethodGet, url: users, status: 200, want: []string{`"totalItems":0`}},
		{name: "list: the dashboard's one-user page counts all for Pusat", method: http.MethodGet, url: records("users") + "?page=1&perPage=1",
			as: "P", status: 200, want: []string{`"totalItems":11`}},
		{name: "view: UPT views an account of its unit", method: http.MethodGet, url: record("users", "A") + "?expand=id_upt,id_regional",
			as: "H1", status: 200, want: []string{quoted("A"), `"name":"UPT Satu"`, `"name":"Regional Satu"`}},
		{name: "view: UPT refused an account of another unit", method: http.MethodGet, url: record("users", "C"), as: "H1", status: 404},
	})
}

// Who creates which accounts.
func TestAccountCreateRules(t *testing.T) {
	users := records("users")
	run(t, []apiCase{
		{name: "public sign-up refused", method: http.MethodPost, url: users, body: newAccount("User", "", ""), status: 400},
		{name: "Superuser creates Pusat", method: http.MethodPost, url: users, as: "S", body: newAccount("Pusat", "", ""),
			status: 200, want: []string{`"role":"Pusat"`}},
		{name: "Superuser creates User", method: http.MethodPost, url: users, as: "S", body: newAccount("User", "", ""),
			status: 200, want: []string{`"role":"User"`}},
		{name: "Superuser refused to create UPT", method: http.MethodPost, url: users, as: "S", body: newAccount("UPT", "U1", "R1"), status: 400},
		{name: "Superuser refused to create Superuser", method: http.MethodPost, url: users, as: "S", body: newAccount("Superuser", "", ""), status: 400},
		{name: "Pusat creates Pusat of its own unit", method: http.MethodPost, url: users, as: "P", body: newAccount("Pusat", "", ""),
			status: 200, want: []string{`"role":"Pusat"`}},
		{name: "Pusat refused to create User", method: http.MethodPost, url: users, as: "P", body: newAccount("User", "", ""), status: 400},
		{name: "Pusat refused to place Pusat in another unit", method: http.MethodPost, url: users, as: "P", body: newAccount("Pusat", "U1", "R1"), status: 400},
		{name: "UPT creates User of its unit", method: http.MethodPost, url: users, as: "H1", body: newAccount("User", "U1", "R1"),
			status: 200, want: []string{`"role":"User"`, `"id_upt":"` + id("U1") + `"`}},
		{name: "UPT refused to create User of another unit", method: http.MethodPost, url: users, as: "H1", body: newAccount("User", "U2", "R2"), status: 400},
		{name: "UPT refused to create User without unit", method: http.MethodPost, url: users, as: "H1", body: newAccount("User", "", ""), status: 400},
		{name: "UPT refused to create UPT", method: http.MethodPost, url: users, as: "H1", body: newAccount("UPT", "U1", "R1"), status: 400},
		{name: "Regional refused to create", method: http.MethodPost, url: users, as: "G", body: newAccount("User", "", "R1"), status: 400},
		{name: "User refused to create", method: http.MethodPost, url: users, as: "A", body: newAccount("User", "U1", "R1"), status: 400},
		{name: "a new account cannot start verified", method: http.MethodPost, url: users, as: "H1",
			body: func() map[string]any { b := newAccount("User", "U1", "R1"); b["verified"] = true; return b }(), status: 400,
			want: []string{`"verified"`}},
	})
}

// Who changes and removes which accounts.
func TestAccountUpdateRules(t *testing.T) {
	pw := randomSecret()
	run(t, []apiCase{
		{name: "own profile: name and phone", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: map[string]any{"name": "Nama Baru", "hp": 81234567}, status: 200, want: []string{`"name":"Nama Baru"`, `"hp":81234567`}},
		{name: "own password: with the current one", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body:   map[string]any{"name": "Nama Baru", "oldPassword": fx.pass["A"], "password": pw, "passwordConfirm": pw},
			status: 200, want: []string{quoted("A")}, check: wantPassword("A", pw, true)},
		{name: "own password: without the current one refused", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: map[string]any{"password": pw, "passwordConfirm": pw}, status: 400, want: []string{`"oldPassword"`},
			check: wantPassword("A", pw, false)},
		{name: "own password: with a wrong current one refused", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: map[string]any{"oldPassword": "wrong-" + fx.pass["A"], "password": pw, "passwordConfirm": pw}, status: 400,
			want: []string{`"oldPassword"`}, check: wantPassword("A", pw, false)},
		{name: "own password: the Superuser role too needs the current one", method: http.MethodPatch, url: record("users", "S"), as: "S",
			body: map[string]any{"password": pw, "passwordConfirm": pw}, status: 400, want: []string{`"oldPassword"`}},
		{name: "Superuser sets another account's password", method: http.MethodPatch, url: record("users", "B"), as: "S",
			body: map[string]any{"password": pw, "passwordConfirm": pw}, status: 200, want: []string{quoted("B")},
			check: wantPassword("B", pw, true)},
		{name: "own profile: push token", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: map[string]any{"fcm_token": "device-token-1"}, status: 200, want: []string{`"fcm_token":"device-token-1"`}},
		{name: "own role refused", method: http.MethodPatch, url: record("users", "A"), as: "A", body: map[string]any{"role": "Pusat"}, status: 404},
		{name: "own unit refused", method: http.MethodPatch, url: record("users", "A"), as: "A", body: map[string]any{"id_upt": id("U2")}, status: 404},
		{name: "own region refused", method: http.MethodPatch, url: record("users", "H1"), as: "H1", body: map[string]any{"id_regional": id("R2")}, status: 404},
		{name: "own activation refused", method: http.MethodPatch, url: record("users", "A"), as: "A", body: map[string]any{"is_active": false}, status: 404},
		{name: "own e-mail refused", method: http.MethodPatch, url: record("users", "A"), as: "A", body: map[string]any{"email": "other@torvela.test"}, status: 404},
		{name: "unchanged role in the body is fine", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: map[string]any{"role": "User", "name": "Tetap"}, status: 200, want: []string{`"name":"Tetap"`}},
		{name: "locked profile: name refused", method: http.MethodPatch, url: record("users", "K"), as: "K", body: map[string]any{"name": "X"}, status: 404},
		{name: "locked profile: password refused", method: http.MethodPatch, url: record("users", "K"), as: "K",
			body: map[string]any{"password": pw, "passwordConfirm": pw}, status: 404},
		{name: "locked profile: push token still stored", method: http.MethodPatch, url: record("users", "K"), as: "K",
			body: map[string]any{"fcm_token": "device-token-2"}, status: 200, want: []string{`"fcm_token":"device-token-2"`}},
		{name: "another account refused", method: http.MethodPatch, url: record("users", "B"), as: "A", body: map[string]any{"name": "X"}, status: 404},
		{name: "UPT refused to change its unit's accounts", method: http.MethodPatch, url: record("users", "A"), as: "H1", body: map[string]any{"name": "X"}, status: 404},
		{name: "Superuser deactivates an account", method: http.MethodPatch, url: record("users", "A"), as: "S",
			body: map[string]any{"is_active": false}, status: 200, want: []string{`"is_active":false`}},
		{name: "Superuser refused to change its own role", method: http.MethodPatch, url: record("users", "S"), as: "S",
			body: map[string]any{"role": "User"}, status: 404},
		// roles: only what the Superuser role may create
		{name: "Superuser makes an account Pusat", method: http.MethodPatch, url: record("users", "A"), as: "S",
			body: map[string]any{"role": "Pusat"}, status: 200, want: []string{`"role":"Pusat"`}},
		{name: "Superuser makes an account User", method: http.MethodPatch, url: record("users", "P"), as: "S",
			body: map[string]any{"role": "User"}, status: 200, want: []string{`"role":"User"`}},
		{name: "Superuser refused to raise an account to Superuser", method: http.MethodPatch, url: record("users", "P"), as: "S",
			body: map[string]any{"role": "Superuser"}, status: 404, check: wantRole("P", "Pusat")},
		{name: "Superuser refused to make an account UPT", method: http.MethodPatch, url: record("users", "A"), as: "S",
			body: map[string]any{"role": "UPT"}, status: 404, check: wantRole("A", "User")},
		{name: "Superuser refused to make an account Regional", method: http.MethodPatch, url: record("users", "A"), as: "S",
			body: map[string]any{"role": "Regional", "name": "X"}, status: 404, check: wantRole("A", "User")},
		{name: "Superuser edits a UPT head, role resent unchanged", method: http.MethodPatch, url: record("users", "H1"), as: "S",
			body: map[string]any{"role": "UPT", "name": "Kepala UPT"}, status: 200, want: []string{`"name":"Kepala UPT"`}},
		{name: "delete: Superuser removes an account", method: http.MethodDelete, url: record("users", "Z"), as: "S", status: 204},
		{name: "delete: Pusat refused", method: http.MethodDelete, url: record("users", "Z"), as: "P", status: 404},
		{name: "delete: oneself refused", method: http.MethodDelete, url: record("users", "A"), as: "A", status: 404},
	})
}

// Password sign-in is the one request a signed-out client may make; only
// active accounts get in.
func TestSignIn(t *testing.T) {
	signIn := records("users")[:len(records("users"))-len("/records")] + "/auth-with-password?expand=id_upt,id_regional"
	run(t, []apiCase{
		{name: "active account signs in", method: http.MethodPost, url: signIn,
			body: map[string]any{"identity": fx.email["H1"], "password": fx.pass["H1"]}, status: 200,
			want: []string{`"token":"`, `"role":"UPT"`, `"name":"UPT Satu"`}},
		{name: "inactive account refused", method: http.MethodPost, url: signIn,
			body: map[string]any{"identity": fx.email["I"], "password": fx.pass["I"]}, status: 403, notWant: []string{`"token"`}},
		{name: "wrong password refused", method: http.MethodPost, url: signIn,
			body: map[string]any{"identity": fx.email["A"], "password": "wrong-" + fx.pass["A"]}, status: 400, notWant: []string{`"token"`}},
		{name: "password reset requests refused", method: http.MethodPost, url: "/api/collections/users/request-password-reset",
			body: map[string]any{"email": fx.email["A"]}, status: 403},
		{name: "password reset requests refused alike for unknown addresses", method: http.MethodPost, url: "/api/collections/USERS/request-password-reset",
			body: map[string]any{"email": "nobody@torvela.test"}, status: 403},
		{name: "e-mail change requests refused", method: http.MethodPost, url: "/api/collections/_pb_users_auth_/request-email-change", as: "A",
			body: map[string]any{"newEmail": "new@torvela.test"}, status: 403},
		{name: "verification requests refused", method: http.MethodPost, url: "/api/collections/users/request-verification",
			body: map[string]any{"email": fx.email["A"]}, status: 403},
	})
}

// Sign-in records: each account writes and reads only its own, and the
// token is stored as its SHA-256 digest.
func TestSignInRecordRules(t *testing.T) {
	tokens := "fit_personal_acces_tokens"
	own := func(user, token string) map[string]any {
		return map[string]any{"tokenable_type": "users", "tokenable_id": id(user), "name": "TORVELA Desktop",
			"token": token, "abilities": `["*"]`}
	}
	run(t, []apiCase{
		{name: "create: own sign-in", method: http.MethodPost, url: records(tokens), as: "B", body: own("B", sha256Hex("t-1")),
			status: 200, want: []string{`"tokenable_id":"` + id("B") + `"`}},
		{name: "create: for another account refused", method: http.MethodPost, url: records(tokens), as: "B", body: own("A", sha256Hex("t-2")), status: 400},
		{name: "create: a raw token refused", method: http.MethodPost, url: records(tokens), as: "B", body: own("B", fx.token["B"]),
			status: 400, want: []string{`"token"`}},
		{name: "create: signed out refused", method: http.MethodPost, url: records(tokens), body: own("B", sha256Hex("t-3")), status: 400},
		{name: "list: own records", method: http.MethodGet, url: records(tokens), as: "A", status: 200, want: []string{quoted("TOK")}},
		{name: "list: others see nothing", method: http.MethodGet, url: records(tokens), as: "P", status: 200, want: []string{`"totalItems":0`}},
		{name: "view: own record", method: http.MethodGet, url: record(tokens, "TOK"), as: "A", status: 200, want: []string{quoted("TOK")}},
		{name: "view: another account refused", method: http.MethodGet, url: record(tokens, "TOK"), as: "S", status: 404},
		{name: "update: own record", method: http.MethodPatch, url: record(tokens, "TOK"), as: "A", body: map[string]any{"name": "Laptop"},
			status: 200, want: []string{`"name":"Laptop"`}},
		{name: "update: handing it to another account refused", method: http.MethodPatch, url: record(tokens, "TOK"), as: "A",
			body: map[string]any{"tokenable_id": id("B")}, status: 404},
		{name: "update: another account refused", method: http.MethodPatch, url: record(tokens, "TOK"), as: "B", body: map[string]any{"name": "X"}, status: 404},
		{name: "delete: own record", method: http.MethodDelete, url: record(tokens, "TOK"), as: "A", status: 204},
		{name: "delete: another account refused", method: http.MethodDelete, url: record(tokens, "TOK"), as: "B", status: 404},
	})
}

// wantPassword checks whether the account's password is now pw.
func wantPassword(key, pw string, stored bool) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		u, err := app.FindRecordById("users", id(key))
		if err != nil {
			t.Fatal(err)
		}
		if u.ValidatePassword(pw) != stored {
			t.Errorf("password of %s is the new one: %v, want %v", key, !stored, stored)
		}
	}
}

func wantRole(key, role string) func(t testing.TB, app *tests.TestApp) {
	return func(t testing.TB, app *tests.TestApp) {
		if got := field(t, app, "users", id(key), "role"); got != role {
			t.Errorf("role of %s = %v, want %q", key, got, role)
		}
	}
}
