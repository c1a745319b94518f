package hooks

import (
	"fmt"
	"net/netip"
	"slices"
	"strings"
	"testing"
	"time"

	"github.com/pocketbase/pocketbase/core"
)

// clock is a test's time, moved by hand.
type clock struct{ t time.Time }

func (c *clock) now() time.Time          { return c.t }
func (c *clock) advance(d time.Duration) { c.t = c.t.Add(d) }

// attempt runs one sign-in through the guard with one password check free
// and the given outcome; it answers the refusal text, "" when admitted.
func attempt(g *signInGuard, account, address string, outcome signInOutcome) string {
	t := g.arrive(account, address)
	<-t.ready
	if !t.admitted {
		return t.refusal()
	}
	g.finish(t, outcome)
	return ""
}

// The limits, step by step: each step is a sign-in (account, address, its
// outcome if checked) and whether it is refused, with the minutes named.
func TestSignInLimits(t *testing.T) {
	type step struct {
		account, address string
		outcome          signInOutcome
		times            int
		refused          string // "" admitted
		after            time.Duration
	}
	const fail, ok = outcomeFailure, outcomeSuccess
	limits := SignInLimits{AccountFailures: 5, AddressFailures: 30, Window: 15 * time.Minute, AddressWaiting: 100}
	cases := []struct {
		name  string
		steps []step
	}{
		{"an account gets five failures in a quarter of an hour", []step{
			{account: "a", address: "10.0.0.1", outcome: fail, times: 5},
			{account: "a", address: "10.0.0.1", outcome: fail, refused: "try again in 15 minutes"},
			// the right password too, from anywhere
			{account: "a", address: "10.0.0.2", outcome: ok, refused: "try again in 10 minutes", after: 5 * time.Minute},
			{account: "A ", address: "10.0.0.3", outcome: ok, refused: "try again in 10 minutes"},
			// other accounts of the same address are not locked
			{account: "b", address: "10.0.0.1", outcome: ok},
			{account: "a", address: "10.0.0.1", outcome: ok, after: 10 * time.Minute},
		}},
		{"failures leave the window one by one", []step{
			{account: "a", address: "10.0.0.1", outcome: fail, times: 1},
			{account: "a", address: "10.0.0.1", outcome: fail, times: 4, after: 5 * time.Minute},
			{account: "a", address: "10.0.0.1", outcome: fail, refused: "try again in 10 minutes", after: time.Second},
			{account: "a", address: "10.0.0.1", outcome: fail, after: 10 * time.Minute},
			{account: "a", address: "10.0.0.1", outcome: fail, refused: "try again in 5 minutes"},
		}},
		{"a correct password is not a failure, and clears the account's", []step{
			{account: "a", address: "10.0.0.1", outcome: ok, times: 50},
			{account: "a", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "a", address: "10.0.0.1", outcome: ok},
			{account: "a", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "a", address: "10.0.0.1", outcome: ok},
		}},
		{"an address gets thirty failures, over any accounts", []step{
			{account: "a", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "b", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "c", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "d", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "e", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "f", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "g", address: "10.0.0.1", outcome: fail, times: 4},
			{account: "h", address: "10.0.0.1", outcome: fail, times: 2},
			{account: "new", address: "10.0.0.1", outcome: ok, refused: "Too many failed sign-in attempts; try again in 15 minutes."},
			{account: "new", address: "10.0.0.2", outcome: ok},
			{account: "new", address: "10.0.0.1", outcome: ok, after: 15 * time.Minute},
		}},
		{"an office of fifty behind one address signs in", []step{
			{account: "typo", address: "10.0.0.1", outcome: fail, times: 3},
			{account: "o1", address: "10.0.0.1", outcome: ok, times: 50},
		}},
		{"an IPv6 network counts as one address", []step{
			{account: "a", address: addressKey("2001:db8:1:2::1"), outcome: fail, times: 4},
			{account: "b", address: addressKey("2001:db8:1:2:ffff::9"), outcome: fail, times: 4},
			{account: "c", address: addressKey("2001:db8:1:2:a:b:c:d"), outcome: fail, times: 4},
			{account: "d", address: addressKey("2001:db8:1:2::7"), outcome: fail, times: 4},
			{account: "e", address: addressKey("2001:db8:1:2::8"), outcome: fail, times: 4},
			{account: "f", address: addressKey("2001:db8:1:2::9"), outcome: fail, times: 4},
			{account: "g", address: addressKey("2001:db8:1:2::10"), outcome: fail, times: 4},
			{account: "h", address: addressKey("2001:db8:1:2::11"), outcome: fail, times: 2},
			{account: "x", address: addressKey("2001:db8:1:2::12"), outcome: ok, refused: "try again in 15 minutes"},
			{account: "x", address: addressKey("2001:db8:1:3::12"), outcome: ok},
		}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			clk := &clock{t: time.Date(2026, 3, 2, 7, 30, 0, 0, time.UTC)}
			g := newSignInGuard(limits, 1, clk.now)
			for i, s := range c.steps {
				clk.advance(s.after)
				for n := 0; n < max(1, s.times); n++ {
					got := attempt(g, accountKey(testCollection, s.account), s.address, s.outcome)
					if (got == "") != (s.refused == "") || !strings.Contains(got, s.refused) {
						t.Fatalf("step %d (%s from %s), try %d: refusal %q, want %q", i, s.account, s.address, n+1, got, s.refused)
					}
				}
			}
		})
	}
}

var testCollection = func() *core.Collection {
	c := core.NewAuthCollection("users")
	c.Id = "_pb_users_auth_"
	return c
}()

// runTurns finishes the admitted sign-ins of turns one by one, each with
// outcome(turn), until every one is decided; it answers the order in which
// they were admitted.
func runTurns(g *signInGuard, turns []*signInTurn, outcome func(*signInTurn) signInOutcome) []*signInTurn {
	var order []*signInTurn
	done := map[*signInTurn]bool{}
	for {
		var running *signInTurn
		for _, t := range turns {
			if t.admitted && !done[t] {
				running = t
				break
			}
		}
		if running == nil {
			return order
		}
		order = append(order, running)
		done[running] = true
		g.finish(running, outcome(running))
	}
}

// Sign-ins take turns by address: while one address has many waiting, a
// sign-in of another address gets the next free check, not the last; and a
// flood's own failures stop it before it costs more checks than its
// address's budget.
func TestSignInTurnsByAddress(t *testing.T) {
	g := newSignInGuard(DefaultSignInLimits(), 1, time.Now)
	var flood []*signInTurn
	for i := range 40 {
		flood = append(flood, g.arrive(accountKey(testCollection, fmt.Sprint("guess", i)), "10.9.9.9"))
	}
	officer := g.arrive(accountKey(testCollection, "officer"), "10.0.0.7")
	order := runTurns(g, append(flood, officer), func(t *signInTurn) signInOutcome {
		if t == officer {
			return outcomeSuccess
		}
		return outcomeFailure
	})
	if len(order) < 2 || order[1] != officer {
		t.Fatalf("the officer's sign-in was checked %d. of %d, want 2. (right after the check running when it came)",
			slices.Index(order, officer)+1, len(order))
	}
	refused := 0
	for _, f := range flood {
		if !f.decided {
			t.Fatal("a sign-in still waits")
		}
		if !f.admitted {
			refused++
			if !strings.HasPrefix(f.refusal(), "Too many failed sign-in attempts") {
				t.Fatalf("refusal %q", f.refusal())
			}
		}
	}
	if checked := len(order) - 1; checked != 30 || refused != 10 {
		t.Fatalf("%d guesses checked and %d refused, want 30 and 10", checked, refused)
	}
}

// The sign-ins waiting from one address are bounded, and one whose request
// ends leaves the queue or gives its check back.
func TestSignInWaiting(t *testing.T) {
	limits := DefaultSignInLimits()
	limits.AddressWaiting = 3
	g := newSignInGuard(limits, 1, time.Now)
	key := func(s string) string { return accountKey(testCollection, s) }
	running := g.arrive(key("a"), "10.0.0.1")
	waiting := []*signInTurn{g.arrive(key("b"), "10.0.0.1"), g.arrive(key("c"), "10.0.0.1"), g.arrive(key("d"), "10.0.0.1")}
	extra := g.arrive(key("e"), "10.0.0.1")
	if !running.admitted || extra.admitted || extra.refusal() != "Too many sign-in attempts at once; try again in 1 minute." {
		t.Fatalf("the fourth waiting sign-in: admitted %v, %q", extra.admitted, extra.refusal())
	}
	if other := g.arrive(key("f"), "10.0.0.2"); other.decided {
		t.Fatal("another address's sign-in was not queued")
	} else {
		g.leaveQueue(other)
	}
	// b's request ends while it waits: c is next
	g.leaveQueue(waiting[0])
	g.finish(running, outcomeSuccess)
	if waiting[0].admitted || !waiting[1].admitted {
		t.Fatalf("after b left: b admitted %v, c admitted %v", waiting[0].admitted, waiting[1].admitted)
	}
	// c's request ends once admitted: its check goes to d
	g.leaveQueue(waiting[1])
	if !waiting[2].admitted {
		t.Fatal("the check of an ended request was not given back")
	}
	g.finish(waiting[2], outcomeSuccess)
	if g.free != 1 || len(g.inFlight) != 0 || g.queue.Len() != 0 {
		t.Fatalf("left over: %d free, %d addresses in flight, %d waiting", g.free, len(g.inFlight), g.queue.Len())
	}
}

// A flood of made-up identities from made-up addresses keeps the memory
// bounded: the least recently failed are forgotten first, the newest kept.
func TestSignInMemoryIsBounded(t *testing.T) {
	clk := &clock{t: time.Now()}
	g := newSignInGuard(DefaultSignInLimits(), 1, clk.now)
	const n = 3 * maxTrackedAccounts
	for i := range n {
		address := netip.AddrFrom4([4]byte{10, byte(i >> 16), byte(i >> 8), byte(i)}).String()
		if got := attempt(g, accountKey(testCollection, fmt.Sprint("made-up-", i)), address, outcomeFailure); got != "" {
			t.Fatalf("attempt %d refused: %s", i, got)
		}
		clk.advance(time.Millisecond)
	}
	if g.accounts.size() > maxTrackedAccounts || g.addresses.size() > maxTrackedAddresses {
		t.Fatalf("%d accounts and %d addresses remembered, at most %d and %d", g.accounts.size(), g.addresses.size(),
			maxTrackedAccounts, maxTrackedAddresses)
	}
	last := accountKey(testCollection, fmt.Sprint("made-up-", n-1))
	for range 4 {
		attempt(g, last, "10.200.0.1", outcomeFailure)
	}
	if got := attempt(g, last, "10.200.0.1", outcomeFailure); got == "" {
		t.Fatal("the newest account's failures were forgotten")
	}
}
