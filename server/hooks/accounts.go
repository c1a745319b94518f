package hooks

import (
	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/hook"
)

// Inactive accounts have no session. PocketBase checks the auth rule
// (is_active) only when it issues a token, so:
//   - deactivating an account gives it a new token key, which makes every
//     token issued before invalid at once, and ends its realtime
//     connections with their subscriptions (push messages included);
//   - every request whose token belongs to an inactive account is served
//     as a signed-out request, whatever route it takes (records, views,
//     files, realtime subscriptions, our own routes), in case a token of
//     an inactive account exists anyway.

const inactiveAccountMiddlewareId = "torvelaInactiveAccounts"

func registerInactiveAccounts(app core.App) {
	app.OnRecordUpdate("users").BindFunc(func(e *core.RecordEvent) error {
		deactivated := e.Record.Original().GetBool("is_active") && !e.Record.GetBool("is_active")
		if deactivated {
			e.Record.RefreshTokenKey()
		}
		if err := e.Next(); err != nil {
			return err
		}
		if deactivated {
			DropRealtimeClients(e.App, e.Record)
		}
		return nil
	})

	app.OnServe().BindFunc(func(se *core.ServeEvent) error {
		se.Router.Bind(&hook.Handler[*core.RequestEvent]{
			Id: inactiveAccountMiddlewareId,
			// right after PocketBase has read the token, before anything
			// looks at the account
			Priority: apis.DefaultLoadAuthTokenMiddlewarePriority + 1,
			Func: func(e *core.RequestEvent) error {
				if e.Auth != nil && e.Auth.Collection().Name == "users" && !e.Auth.GetBool("is_active") {
					e.Auth = nil
				}
				return e.Next()
			},
		})
		return se.Next()
	})
}

// DropRealtimeClients ends the realtime connections signed in as account:
// their subscriptions go, they lose the account, and their event stream
// closes. Returns how many there were.
func DropRealtimeClients(app core.App, account *core.Record) int {
	n := 0
	for _, client := range app.SubscriptionsBroker().Clients() {
		auth, _ := client.Get(apis.RealtimeClientAuthKey).(*core.Record)
		if auth == nil || auth.Id != account.Id || auth.Collection().Name != account.Collection().Name {
			continue
		}
		client.Unsubscribe()
		client.Unset(apis.RealtimeClientAuthKey)
		client.Discard()
		n++
	}
	return n
}
