// Package hooks binds the server-side behaviour that access rules alone
// cannot express.
package hooks

import (
	"strings"
	"time"

	"github.com/pocketbase/pocketbase/core"

	"torvela/server/views"
)

// Options tune the hooks; the zero value is the defaults.
type Options struct {
	// The sign-in limits (nil: DefaultSignInLimits); read at the first
	// sign-in, so that flags parsed after Register count.
	SignIn *SignInLimits
}

// Register binds all hooks to app with the default options. Call it once,
// before the app starts.
func Register(app core.App) { RegisterWith(app, Options{}) }

// RegisterWith binds all hooks to app. Call it once, before the app starts.
func RegisterWith(app core.App, o Options) {
	registerSyncIndex(app)
	registerFeed(app)
	registerWebLinks(app)
	registerInactiveAccounts(app)
	registerPictureChecks(app)
	registerSignInGuard(app, o.SignIn)
	registerOpenListAnswers(app)

	// Every start makes sure the report views of the years up to two years
	// ahead exist, so a new year needs no release.
	app.OnServe().BindFunc(func(e *core.ServeEvent) error {
		if err := views.EnsureYearly(e.App, views.LastReportYear(time.Now().Year())); err != nil {
			return err
		}
		return e.Next()
	})

	// A lab result is always owned by the account that enters it: forms that
	// leave out the owner, unit or status get them filled in here (the
	// create rule has already refused values naming somebody else). A new
	// result is not verified yet, so it names no verifier and no time of
	// verification, whatever the form sent.
	app.OnRecordCreateRequest("fit_data_laboratorium").BindFunc(func(e *core.RecordRequestEvent) error {
		if auth := e.Auth; auth != nil && auth.Collection().Name == "users" {
			fillIfEmpty(e.Record, "id_user", auth.Id)
			fillIfEmpty(e.Record, "id_upt", auth.GetString("id_upt"))
			fillIfEmpty(e.Record, "id_regional", auth.GetString("id_regional"))
		}
		fillIfEmpty(e.Record, "status_verifikasi", "Pending")
		e.Record.Set("verified_by", "")
		e.Record.Set("verified_at", "")
		return e.Next()
	})

	// Totals of whole report and lab list pages without a second pass
	// through the view.
	bindWholeTotals(app)

	// Accounts are looked after by administrators: there is no e-mail
	// self-service (reset, verification, e-mail change, one-time codes), so
	// a signed-out client can do nothing but sign in with a password. The
	// requests are refused before any account look-up, so the answer never
	// tells whether an address has an account.
	app.OnServe().BindFunc(func(e *core.ServeEvent) error {
		e.Router.BindFunc(func(re *core.RequestEvent) error {
			if isSelfServiceRequest(re.Request.URL.Path) {
				return re.ForbiddenError(selfServiceOff, nil)
			}
			return re.Next()
		})
		return e.Next()
	})
}

const selfServiceOff = "Account self-service is disabled; please contact your administrator."

var selfServiceActions = map[string]bool{
	"request-password-reset": true, "confirm-password-reset": true,
	"request-verification": true, "confirm-verification": true,
	"request-email-change": true, "confirm-email-change": true,
	"request-otp": true, "auth-with-otp": true, "auth-with-oauth2": true,
}

// isSelfServiceRequest tells whether path is one of the account
// self-service endpoints of the users collection (by name or id).
func isSelfServiceRequest(path string) bool {
	rest, ok := strings.CutPrefix(path, "/api/collections/")
	if !ok {
		return false
	}
	collection, action, ok := strings.Cut(strings.TrimSuffix(rest, "/"), "/")
	if !ok || !(strings.EqualFold(collection, "users") || collection == usersCollectionId) {
		return false
	}
	return selfServiceActions[strings.ToLower(action)]
}

// id of the built-in users collection
const usersCollectionId = "_pb_users_auth_"

func fillIfEmpty(r *core.Record, field, value string) {
	if r.GetString(field) == "" && value != "" {
		r.Set(field, value)
	}
}
