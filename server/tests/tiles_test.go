package tests

import (
	"net/http"
	"os"
	"path/filepath"
	"testing"

	"github.com/pocketbase/pocketbase/tests"

	"torvela/server/tiles"
)

// newTilesApp is a fixture copy that serves the demo tiles as the server
// does.
func newTilesApp(t testing.TB) *tests.TestApp {
	app := newApp(t)
	opts := tiles.DefaultOptions()
	tiles.Register(app, &opts)
	return app
}

// Tiles are for signed-in clients only: a request without a token, with a
// token that is not valid or with one of an inactive account is refused
// before anything is drawn or stored.
func TestTilesNeedASession(t *testing.T) {
	const tile = "/osm-tiles/5/25/16.png"
	cacheEmpty := func(t testing.TB, app *tests.TestApp) {
		if entries, _ := os.ReadDir(filepath.Join(app.DataDir(), "tile_cache")); len(entries) != 0 {
			t.Errorf("a refused request left %d entries in the tile cache", len(entries))
		}
	}
	cases := []apiCase{
		{name: "signed out refused", method: http.MethodGet, url: tile, status: 401, check: cacheEmpty},
		{name: "inactive account refused", method: http.MethodGet, url: tile, as: "I", status: 401, check: cacheEmpty},
		{name: "deactivated account refused", method: http.MethodGet, url: tile, as: "A", before: deactivate("A"), status: 401,
			check: cacheEmpty},
		{name: "deep tile signed out refused", method: http.MethodGet, url: "/osm-tiles/19/0/0.png", status: 401},
		{name: "User", method: http.MethodGet, url: tile, as: "B", status: 200, want: []string{"\x89PNG"}},
		{name: "Pusat", method: http.MethodGet, url: tile, as: "P", status: 200, want: []string{"\x89PNG"}},
		{name: "PocketBase superuser", method: http.MethodGet, url: tile, as: "SU", status: 200, want: []string{"\x89PNG"}},
		{name: "a tile outside the range is still unknown", method: http.MethodGet, url: "/osm-tiles/20/0/0.png", as: "B", status: 404,
			want: []string{"404 page not found"}},
	}
	for i := range cases {
		cases[i].factory = newTilesApp
	}
	run(t, cases)
}
