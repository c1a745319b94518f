package tests

import (
	"bytes"
	"context"
	"encoding/json"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/http/httptest"
	"slices"
	"strconv"
	"strings"
	"sync"
	"sync/atomic"
	"testing"
	"time"

	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
)

const tooManyFailures = "Too many failed sign-in attempts; try again in "

// signInVia serves password sign-ins against app one after another, each
// from the client address given (and with the headers given).
func signInVia(t testing.TB, app *tests.TestApp) func(collection, identity, password, from string, headers map[string]string) (int, string, http.Header) {
	t.Helper()
	router, err := apis.NewRouter(app)
	if err != nil {
		t.Fatal(err)
	}
	var mux http.Handler
	if err := app.OnServe().Trigger(&core.ServeEvent{App: app, Router: router}, func(e *core.ServeEvent) error {
		m, err := e.Router.BuildMux()
		mux = m
		return err
	}); err != nil {
		t.Fatal(err)
	}
	return func(collection, identity, password, from string, headers map[string]string) (int, string, http.Header) {
		body, _ := json.Marshal(map[string]string{"identity": identity, "password": password})
		req := httptest.NewRequest(http.MethodPost, "/api/collections/"+collection+"/auth-with-password", bytes.NewReader(body))
		req.Header.Set("Content-Type", "application/json")
		for k, v := range headers {
			req.Header.Set(k, v)
		}
		req.RemoteAddr = from + ":40000"
		rec := httptest.NewRecorder()
		mux.ServeHTTP(rec, req)
		return rec.Code, rec.Body.String(), rec.Header()
	}
}

// Failed sign-ins are limited per account and per address: a guesser gets
// five tries at an account, then even the right password is refused for a
// quarter of an hour, from any address; superusers alike. A correct
// password is never a failure and clears the account's; an address's
// thirty failures stop its sign-ins, whatever address headers the client
// sends (no proxy is trusted).
func TestSignInLimitsOverHTTP(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	signIn := signInVia(t, app)
	type step struct {
		what                string
		collection, account string // a fixture account, or an identity without one
		password            string // "right", or a wrong one
		from                string
		headers             map[string]string
		times               int
		status              int
	}
	forged := func(i int) map[string]string {
		ip := fmt.Sprintf("192.0.2.%d", i%250+1)
		return map[string]string{"X-Forwarded-For": ip, "X-Real-IP": ip, "Forwarded": "for=" + ip}
	}
	steps := []step{
		{"right passwords are not failures", "users", "A", "right", "198.51.100.1", nil, 8, 200},
		{"five wrong passwords are checked", "users", "A", "guess", "198.51.100.1", nil, 5, 400},
		{"the sixth is refused", "users", "A", "guess", "198.51.100.2", nil, 1, 429},
		{"so is the right one, from anywhere", "users", "A", "right", "198.51.100.3", nil, 1, 429},
		{"another account of the same address signs in", "users", "B", "right", "198.51.100.1", nil, 1, 200},
		{"a superuser's five wrong passwords", "_superusers", "SU", "guess", "198.51.100.4", nil, 5, 400},
		{"then the superuser's right one is refused", "_superusers", "SU", "right", "198.51.100.4", nil, 1, 429},
		{"four wrong", "users", "C", "guess", "198.51.100.5", nil, 4, 400},
		{"a right one clears them", "users", "C", "right", "198.51.100.5", nil, 1, 200},
		{"four wrong again", "users", "C", "guess", "198.51.100.5", nil, 4, 400},
		{"and the right one", "users", "C", "right", "198.51.100.5", nil, 1, 200},
	}
	for i := range 30 {
		steps = append(steps, step{"an address's thirty failures on made-up accounts", "users",
			fmt.Sprintf("made.up.%d@torvela.test", i), "guess", "203.0.113.9", forged(i), 1, 400})
	}
	steps = append(steps,
		step{"then its right passwords are refused too, whatever it claims", "users", "H1", "right", "203.0.113.9", forged(99), 1, 429},
		step{"another address is not", "users", "H1", "right", "203.0.113.10", nil, 1, 200},
	)
	for _, s := range steps {
		identity, password := s.account, s.password
		if email, ok := fx.email[s.account]; ok {
			identity = email
		}
		if password == "right" {
			password = fx.pass[s.account]
		}
		for n := range s.times {
			status, body, header := signIn(s.collection, identity, password, s.from, s.headers)
			if status != s.status {
				t.Fatalf("%s (%s, try %d): status %d, want %d: %s", s.what, s.account, n+1, status, s.status, body)
			}
			if status == 429 {
				if !strings.Contains(body, tooManyFailures+"15 minutes.") {
					t.Fatalf("%s: the refusal says %s", s.what, body)
				}
				if ra, err := strconv.Atoi(header.Get("Retry-After")); err != nil || ra < 800 || ra > 900 {
					t.Fatalf("%s: Retry-After %q", s.what, header.Get("Retry-After"))
				}
			}
		}
	}
}

// A flood of wrong passwords from one address does not stall the sign-in
// of an officer at another: the flood waits behind it, and its failures
// stop it before most of it costs a password check. Measured on a real
// HTTP server on loopback, the flood from 127.0.0.1 and the officer from
// 127.0.0.2.
func TestSignInBesideAFlood(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()
	var checks atomic.Int32
	// bound after the server's hooks: runs only for a sign-in let through
	// to its password check
	app.OnRecordAuthWithPasswordRequest().BindFunc(func(e *core.RecordAuthWithPasswordRequestEvent) error {
		checks.Add(1)
		return e.Next()
	})
	srv := serveApp(t, app)
	defer srv.Close()

	from := func(ip string) *http.Client {
		dialer := &net.Dialer{LocalAddr: &net.TCPAddr{IP: net.ParseIP(ip)}, Timeout: 5 * time.Second}
		return &http.Client{Timeout: 60 * time.Second, Transport: &http.Transport{
			DialContext: dialer.DialContext, MaxIdleConnsPerHost: 200,
		}}
	}
	flooder, officer := from("127.0.0.1"), from("127.0.0.2")
	signIn := func(c *http.Client, identity, password string) (int, string, time.Duration) {
		body, _ := json.Marshal(map[string]string{"identity": identity, "password": password})
		start := time.Now()
		resp, err := c.Post(srv.URL+"/api/collections/users/auth-with-password", "application/json", bytes.NewReader(body))
		if err != nil {
			t.Error(err)
			return 0, "", 0
		}
		answer, _ := io.ReadAll(resp.Body)
		resp.Body.Close()
		return resp.StatusCode, string(answer), time.Since(start)
	}

	// the officer's sign-in alone, its usual time (median of three)
	var alone []time.Duration
	for range 3 {
		status, body, took := signIn(officer, fx.email["A"], fx.pass["A"])
		if status != 200 {
			t.Fatalf("sign-in alone: %d %s", status, body)
		}
		alone = append(alone, took)
	}
	slices.Sort(alone)
	usual := alone[1]
	checksBefore := checks.Load()

	const flood = 100
	statuses := make([]int, flood)
	bodies := make([]string, flood)
	var wg sync.WaitGroup
	for i := range flood {
		wg.Add(1)
		go func() {
			defer wg.Done()
			statuses[i], bodies[i], _ = signIn(flooder, fmt.Sprintf("guess.%d@torvela.test", i), "wrong password")
		}()
	}
	// once the flood is under way
	ctx, cancel := context.WithTimeout(context.Background(), 30*time.Second)
	defer cancel()
	for checks.Load() < checksBefore+3 && ctx.Err() == nil {
		time.Sleep(time.Millisecond)
	}
	status, body, beside := signIn(officer, fx.email["A"], fx.pass["A"])
	wg.Wait()
	if status != 200 {
		t.Fatalf("the officer's sign-in beside the flood: %d %s", status, body)
	}
	floodChecks := int(checks.Load()-checksBefore) - 1
	refused, wrong := 0, 0
	for i, s := range statuses {
		switch s {
		case 429:
			refused++
			if !strings.Contains(bodies[i], tooManyFailures) {
				t.Fatalf("a refusal says %s", bodies[i])
			}
		case 400:
			wrong++
		default:
			t.Fatalf("flood sign-in %d: %d %s", i, s, bodies[i])
		}
	}
	t.Logf("officer alone %v, beside the flood %v; flood: %d checked, %d refused", usual, beside, floodChecks, refused)
	if limit := 5*usual + 250*time.Millisecond; beside > limit {
		t.Errorf("the officer's sign-in took %v beside the flood, %v alone (bound %v)", beside, usual, limit)
	}
	if floodChecks != wrong || refused < flood/2 || floodChecks > 30 {
		t.Errorf("flood: %d password checks, %d answered wrong, %d refused: want at most the address's 30 checked and the rest refused",
			floodChecks, wrong, refused)
	}
}
