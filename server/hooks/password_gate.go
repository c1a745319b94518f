package hooks

import (
	"context"
	"runtime"

	"github.com/pocketbase/pocketbase/core"
)

// passwordGate bounds how many password checks run at once. A check is a
// bcrypt comparison at the cost the accounts' hashes were made with (about
// 60 ms of one core at PocketBase's default cost 10): when many officers
// sign in together, unbounded checks take every core and every other
// request (a resync, a lab list page) waits behind them. Bounded, sign-ins
// queue among themselves and the rest keeps a core. The cost itself stays:
// it is what makes a stolen hash slow to guess.
type passwordGate chan struct{}

func newPasswordGate(n int) passwordGate { return make(passwordGate, max(1, n)) }

// enter waits for a free place, or until ctx ends (false).
func (g passwordGate) enter(ctx context.Context) bool {
	select {
	case g <- struct{}{}:
		return true
	case <-ctx.Done():
		return false
	}
}

func (g passwordGate) leave() { <-g }

// passwordChecksAtOnce is half the cores, at least one.
func passwordChecksAtOnce() int { return max(1, runtime.GOMAXPROCS(0)/2) }

func registerPasswordGate(app core.App) {
	gate := newPasswordGate(passwordChecksAtOnce())
	app.OnRecordAuthWithPasswordRequest().BindFunc(func(e *core.RecordAuthWithPasswordRequestEvent) error {
		if !gate.enter(e.Request.Context()) {
			return e.Request.Context().Err()
		}
		defer gate.leave()
		return e.Next()
	})
}
