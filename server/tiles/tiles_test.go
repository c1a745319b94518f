package tiles

import (
	"bytes"
	"fmt"
	"image"
	"image/color"
	"image/png"
	"io/fs"
	"net/http"
	"net/http/httptest"
	"os"
	"path/filepath"
	"slices"
	"strings"
	"testing"
	"time"
)

func newServer(t *testing.T) (*httptest.Server, string) {
	t.Helper()
	land, err := EmbeddedLand()
	if err != nil {
		t.Fatal(err)
	}
	dir := t.TempDir()
	mux := http.NewServeMux()
	mux.Handle("GET "+Route, NewHandler(land, filepath.Join(dir, "tile_cache"), DefaultOptions()))
	srv := httptest.NewServer(mux)
	t.Cleanup(srv.Close)
	return srv, dir
}

func get(t *testing.T, srv *httptest.Server, path string) (int, []byte, http.Header) {
	t.Helper()
	resp, err := http.Get(srv.URL + path)
	if err != nil {
		t.Fatal(err)
	}
	defer resp.Body.Close()
	var buf bytes.Buffer
	_, _ = buf.ReadFrom(resp.Body)
	return resp.StatusCode, buf.Bytes(), resp.Header
}

// Counts the pixels of the sea colour, the land colour and the rest (the
// anti-aliased coast between them).
func census(t *testing.T, data []byte) (sea, land, other int) {
	t.Helper()
	img, err := png.Decode(bytes.NewReader(data))
	if err != nil {
		t.Fatalf("not a PNG: %v", err)
	}
	if img.Bounds() != image.Rect(0, 0, TileSize, TileSize) {
		t.Fatalf("tile is %v, want 256x256", img.Bounds())
	}
	for y := 0; y < TileSize; y++ {
		for x := 0; x < TileSize; x++ {
			c := color.RGBAModel.Convert(img.At(x, y)).(color.RGBA)
			switch c {
			case SeaColor:
				sea++
			case LandColor:
				land++
			default:
				other++
			}
		}
	}
	return
}

func TestTilesShowLandAndSea(t *testing.T) {
	srv, _ := newServer(t)
	cases := []struct {
		name, path      string
		minLand, minSea int // in pixels of 65,536
	}{
		// Lon 22.5..33.75, lat 0..11.2: Sudan, South Sudan, the Congo basin.
		{"inland Africa", "/osm-tiles/5/18/15.png", 65536, 0},
		// Lon -33.75..-22.5, lat -32..-41: the open South Atlantic.
		{"South Atlantic", "/osm-tiles/5/13/20.png", 0, 65536},
		// Lon 101.25..112.5, lat -5.6..-11.2: the Java Sea, Java and the Indian Ocean.
		{"Java", "/osm-tiles/5/25/16.png", 2000, 20000},
		// Zoom 12 inside Borneo (lon 114.0, lat 0.5).
		{"Borneo at zoom 12", "/osm-tiles/12/3345/2042.png", 65536, 0},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			status, body, header := get(t, srv, c.path)
			if status != http.StatusOK {
				t.Fatalf("status %d, want 200", status)
			}
			if ct := header.Get("Content-Type"); ct != "image/png" {
				t.Errorf("Content-Type %q", ct)
			}
			sea, land, other := census(t, body)
			if land < c.minLand || sea < c.minSea {
				t.Errorf("sea %d, land %d, coast %d pixels; want land >= %d and sea >= %d",
					sea, land, other, c.minLand, c.minSea)
			}
			if c.minLand == 65536 || c.minSea == 65536 {
				return
			}
			if other == 0 {
				t.Errorf("a coast tile without anti-aliased coast pixels")
			}
		})
	}
}

func TestRenderedTilesAreKeptOnDisk(t *testing.T) {
	srv, dir := newServer(t)
	status, body, _ := get(t, srv, "/osm-tiles/6/52/32.png")
	if status != http.StatusOK {
		t.Fatalf("status %d", status)
	}
	path := filepath.Join(dir, "tile_cache", "6", "52", "32.png")
	cached, err := os.ReadFile(path)
	if err != nil {
		t.Fatalf("tile not cached: %v", err)
	}
	if !bytes.Equal(cached, body) {
		t.Fatalf("cached bytes differ from the answer")
	}
	// The next answer comes from the file, not from a new rendering.
	marker := []byte("cached tile marker")
	if err := os.WriteFile(path, marker, 0o644); err != nil {
		t.Fatal(err)
	}
	if _, again, _ := get(t, srv, "/osm-tiles/6/52/32.png"); !bytes.Equal(again, marker) {
		t.Fatalf("second answer was rendered again instead of read from the cache")
	}
}

func TestBadTilePathsAreNotFound(t *testing.T) {
	srv, dir := newServer(t)
	paths := []string{
		"/osm-tiles/20/0/0.png",          // above the zoom range
		"/osm-tiles/-1/0/0.png",          // negative zoom
		"/osm-tiles/3/8/0.png",           // x outside the 8 tiles of zoom 3
		"/osm-tiles/3/0/8.png",           // y outside
		"/osm-tiles/3/0/0.jpg",           // not a PNG name
		"/osm-tiles/3/0/0",               // no extension
		"/osm-tiles/3/0/0.png.png",       // double extension
		"/osm-tiles/03/0/0.png",          // leading zero
		"/osm-tiles/a/0/0.png",           // not a number
		"/osm-tiles/3/0x1/0.png",         // hexadecimal
		"/osm-tiles/3/99999999999/0.png", // too long a number
		"/osm-tiles/3/0/%2e%2e.png",      // escaped dots
		"/osm-tiles/3/..%2f..%2f/0.png",  // escaped traversal
		"/osm-tiles/3/0/0.png/extra",     // extra segment
		"/osm-tiles/3/0",                 // missing segment
	}
	for _, p := range paths {
		status, _, _ := get(t, srv, p)
		if status != http.StatusNotFound {
			t.Errorf("%s: status %d, want 404", p, status)
		}
	}
	// Nothing was written for any of them.
	entries, _ := os.ReadDir(filepath.Join(dir, "tile_cache"))
	if len(entries) != 0 {
		t.Errorf("the cache folder has %d entries after bad requests", len(entries))
	}
}

func TestParseTileLimits(t *testing.T) {
	cases := []struct {
		z, x, y string
		ok      bool
	}{
		{"0", "0", "0.png", true},
		{"0", "1", "0.png", false},
		{"19", "524287", "524287.png", true},
		{"19", "524288", "0.png", false},
		{"18", "262143", "0.png", true},
	}
	for _, c := range cases {
		if _, _, _, ok := ParseTile(c.z, c.x, c.y); ok != c.ok {
			t.Errorf("ParseTile(%s, %s, %s) = %v, want %v", c.z, c.x, c.y, ok, c.ok)
		}
	}
}

// A line of one tile row that stands out from both rows around it over
// half the tile's width is a rasterizer streak, not a coast.
func TestTilesHaveNoStreaks(t *testing.T) {
	land, err := EmbeddedLand()
	if err != nil {
		t.Fatal(err)
	}
	type tile struct{ z, x, y int }
	var tiles []tile
	// The whole world at zoom 3 (rings across the antimeridian: Fiji,
	// Chukotka) and South-East Asia down to zoom 6.
	for x := 0; x < 8; x++ {
		for y := 0; y < 8; y++ {
			tiles = append(tiles, tile{3, x, y})
		}
	}
	for z := 4; z <= 6; z++ {
		scale := 1 << (z - 4)
		for x := 12 * scale; x < 15*scale; x++ {
			for y := 7 * scale; y < 10*scale; y++ {
				tiles = append(tiles, tile{z, x, y})
			}
		}
	}
	for _, tl := range tiles {
		img := RenderTile(land, tl.z, tl.x, tl.y)
		for row := 1; row < TileSize-1; row++ {
			odd := 0
			for col := 0; col < TileSize; col++ {
				above, here, below := img.RGBAAt(col, row-1), img.RGBAAt(col, row), img.RGBAAt(col, row+1)
				if above == below && here != above {
					odd++
				}
			}
			if odd > TileSize/2 {
				t.Fatalf("tile %d/%d/%d: row %d differs from its neighbours in %d pixels", tl.z, tl.x, tl.y, row, odd)
			}
		}
	}
}

// tileAt is the tile of zoom z holding the point (lon, lat).
func tileAt(z int, lon, lat float64) (int, int) {
	wx, wy := ProjectLonLat(lon, lat)
	scale := float64(int64(worldSize) >> z)
	return int(wx / scale), int(wy / scale)
}

func tilePath(z, x, y int) string { return fmt.Sprintf("/osm-tiles/%d/%d/%d.png", z, x, y) }

func cachedFiles(t *testing.T, dir string) map[string]bool {
	t.Helper()
	out := map[string]bool{}
	_ = filepath.WalkDir(dir, func(path string, d fs.DirEntry, err error) error {
		if err == nil && !d.IsDir() {
			rel, _ := filepath.Rel(dir, path)
			out["/osm-tiles/"+filepath.ToSlash(rel)] = true
		}
		return nil
	})
	return out
}

// Tiles up to the cache's deepest zoom are kept; deeper ones are drawn for
// each request and leave nothing on disk.
func TestOnlyShallowTilesAreKept(t *testing.T) {
	land, err := EmbeddedLand()
	if err != nil {
		t.Fatal(err)
	}
	dir := t.TempDir()
	h := NewHandler(land, dir, Options{CacheMB: 16, MaxCachedZoom: 10})
	mux := http.NewServeMux()
	mux.Handle("GET "+Route, h)
	srv := httptest.NewServer(mux)
	defer srv.Close()
	var want []string
	for z := 8; z <= 19; z++ {
		x, y := tileAt(z, 110.4, -7.0) // the north coast of Java
		p := tilePath(z, x, y)
		status, body, header := get(t, srv, p)
		if status != http.StatusOK || len(body) == 0 {
			t.Fatalf("%s: status %d", p, status)
		}
		if cc := header.Get("Cache-Control"); !strings.HasPrefix(cc, "private") {
			t.Errorf("%s: Cache-Control %q lets shared caches keep the tile", p, cc)
		}
		if z <= 10 {
			want = append(want, p)
		}
	}
	got := cachedFiles(t, dir)
	if len(got) != len(want) {
		t.Errorf("cached %v, want %v", got, want)
	}
	for _, p := range want {
		if !got[p] {
			t.Errorf("%s not cached", p)
		}
	}
}

// The cache stays within its bound, the least recently used tile going
// first, also across a restart; a restart clears what may no longer be
// kept.
func TestCacheDropsTheLeastRecentlyUsed(t *testing.T) {
	land, err := EmbeddedLand()
	if err != nil {
		t.Fatal(err)
	}
	dir := t.TempDir()
	newHandler := func(blocks int64) *Handler {
		h := NewHandler(land, "", Options{MaxCachedZoom: 10})
		h.cache = openDiskCache(dir, blocks*cacheBlock, 10)
		return h
	}
	// four tiles of the open Indian Ocean at zoom 10: one block each
	var keys [][3]int
	for i := 0; i < 4; i++ {
		x, y := tileAt(10, 80.0+float64(i), -20.0)
		keys = append(keys, [3]int{10, x, y})
	}
	kept := func(want ...int) {
		t.Helper()
		got := cachedFiles(t, dir)
		for i, k := range keys {
			p := tilePath(k[0], k[1], k[2])
			if got[p] != slices.Contains(want, i) {
				t.Errorf("tile %d kept: %v, want %v", i, got[p], !got[p])
			}
		}
	}
	h := newHandler(3)
	step := func(i int) {
		t.Helper()
		if _, err := h.Tile(keys[i][0], keys[i][1], keys[i][2]); err != nil {
			t.Fatal(err)
		}
		time.Sleep(20 * time.Millisecond) // distinct file times
	}
	step(0)
	step(1)
	step(2)
	kept(0, 1, 2)
	step(0) // used again
	step(3) // over the bound: tile 1 is the least recently used
	kept(0, 2, 3)
	if n, used := h.cache.stats(); n != 3 || used != 3*cacheBlock {
		t.Errorf("index holds %d tiles, %d bytes", n, used)
	}

	// A restart with a smaller bound keeps the most recently used.
	if err := os.WriteFile(filepath.Join(dir, "10", ".tile-123"), []byte("half written"), 0o644); err != nil {
		t.Fatal(err)
	}
	deep := filepath.Join(dir, "12", "1", "1.png")
	if err := os.MkdirAll(filepath.Dir(deep), 0o755); err != nil {
		t.Fatal(err)
	}
	if err := os.WriteFile(deep, []byte("from a deeper cache"), 0o644); err != nil {
		t.Fatal(err)
	}
	h = newHandler(2)
	kept(0, 3)
	got := cachedFiles(t, dir)
	if len(got) != 2 {
		t.Errorf("after the restart the cache holds %v", got)
	}
}

// A tile all of one colour is the shared encoding of that colour; a coast
// tile is drawn.
func TestSolidTilesAreShared(t *testing.T) {
	land, err := EmbeddedLand()
	if err != nil {
		t.Fatal(err)
	}
	x, y := tileAt(14, 80.0, -20.0) // open sea
	sea1, err := DrawTile(land, 14, x, y)
	if err != nil {
		t.Fatal(err)
	}
	sea2, err := DrawTile(land, 14, x+1, y)
	if err != nil {
		t.Fatal(err)
	}
	if &sea1[0] != &sea2[0] {
		t.Error("two open-sea tiles were encoded separately")
	}
	if s, l, o := census(t, sea1); s != TileSize*TileSize || l != 0 || o != 0 {
		t.Errorf("open-sea tile: sea %d, land %d, other %d", s, l, o)
	}
	coast, err := DrawTile(land, 5, 25, 16) // Java
	if err != nil {
		t.Fatal(err)
	}
	if s, l, _ := census(t, coast); s == 0 || l == 0 {
		t.Errorf("coast tile: sea %d, land %d", s, l)
	}
}

// Drawing a tile, by zoom level, against reading a kept one: the figures
// behind DefaultMaxCachedZoom. go test ./tiles -run - -bench Tile
func BenchmarkTile(b *testing.B) {
	land, err := EmbeddedLand()
	if err != nil {
		b.Fatal(err)
	}
	for _, z := range []int{4, 6, 8, 9, 10, 11, 12, 14, 16, 19} {
		b.Run(fmt.Sprintf("draw/z%d", z), func(b *testing.B) {
			solid := 0
			for i := 0; i < b.N; i++ {
				// points over Indonesia, a new one each time
				lon := 95 + float64((i*7919)%4600)/100
				lat := -11 + float64((i*104729)%1700)/100
				x, y := tileAt(z, lon, lat)
				data, err := DrawTile(land, z, x, y)
				if err != nil {
					b.Fatal(err)
				}
				for _, shared := range solidTiles {
					if len(shared) > 0 && &data[0] == &shared[0] {
						solid++
					}
				}
			}
			b.ReportMetric(float64(solid)/float64(b.N), "solid/op")
		})
	}
	b.Run("read-kept", func(b *testing.B) {
		c := openDiskCache(b.TempDir(), 1<<30, 19)
		data, _ := DrawTile(land, 5, 25, 16)
		c.put([3]int{5, 25, 16}, data)
		b.ResetTimer()
		for i := 0; i < b.N; i++ {
			if _, ok := c.get([3]int{5, 25, 16}); !ok {
				b.Fatal("not kept")
			}
		}
	})
}
