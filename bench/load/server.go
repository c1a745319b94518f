package main

import (
	"bytes"
	"errors"
	"fmt"
	"image"
	"image/color"
	"image/jpeg"
	"io"
	"math/rand/v2"
	"net"
	"net/http"
	"os"
	"os/exec"
	"path/filepath"
	"runtime"
	"strconv"
	"strings"
	"sync"
	"syscall"
	"time"
)

func numCPU() int { return runtime.NumCPU() }

// buildServer builds the server as the project's build does: the demo map
// tiles' land outlines first when they are missing (from tools/, installed
// by scripts/setup), so that the map's tiles are served.
func buildServer(src, bin string) error {
	land := filepath.Join(src, "tiles", "landdata", "land.bin")
	if _, err := os.Stat(land); err != nil {
		atlas := filepath.Join(src, "..", "tools", "node_modules", "world-atlas", "land-10m.json")
		if _, err := os.Stat(atlas); err != nil {
			return fmt.Errorf("map tiles: %s is missing (run scripts/setup)", atlas)
		}
		cmd := exec.Command("go", "run", "./tiles/landgen", "-in", atlas, "-out", "tiles/landdata/land.bin")
		cmd.Dir = src
		cmd.Env = append(os.Environ(), "CGO_ENABLED=0")
		cmd.Stdout, cmd.Stderr = os.Stdout, os.Stderr
		if err := cmd.Run(); err != nil {
			return fmt.Errorf("map tiles' land outlines: %w", err)
		}
	}
	cmd := exec.Command("go", "build", "-o", bin, ".")
	cmd.Dir = src
	cmd.Env = append(os.Environ(), "CGO_ENABLED=0")
	cmd.Stdout, cmd.Stderr = os.Stdout, os.Stderr
	if err := cmd.Run(); err != nil {
		return fmt.Errorf("build the server in %s: %w", src, err)
	}
	return nil
}

// seedServer fills a new data folder: benchmark field records and the
// load-test accounts, regions of the demo places only.
func seedServer(bin, dir string, size, officers, labs, pusat int, creds string) error {
	if err := os.MkdirAll(dir, 0o700); err != nil {
		return err
	}
	cmd := exec.Command(bin, "seed", "--dir", dir, "--no-regions", "--size", strconv.Itoa(size),
		"--officers", strconv.Itoa(officers), "--lab-accounts", strconv.Itoa(labs),
		"--pusat-accounts", strconv.Itoa(pusat), "--credentials", creds)
	cmd.Env = append(os.Environ(), "TORVELA_SUPERUSER_EMAIL=root@load.torvela.test", "TORVELA_SUPERUSER_PASSWORD=")
	var out bytes.Buffer
	cmd.Stdout, cmd.Stderr = &out, &out
	if err := cmd.Run(); err != nil {
		return fmt.Errorf("seed: %w\n%s", err, out.String())
	}
	return nil
}

func freePort() (int, error) {
	l, err := net.Listen("tcp", "127.0.0.1:0")
	if err != nil {
		return 0, err
	}
	defer l.Close()
	return l.Addr().(*net.TCPAddr).Port, nil
}

// server is the server process of one data size, on loopback, watched for
// its memory: past the limit it is stopped (and the level reports it).
type server struct {
	cmd      *exec.Cmd
	base     string
	pprof    string
	log      *os.File
	mu       sync.Mutex
	peak     int64
	stopped  string
	exited   chan struct{}
	stopOnce sync.Once
}

func startServer(bin, dir string, maxRSS int64) (*server, error) {
	port, err := freePort()
	if err != nil {
		return nil, err
	}
	pport, err := freePort()
	if err != nil {
		return nil, err
	}
	logf, err := os.Create(filepath.Join(dir, "server.log"))
	if err != nil {
		return nil, err
	}
	s := &server{base: fmt.Sprintf("http://127.0.0.1:%d", port), pprof: fmt.Sprintf("127.0.0.1:%d", pport),
		log: logf, exited: make(chan struct{})}
	s.cmd = exec.Command(bin, "serve", "--dir", dir, "--http", fmt.Sprintf("127.0.0.1:%d", port))
	s.cmd.Env = append(os.Environ(), "TORVELA_PPROF_ADDR="+s.pprof)
	s.cmd.Stdout, s.cmd.Stderr = logf, logf
	if err := s.cmd.Start(); err != nil {
		return nil, err
	}
	go func() {
		err := s.cmd.Wait()
		s.mu.Lock()
		if s.stopped == "" {
			s.stopped = fmt.Sprintf("exited: %v", err)
		}
		s.mu.Unlock()
		close(s.exited)
	}()
	go s.watch(maxRSS)
	deadline := time.Now().Add(2 * time.Minute)
	for time.Now().Before(deadline) {
		resp, err := http.Get(s.base + "/api/health")
		if err == nil {
			resp.Body.Close()
			if resp.StatusCode == 200 {
				return s, nil
			}
		}
		if s.dead() {
			break
		}
		time.Sleep(200 * time.Millisecond)
	}
	s.stop()
	return nil, fmt.Errorf("the server did not start (see %s)", logf.Name())
}

// rss is the server's resident memory in bytes (0 when unknown).
func (s *server) rss() int64 {
	b, err := os.ReadFile(fmt.Sprintf("/proc/%d/status", s.cmd.Process.Pid))
	if err != nil {
		return 0
	}
	for _, line := range strings.Split(string(b), "\n") {
		if strings.HasPrefix(line, "VmRSS:") {
			f := strings.Fields(line)
			if len(f) >= 2 {
				kb, _ := strconv.ParseInt(f[1], 10, 64)
				return kb << 10
			}
		}
	}
	return 0
}

func (s *server) watch(maxRSS int64) {
	t := time.NewTicker(250 * time.Millisecond)
	defer t.Stop()
	for {
		select {
		case <-s.exited:
			return
		case <-t.C:
			r := s.rss()
			s.mu.Lock()
			s.peak = max(s.peak, r)
			s.mu.Unlock()
			if r > maxRSS {
				s.kill(fmt.Sprintf("stopped by the bench: %d MB resident, over the limit of %d MB", r>>20, maxRSS>>20))
				return
			}
		}
	}
}

// peakRSS returns the highest resident memory seen since the last call.
func (s *server) peakRSS() int64 {
	s.mu.Lock()
	defer s.mu.Unlock()
	p := s.peak
	s.peak = 0
	return p
}

func (s *server) kill(why string) {
	s.mu.Lock()
	if s.stopped == "" {
		s.stopped = why
	}
	s.mu.Unlock()
	s.cmd.Process.Kill()
}

func (s *server) dead() bool {
	select {
	case <-s.exited:
		return true
	default:
		return false
	}
}

func (s *server) why() string {
	s.mu.Lock()
	defer s.mu.Unlock()
	return s.stopped
}

func (s *server) stop() {
	s.stopOnce.Do(func() {
		if !s.dead() {
			s.mu.Lock()
			s.stopped = "stopped at the end"
			s.mu.Unlock()
			s.cmd.Process.Signal(syscall.SIGTERM)
			select {
			case <-s.exited:
			case <-time.After(20 * time.Second):
				s.cmd.Process.Kill()
				<-s.exited
			}
		}
		s.log.Close()
	})
}

// profile writes the server's profiles over d next to base: CPU time
// (base-cpu.pprof), and waits on channels and locks (base-block.pprof,
// base-mutex.pprof; the server samples them while its profiler is on).
func (s *server) profile(base string, d time.Duration) error {
	secs := max(1, int(d.Seconds()))
	kinds := map[string]string{"cpu": "profile", "block": "block", "mutex": "mutex"}
	errs := make(chan error, len(kinds))
	for name, endpoint := range kinds {
		go func() {
			errs <- s.fetchProfile(fmt.Sprintf("http://%s/debug/pprof/%s?seconds=%d", s.pprof, endpoint, secs),
				base+"-"+name+".pprof", d+time.Minute)
		}()
	}
	var first error
	for range kinds {
		if err := <-errs; err != nil && first == nil {
			first = err
		}
	}
	return first
}

func (s *server) fetchProfile(url, path string, timeout time.Duration) error {
	resp, err := (&http.Client{Timeout: timeout}).Get(url)
	if err != nil {
		return err
	}
	defer resp.Body.Close()
	if resp.StatusCode != 200 {
		return fmt.Errorf("%s: status %d", url, resp.StatusCode)
	}
	f, err := os.Create(path)
	if err != nil {
		return err
	}
	defer f.Close()
	_, err = io.Copy(f, resp.Body)
	return err
}

func superuserToken(c *client, accounts map[string][]account) (string, error) {
	su := accounts["_superusers"]
	if len(su) == 0 {
		return "", fmt.Errorf("no superuser in the credentials file")
	}
	var out struct {
		Token string `json:"token"`
	}
	err := c.postJSON("admin", "/api/collections/_superusers/auth-with-password", "",
		map[string]string{"identity": su[0].Email, "password": su[0].Password}, &out)
	return out.Token, err
}

// prepareWorld reads what every account shares: reference ids, the newest
// change of each reference table (the officers' copies hold it already)
// and how many rows the mirrored collections have.
func prepareWorld(c *client, root string, photo []byte, noFeed bool) (*world, error) {
	w := &world{masterSince: map[string]string{}, indexRows: map[string]int{}, photo: photo, year: time.Now().UTC().Year()}
	ids := func(col string) ([]string, error) {
		r, err := c.list("admin", col, root, listQuery{Page: 1, PerPage: 500, Fields: "id", SkipTotal: true})
		if err != nil {
			return nil, err
		}
		var out []string
		for _, it := range r.Items {
			out = append(out, fmt.Sprint(it["id"]))
		}
		if len(out) == 0 {
			return nil, fmt.Errorf("%s is empty", col)
		}
		return out, nil
	}
	var err error
	if w.ecosystems, err = ids("fit_ekosistem"); err != nil {
		return nil, err
	}
	if w.plants, err = ids("fit_tanaman"); err != nil {
		return nil, err
	}
	if w.parts, err = ids("fit_bagian_sampel"); err != nil {
		return nil, err
	}
	if w.targets, err = ids("fit_opt_target"); err != nil {
		return nil, err
	}
	for _, t := range masterTables {
		r, err := c.list("admin", t, root, listQuery{Page: 1, PerPage: 1, Sort: "-updated", Fields: "updated", SkipTotal: true})
		if err != nil {
			return nil, err
		}
		w.masterSince[t] = "2000-01-01 00:00:00.000Z"
		if len(r.Items) > 0 {
			w.masterSince[t] = fmt.Sprint(r.Items[0]["updated"])
		}
	}
	// the changes feed: 404 without it
	var probe map[string]any
	err = c.getJSON("admin", "/api/torvela/feed/fit_foto", root, &probe)
	var he *httpError
	switch {
	case err == nil:
		w.feed = !noFeed
	case errors.As(err, &he) && he.status == 404:
	default:
		return nil, err
	}
	for _, col := range []string{"fit_data_lapangan", "fit_data_opt_target", "fit_foto"} {
		r, err := c.list("admin", col, root, listQuery{Page: 1, PerPage: 1, Fields: "id"})
		if err != nil {
			return nil, err
		}
		w.indexRows[col] = r.TotalItems
	}
	return w, nil
}

// verification is what the server holds of a level's records.
type verification struct {
	records, links, photos int
	lost, doubled          int
}

// verify counts on the server the records of a level (by their sample
// code prefix) and their links and photos: every acknowledged record, link
// and photo must be there exactly once.
func verify(c *client, root, prefix string, res *levelResult) (verification, error) {
	var v verification
	all := func(col, filter, fields string) ([]map[string]any, error) {
		var out []map[string]any
		for page := 1; ; page++ {
			r, err := c.list("admin", col, root, listQuery{Page: page, PerPage: 1000, Filter: filter, Fields: fields, SkipTotal: true, Sort: "id"})
			if err != nil {
				return nil, err
			}
			out = append(out, r.Items...)
			if len(r.Items) < 1000 {
				return out, nil
			}
		}
	}
	recs, err := all("fit_data_lapangan", "kode_sampel_lapangan ~ "+quote(prefix+"-"), "id,kode_sampel_lapangan")
	if err != nil {
		return v, err
	}
	links, err := all("fit_data_opt_target", "id_data_lapangan.kode_sampel_lapangan ~ "+quote(prefix+"-"), "id,id_data_lapangan")
	if err != nil {
		return v, err
	}
	photos, err := all("fit_foto", "id_data_lapangan.kode_sampel_lapangan ~ "+quote(prefix+"-"), "id,id_data_lapangan")
	if err != nil {
		return v, err
	}
	v.records, v.links, v.photos = len(recs), len(links), len(photos)

	byCode := map[string]int{}
	for _, r := range recs {
		byCode[fmt.Sprint(r["kode_sampel_lapangan"])]++
	}
	linksOf, photosOf := map[string]int{}, map[string]int{}
	linkIDs, photoIDs := map[string]bool{}, map[string]bool{}
	for _, l := range links {
		linksOf[fmt.Sprint(l["id_data_lapangan"])]++
		linkIDs[fmt.Sprint(l["id"])] = true
	}
	for _, p := range photos {
		photosOf[fmt.Sprint(p["id_data_lapangan"])]++
		photoIDs[fmt.Sprint(p["id"])] = true
	}
	for code, n := range byCode {
		if n > 1 {
			v.doubled += n - 1
		}
		_ = code
	}
	res.mu.Lock()
	defer res.mu.Unlock()
	for _, a := range res.acked {
		if byCode[a.code] == 0 {
			v.lost++
		}
		for _, l := range a.links {
			if l != "" && !linkIDs[l] {
				v.lost++
			}
		}
		if a.foto != "" && !photoIDs[a.foto] {
			v.lost++
		}
		// links and photos that the server holds twice
		if n := linksOf[a.lap]; n > 2 {
			v.doubled += n - 2
		}
		if n := photosOf[a.lap]; n > 1 {
			v.doubled += n - 1
		}
	}
	return v, nil
}

// makePhoto draws a field picture with fine detail and encodes it as a JPEG
// of about target bytes (a phone photo after the client's resizing).
func makePhoto(target int) ([]byte, error) {
	const w, h = 1280, 960
	rng := rand.New(rand.NewPCG(7, 11))
	img := image.NewRGBA(image.Rect(0, 0, w, h))
	for y := 0; y < h; y++ {
		for x := 0; x < w; x++ {
			g := uint8(90 + (x*y)%60 + rng.IntN(40))
			img.SetRGBA(x, y, color.RGBA{uint8(40 + rng.IntN(30)), g, uint8(30 + rng.IntN(20)), 255})
		}
	}
	var best []byte
	for q := 5; q <= 95; q += 5 {
		var buf bytes.Buffer
		if err := jpeg.Encode(&buf, img, &jpeg.Options{Quality: q}); err != nil {
			return nil, err
		}
		if best == nil || abs(buf.Len()-target) < abs(len(best)-target) {
			best = buf.Bytes()
		}
		if buf.Len() > target {
			break
		}
	}
	return best, nil
}

func abs(x int) int {
	if x < 0 {
		return -x
	}
	return x
}
