package hooks

import (
	"container/heap"
	"container/list"
	"errors"
	"fmt"
	"net/http"
	"net/netip"
	"runtime"
	"strconv"
	"strings"
	"sync"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/router"
	"github.com/spf13/pflag"
)

// Password sign-ins (of accounts and of PocketBase superusers) pass one
// guard before their password is checked:
//
//   - Failed sign-ins are limited per account and per client address within
//     a window. An account or address that has used up its failures is
//     refused (429) before any password check, whatever the password: a
//     guesser gets a handful of tries per account per window. A correct
//     password is never counted, and it clears the account's failures (its
//     owner has just shown the password; a guesser gains at most the
//     account's budget again for each sign-in of the owner). Successes do
//     not clear an address's failures: one address is many accounts behind
//     an office's router, and a guesser could clear it with an account of
//     its own. An office of 50 officers behind one address all signing in
//     at once fail nothing and so meet no limit; only their mistyped
//     passwords count, against the address's larger budget.
//   - A password check is a bcrypt comparison (about 60 ms of one core), and
//     only a few run at once (passwordChecksAtOnce), so that a rush of
//     sign-ins leaves the other requests a core. The waiting sign-ins take
//     turns by client address (fair queueing, below), so a flood from one
//     address waits behind the sign-ins of every other address instead of
//     in front of them. When its
//     turn comes, a sign-in whose account or address has meanwhile used up
//     its failures is refused without a check, so most of a flood costs no
//     password check at all.
//
// The client address is the connection's, or the one a trusted proxy names
// when the settings say which header to trust (Settings > Application >
// User IP proxy headers); a header a client sends itself is not believed.
// IPv6 addresses count per /64 network, the block one subscriber gets.

// SignInLimits are the numbers of the sign-in guard.
type SignInLimits struct {
	// Failed sign-ins of one account (an identity of one auth collection)
	// within Window; the next one is refused.
	AccountFailures int
	// Failed sign-ins from one client address within Window.
	AddressFailures int
	Window          time.Duration
	// Sign-ins of one address waiting for their turn at once; more are
	// refused.
	AddressWaiting int
}

// DefaultSignInLimits: five failures per account and thirty per address in
// a quarter of an hour; up to a thousand sign-ins of one address waiting (a
// large office signing in at once; each waiting one holds only its request).
func DefaultSignInLimits() SignInLimits {
	return SignInLimits{AccountFailures: 5, AddressFailures: 30, Window: 15 * time.Minute, AddressWaiting: 1000}
}

// BindSignInFlags adds the flags that change the limits; the answer holds
// the values once the command line is parsed.
func BindSignInFlags(flags *pflag.FlagSet) *SignInLimits {
	l := DefaultSignInLimits()
	flags.IntVar(&l.AccountFailures, "signin-account-failures", l.AccountFailures,
		"failed sign-ins of one account within --signin-window before its sign-ins are refused")
	flags.IntVar(&l.AddressFailures, "signin-address-failures", l.AddressFailures,
		"failed sign-ins from one client address within --signin-window before its sign-ins are refused")
	flags.DurationVar(&l.Window, "signin-window", l.Window, "the window of the failed sign-in limits")
	return &l
}

func (l SignInLimits) check() error {
	if l.AccountFailures < 1 || l.AddressFailures < 1 || l.AddressWaiting < 1 || l.Window < time.Second {
		return fmt.Errorf("sign-in limits: failures and waiting sign-ins must be at least 1 and the window at least 1s (%+v)", l)
	}
	return nil
}

// How many accounts and addresses with failures are remembered at most;
// beyond it the least recently failed are forgotten first, so a flood of
// made-up identities or addresses cannot grow the memory without bound
// (at most a few tens of megabytes).
const (
	maxTrackedAccounts  = 50_000
	maxTrackedAddresses = 20_000
)

// passwordChecksAtOnce is half the cores, at least one.
func passwordChecksAtOnce() int { return max(1, runtime.GOMAXPROCS(0)/2) }

func registerSignInGuard(app core.App, limits *SignInLimits) {
	if limits == nil {
		d := DefaultSignInLimits()
		limits = &d
	}
	// The limits come from flags, known only once the command line is read.
	var guard *signInGuard
	var once sync.Once
	get := func() *signInGuard {
		once.Do(func() { guard = newSignInGuard(*limits, passwordChecksAtOnce(), time.Now) })
		return guard
	}
	app.OnServe().BindFunc(func(e *core.ServeEvent) error {
		if err := limits.check(); err != nil {
			return err
		}
		return e.Next()
	})
	app.OnRecordAuthWithPasswordRequest().BindFunc(func(e *core.RecordAuthWithPasswordRequestEvent) error {
		return get().guard(e)
	})
}

// guard runs one sign-in through the limits and the turns.
func (g *signInGuard) guard(e *core.RecordAuthWithPasswordRequestEvent) error {
	t := g.arrive(accountKey(e.Collection, e.Identity), addressKey(e.RealIP()))
	ctx := e.Request.Context()
	select {
	case <-t.ready:
	case <-ctx.Done():
		g.leaveQueue(t)
		return ctx.Err()
	}
	if !t.admitted {
		e.Response.Header().Set("Retry-After", strconv.Itoa(int((t.retryAfter+time.Second-1)/time.Second)))
		return e.TooManyRequestsError(t.refusal(), nil)
	}
	outcome := outcomeOther
	defer func() { g.finish(t, outcome) }()
	err := e.Next()
	var apiErr *router.ApiError
	switch {
	case err == nil:
		outcome = outcomeSuccess
	case errors.As(err, &apiErr) && apiErr.Status == http.StatusBadRequest:
		// the only answer 400 after the look-up: a wrong password or an
		// identity without an account
		outcome = outcomeFailure
	}
	return err
}

// accountKey names an identity of one auth collection (the same for an
// existing account and a made-up one, so the answer tells nothing).
func accountKey(collection *core.Collection, identity string) string {
	return collection.Id + "\x00" + strings.ToLower(strings.TrimSpace(identity))
}

// addressKey is the client address, an IPv6 address as its /64 network.
func addressKey(ip string) string {
	a, err := netip.ParseAddr(ip)
	if err != nil {
		return ip
	}
	a = a.Unmap()
	if a.Is6() {
		p, _ := a.Prefix(64)
		return p.String()
	}
	return a.String()
}

type signInOutcome int

const (
	outcomeSuccess signInOutcome = iota
	outcomeFailure
	outcomeOther // neither (a request that ended, an inactive account)
)

// signInTurn is one sign-in waiting for, or holding, a password check.
type signInTurn struct {
	account, address string
	ready            chan struct{} // closed once decided
	decided          bool          // under the guard's lock
	admitted         bool
	tooMany          bool // refused for the waiting sign-ins of its address
	retryAfter       time.Duration
	// its place among the waiting: its start in checks handed out, then
	// its arrival; index in the guard's heap while it waits
	start, seq int64
	index      int
}

func (t *signInTurn) refusal() string {
	if t.tooMany {
		return "Too many sign-in attempts at once; try again in 1 minute."
	}
	minutes := int((t.retryAfter + time.Minute - 1) / time.Minute)
	if minutes <= 1 {
		return "Too many failed sign-in attempts; try again in 1 minute."
	}
	return fmt.Sprintf("Too many failed sign-in attempts; try again in %d minutes.", minutes)
}

// The turns are start-time fair queueing over client addresses, each
// password check one unit: a sign-in starts at the later of the checks
// handed out so far and its address's previous sign-in's start plus one,
// and the waiting sign-in with the earliest start goes next (the earlier
// arrival among equal ones). An address's hundredth waiting sign-in thus
// starts a hundred checks on, and a sign-in of an address with nothing
// waiting starts now: it comes after at most one sign-in of each other
// address waiting.
type signInGuard struct {
	limits SignInLimits
	now    func() time.Time

	mu        sync.Mutex
	free      int // password checks that may start
	accounts  *failureLog
	addresses *failureLog
	queue     turnHeap
	handedOut int64 // the start of the last sign-in given a check
	arrivals  int64
	// per address with sign-ins waiting or being checked
	inFlight map[string]*addressTurns
}

type addressTurns struct {
	waiting, running int
	next             int64 // the start of its next sign-in
}

func newSignInGuard(limits SignInLimits, checks int, now func() time.Time) *signInGuard {
	return &signInGuard{
		limits:    limits,
		now:       now,
		free:      max(1, checks),
		accounts:  newFailureLog(limits.AccountFailures, maxTrackedAccounts),
		addresses: newFailureLog(limits.AddressFailures, maxTrackedAddresses),
		inFlight:  map[string]*addressTurns{},
	}
}

// arrive queues a sign-in, or refuses it at once when its account or
// address has used up its failures already. The answer is decided (ready
// closed) at once or when its turn comes.
func (g *signInGuard) arrive(account, address string) *signInTurn {
	t := &signInTurn{account: account, address: address, ready: make(chan struct{})}
	g.mu.Lock()
	defer g.mu.Unlock()
	now := g.now()
	if wait, over := g.usedUp(t, now, false); over {
		g.refuse(t, wait)
		return t
	}
	a := g.inFlight[address]
	if a == nil {
		a = &addressTurns{}
		g.inFlight[address] = a
	}
	if a.waiting >= g.limits.AddressWaiting {
		t.tooMany = true
		g.refuse(t, time.Minute)
		return t
	}
	a.waiting++
	t.start = max(g.handedOut, a.next)
	a.next = t.start + 1
	t.seq = g.arrivals
	g.arrivals++
	heap.Push(&g.queue, t)
	g.dispatch(now)
	return t
}

// usedUp tells whether t's account or address has no failure left, and
// how long until one is free again. With running set, the sign-ins being
// checked right now count as failures (they may turn out to be).
func (g *signInGuard) usedUp(t *signInTurn, now time.Time, running bool) (time.Duration, bool) {
	var wait time.Duration
	over := false
	for _, c := range []struct {
		log *failureLog
		key string
	}{{g.accounts, t.account}, {g.addresses, t.address}} {
		if w, full := c.log.full(c.key, now, g.limits.Window, running); full {
			over = true
			wait = max(wait, w)
		}
	}
	return wait, over
}

func (g *signInGuard) refuse(t *signInTurn, wait time.Duration) {
	t.decided, t.admitted, t.retryAfter = true, false, max(wait, time.Second)
	close(t.ready)
}

// dispatch hands the free password checks to the waiting sign-ins in turn;
// a sign-in whose account or address has used up its failures by its turn
// is refused without taking a check.
func (g *signInGuard) dispatch(now time.Time) {
	for g.free > 0 && g.queue.Len() > 0 {
		t := heap.Pop(&g.queue).(*signInTurn)
		g.handedOut = max(g.handedOut, t.start)
		a := g.inFlight[t.address]
		a.waiting--
		if wait, over := g.usedUp(t, now, true); over {
			g.refuse(t, wait)
			g.forget(t.address, a)
			continue
		}
		a.running++
		g.free--
		g.accounts.begin(t.account)
		g.addresses.begin(t.address)
		t.decided, t.admitted = true, true
		close(t.ready)
	}
}

// forget drops an address with nothing waiting or being checked.
func (g *signInGuard) forget(address string, a *addressTurns) {
	if a.waiting == 0 && a.running == 0 {
		delete(g.inFlight, address)
	}
}

// finish records the outcome of an admitted sign-in's check and gives its
// place to the next.
func (g *signInGuard) finish(t *signInTurn, outcome signInOutcome) {
	g.mu.Lock()
	defer g.mu.Unlock()
	now := g.now()
	g.accounts.end(t.account, now, outcome == outcomeFailure, outcome == outcomeSuccess)
	g.addresses.end(t.address, now, outcome == outcomeFailure, false)
	if a := g.inFlight[t.address]; a != nil {
		a.running--
		g.forget(t.address, a)
	}
	g.free++
	g.dispatch(now)
}

// leaveQueue takes back a sign-in whose request ended while it waited; one
// admitted meanwhile gives its place back.
func (g *signInGuard) leaveQueue(t *signInTurn) {
	g.mu.Lock()
	if !t.decided {
		heap.Remove(&g.queue, t.index)
		a := g.inFlight[t.address]
		a.waiting--
		g.forget(t.address, a)
		t.decided = true
		close(t.ready)
		g.mu.Unlock()
		return
	}
	g.mu.Unlock()
	if t.admitted {
		g.finish(t, outcomeOther)
	}
}

// turnHeap orders the waiting sign-ins by start, then arrival.
type turnHeap []*signInTurn

func (h turnHeap) Len() int { return len(h) }
func (h turnHeap) Less(i, j int) bool {
	return h[i].start < h[j].start || (h[i].start == h[j].start && h[i].seq < h[j].seq)
}
func (h turnHeap) Swap(i, j int) {
	h[i], h[j] = h[j], h[i]
	h[i].index, h[j].index = i, j
}
func (h *turnHeap) Push(x any) {
	t := x.(*signInTurn)
	t.index = len(*h)
	*h = append(*h, t)
}
func (h *turnHeap) Pop() any {
	old := *h
	t := old[len(old)-1]
	old[len(old)-1] = nil
	*h = old[:len(old)-1]
	t.index = -1
	return t
}

// failureLog remembers, per key, the times of its recent failures (at most
// the limit's number, newest last) and its sign-ins being checked. Keys are
// kept in the order of their last change; past maxKeys the oldest goes.
type failureLog struct {
	limit, maxKeys int
	entries        map[string]*list.Element
	order          *list.List // of *failureEntry, most recent first
}

type failureEntry struct {
	key      string
	failures []int64 // unix nanoseconds, oldest first
	running  int
}

func newFailureLog(limit, maxKeys int) *failureLog {
	return &failureLog{limit: limit, maxKeys: maxKeys, entries: map[string]*list.Element{}, order: list.New()}
}

// get finds key's entry, dropping its failures older than the window.
func (l *failureLog) get(key string, now time.Time, window time.Duration) *failureEntry {
	el, ok := l.entries[key]
	if !ok {
		return nil
	}
	e := el.Value.(*failureEntry)
	cutoff := now.Add(-window).UnixNano()
	drop := 0
	for drop < len(e.failures) && e.failures[drop] <= cutoff {
		drop++
	}
	e.failures = e.failures[drop:]
	return e
}

// full tells whether key has used up its failures (with running, counting
// its sign-ins being checked as failures), and how long until the oldest
// failure leaves the window.
func (l *failureLog) full(key string, now time.Time, window time.Duration, running bool) (time.Duration, bool) {
	e := l.get(key, now, window)
	if e == nil {
		return 0, false
	}
	used := len(e.failures)
	if running {
		used += e.running
	}
	if used < l.limit {
		return 0, false
	}
	if len(e.failures) < l.limit {
		return time.Second, true // full only while its checks run
	}
	// once the oldest failure that fills the budget has left the window
	oldest := e.failures[max(0, len(e.failures)-l.limit)]
	return time.Duration(oldest + int64(window) - now.UnixNano()), true
}

func (l *failureLog) entry(key string) *failureEntry {
	if el, ok := l.entries[key]; ok {
		l.order.MoveToFront(el)
		return el.Value.(*failureEntry)
	}
	e := &failureEntry{key: key}
	l.entries[key] = l.order.PushFront(e)
	for l.order.Len() > l.maxKeys {
		last := l.order.Back()
		l.order.Remove(last)
		delete(l.entries, last.Value.(*failureEntry).key)
	}
	return e
}

func (l *failureLog) begin(key string) { l.entry(key).running++ }

// end closes a check of key: a failure is noted, a success clears the
// failures when reset is set. An entry with nothing left is forgotten.
func (l *failureLog) end(key string, now time.Time, failed, reset bool) {
	e := l.entry(key)
	e.running = max(0, e.running-1)
	switch {
	case failed:
		if len(e.failures) >= l.limit {
			e.failures = append(e.failures[:0], e.failures[len(e.failures)-l.limit+1:]...)
		}
		e.failures = append(e.failures, now.UnixNano())
	case reset:
		e.failures = nil
	}
	if len(e.failures) == 0 && e.running == 0 {
		l.order.Remove(l.entries[key])
		delete(l.entries, key)
	}
}

// size is the number of keys remembered.
func (l *failureLog) size() int { return len(l.entries) }
