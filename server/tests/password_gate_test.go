package tests

import (
	"bytes"
	"encoding/json"
	"net/http"
	"net/http/httptest"
	"runtime"
	"sync"
	"sync/atomic"
	"testing"
	"time"

	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
)

// Many sign-ins at once: every one succeeds, and no more password checks
// run at the same time than half the cores (at least one), so a rush of
// sign-ins leaves the other requests a core.
func TestPasswordChecksAtOnce(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()

	var inside, most atomic.Int32
	// bound after the server's own hooks: runs inside the gate, around the check
	app.OnRecordAuthWithPasswordRequest().BindFunc(func(e *core.RecordAuthWithPasswordRequestEvent) error {
		n := inside.Add(1)
		for {
			m := most.Load()
			if n <= m || most.CompareAndSwap(m, n) {
				break
			}
		}
		time.Sleep(30 * time.Millisecond)
		defer inside.Add(-1)
		return e.Next()
	})

	srv := serveApp(t, app)
	defer srv.Close()

	const signIns = 8
	var wg sync.WaitGroup
	status := make([]int, signIns)
	for i := range signIns {
		wg.Add(1)
		go func() {
			defer wg.Done()
			body, _ := json.Marshal(map[string]string{"identity": fx.email["A"], "password": fx.pass["A"]})
			resp, err := http.Post(srv.URL+"/api/collections/users/auth-with-password", "application/json", bytes.NewReader(body))
			if err != nil {
				t.Error(err)
				return
			}
			resp.Body.Close()
			status[i] = resp.StatusCode
		}()
	}
	wg.Wait()
	for i, s := range status {
		if s != http.StatusOK {
			t.Errorf("sign-in %d: status %d", i, s)
		}
	}
	if want := int32(max(1, runtime.GOMAXPROCS(0)/2)); most.Load() != want {
		t.Errorf("%d password checks at once, want %d", most.Load(), want)
	}
}

// serveApp serves app's routes (with the server's hooks) on a loopback
// test server, for requests that must reach one app together.
func serveApp(t testing.TB, app *tests.TestApp) *httptest.Server {
	t.Helper()
	router, err := apis.NewRouter(app)
	if err != nil {
		t.Fatal(err)
	}
	serveEvent := &core.ServeEvent{App: app, Router: router}
	if err := app.OnServe().Trigger(serveEvent, func(e *core.ServeEvent) error { return nil }); err != nil {
		t.Fatal(err)
	}
	mux, err := router.BuildMux()
	if err != nil {
		t.Fatal(err)
	}
	return httptest.NewServer(mux)
}
