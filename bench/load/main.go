// Command load measures one TORVELA server under many field officers, lab
// and central staff working at once. It builds the server, seeds a fresh
// data folder on loopback for each data size, and runs each level (number
// of officers at once) against it: a compressed working day, bounded in
// requests and in time. After each level it counts on the server that every
// record acknowledged is there exactly once, with its two links and photo.
//
//	go run . [--full] [--sizes 10000,100000] [--levels 50,200,1000]
//
// Output: a table per level (requests per kind: p50/p95/p99, errors, bytes)
// and one summary line per level:
//
//	load officers=N size=S rps=… p95_ms=… p99_ms=… errors=… lost=… ...
package main

import (
	"bufio"
	"errors"
	"flag"
	"fmt"
	"os"
	"path/filepath"
	"strconv"
	"strings"
	"sync"
	"time"
)

type config struct {
	sizes, levels  []int
	ramp, field    time.Duration
	levelTimeout   time.Duration
	requestTimeout time.Duration
	work           string
	keep           bool
	serverSrc      string
	profileLevel   int
	maxRSS         int64
	pages          int
	reportPages    int
	goalMS         float64
	noFeed         bool
	warm           bool
}

func intList(s string) ([]int, error) {
	var out []int
	for _, f := range strings.Split(s, ",") {
		f = strings.TrimSpace(f)
		if f == "" {
			continue
		}
		n, err := strconv.Atoi(f)
		if err != nil || n <= 0 {
			return nil, fmt.Errorf("%q is not a positive number", f)
		}
		out = append(out, n)
	}
	return out, nil
}

func main() {
	var cfg config
	full := flag.Bool("full", false, "the whole run: 10,000 and 100,000 records, 50, 200 and 1,000 officers, a 60 s morning (an hour or more)")
	flag.Bool("quick", true, "the short run (the default): 10,000 records, 50 and 200 officers, a 15 s morning (a few minutes)")
	sizes := flag.String("sizes", "", "field records seeded, comma-separated (default 10000; --full 10000,100000)")
	levels := flag.String("levels", "", "officers at once, comma-separated (default 50,200; --full 50,200,1000)")
	flag.DurationVar(&cfg.ramp, "ramp", 0, "officers sign in spread over this time (default 15s; --full 60s)")
	flag.DurationVar(&cfg.field, "field", 0, "mean time in the field between the two resyncs (default 10s; --full 30s)")
	flag.DurationVar(&cfg.levelTimeout, "level-timeout", 0, "a level's day ends after this time (default 3m; --full 10m)")
	flag.DurationVar(&cfg.requestTimeout, "request-timeout", 120*time.Second, "a request that takes longer fails")
	flag.StringVar(&cfg.work, "work", "", "folder for the server's data (default: a new temporary folder)")
	flag.BoolVar(&cfg.keep, "keep", false, "keep the data folders")
	flag.StringVar(&cfg.serverSrc, "server", "", "the server's source folder (default: server/ found above the working directory)")
	flag.IntVar(&cfg.profileLevel, "profile", 0, "write the server's CPU, block and mutex profiles during the level with this many officers")
	maxRSS := flag.Int("max-rss-mb", 8192, "stop the server when it holds more memory than this (MB)")
	flag.IntVar(&cfg.pages, "pages", 3, "pages of the lab list and of the monitoring table each lab/central account reads")
	flag.IntVar(&cfg.reportPages, "report-pages", 5, "pages of 1000 rows of the yearly report view each central account reads")
	flag.Float64Var(&cfg.goalMS, "goal-ms", 500, "the knee is where p95 passes this")
	flag.BoolVar(&cfg.noFeed, "no-feed", false, "every resync reads the whole sync index, also where the server has the changes feed")
	flag.BoolVar(&cfg.warm, "warm", false, "officers' copies synced yesterday: the day's first resync reads the changes feed too (cursors taken before the level, not measured)")
	flag.Parse()
	cfg.maxRSS = int64(*maxRSS) << 20

	defSizes, defLevels := "10000", "50,200"
	if *full {
		defSizes, defLevels = "10000,100000", "50,200,1000"
		setDefault(&cfg.ramp, 60*time.Second)
		setDefault(&cfg.field, 30*time.Second)
		setDefault(&cfg.levelTimeout, 10*time.Minute)
	}
	setDefault(&cfg.ramp, 15*time.Second)
	setDefault(&cfg.field, 10*time.Second)
	setDefault(&cfg.levelTimeout, 3*time.Minute)
	var err error
	if *sizes == "" {
		*sizes = defSizes
	}
	if *levels == "" {
		*levels = defLevels
	}
	if cfg.sizes, err = intList(*sizes); err != nil {
		fail(err)
	}
	if cfg.levels, err = intList(*levels); err != nil {
		fail(err)
	}
	if err := run(cfg); err != nil {
		fail(err)
	}
}

func setDefault(d *time.Duration, v time.Duration) {
	if *d == 0 {
		*d = v
	}
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, "load:", err)
	os.Exit(1)
}

func loadAvg() string {
	b, err := os.ReadFile("/proc/loadavg")
	if err != nil {
		return "?"
	}
	f := strings.Fields(string(b))
	if len(f) < 3 {
		return "?"
	}
	return f[0] + "/" + f[1] + "/" + f[2]
}

func findServerSrc() (string, error) {
	dir, err := os.Getwd()
	if err != nil {
		return "", err
	}
	for {
		if _, err := os.Stat(filepath.Join(dir, "server", "go.mod")); err == nil {
			return filepath.Join(dir, "server"), nil
		}
		parent := filepath.Dir(dir)
		if parent == dir {
			return "", errors.New("no server/go.mod above the working directory; pass --server")
		}
		dir = parent
	}
}

func labsFor(officers int) int  { return max(2, officers/20) }
func pusatFor(officers int) int { return max(1, officers/100) }

func run(cfg config) error {
	if cfg.serverSrc == "" {
		var err error
		if cfg.serverSrc, err = findServerSrc(); err != nil {
			return err
		}
	}
	if cfg.work == "" {
		dir, err := os.MkdirTemp("", "torvela-load-")
		if err != nil {
			return err
		}
		cfg.work = dir
		if !cfg.keep {
			defer os.RemoveAll(dir)
		}
	}
	fmt.Printf("load: machine: %d cores, load average %s at start; work folder %s\n", numCPU(), loadAvg(), cfg.work)
	bin := filepath.Join(cfg.work, "torvela-server")
	if err := buildServer(cfg.serverSrc, bin); err != nil {
		return err
	}
	photo, err := makePhoto(180 << 10)
	if err != nil {
		return err
	}
	fmt.Printf("load: photo %d bytes\n", len(photo))

	maxLevel := 0
	for _, n := range cfg.levels {
		maxLevel = max(maxLevel, n)
	}
	var lines []string
	for _, size := range cfg.sizes {
		out, err := runSize(cfg, bin, size, maxLevel, photo)
		lines = append(lines, out...)
		if err != nil {
			return err
		}
	}
	fmt.Println("== summary")
	for _, l := range lines {
		fmt.Println(l)
	}
	return nil
}

func runSize(cfg config, bin string, size, maxLevel int, photo []byte) ([]string, error) {
	dir := filepath.Join(cfg.work, fmt.Sprintf("size-%d", size))
	creds := filepath.Join(dir, "load-credentials.txt")
	started := time.Now()
	if err := seedServer(bin, dir, size, maxLevel, labsFor(maxLevel), pusatFor(maxLevel), creds); err != nil {
		return nil, err
	}
	fmt.Printf("load: size %d seeded in %s; database %d MB, stored files %d MB\n", size,
		time.Since(started).Round(time.Second), dirSize(filepath.Join(dir, "data.db"))>>20, dirSize(filepath.Join(dir, "storage"))>>20)
	if !cfg.keep {
		defer os.RemoveAll(dir)
	}
	accounts, err := readCredentials(creds)
	if err != nil {
		return nil, err
	}
	srv, err := startServer(bin, dir, cfg.maxRSS)
	if err != nil {
		return nil, err
	}
	defer srv.stop()

	admin := &client{base: srv.base, http: newHTTPClient(8), stats: newStats(), timeout: 5 * time.Minute}
	root, err := superuserToken(admin, accounts)
	if err != nil {
		return nil, err
	}
	w, err := prepareWorld(admin, root, photo, cfg.noFeed)
	if err != nil {
		return nil, err
	}
	resyncs := "every resync reads the whole sync index"
	if w.feed {
		resyncs = "first resync of an officer: whole sync index; later ones: changes feed"
	}
	fmt.Printf("load: size %d: %d field records, %d links, %d photos on the server; %s\n", size,
		w.indexRows["fit_data_lapangan"], w.indexRows["fit_data_opt_target"], w.indexRows["fit_foto"], resyncs)

	var lines []string
	knee := ""
	prev := 0
	for _, n := range cfg.levels {
		line, p95, err := runLevel(cfg, srv, admin, root, w, accounts, size, n)
		if line != "" {
			lines = append(lines, line)
			fmt.Println(line)
		}
		if err != nil {
			return lines, err
		}
		if knee == "" && p95 > cfg.goalMS {
			if prev == 0 {
				knee = fmt.Sprintf("load knee size=%d: p95 passes %.0f ms at or below officers=%d", size, cfg.goalMS, n)
			} else {
				knee = fmt.Sprintf("load knee size=%d: p95 passes %.0f ms between officers=%d and officers=%d", size, cfg.goalMS, prev, n)
			}
		}
		prev = n
		if srv.dead() {
			break
		}
	}
	if knee == "" {
		knee = fmt.Sprintf("load knee size=%d: p95 stays under %.0f ms up to officers=%d", size, cfg.goalMS, prev)
	}
	lines = append(lines, knee)
	fmt.Println(knee)
	return lines, nil
}

// runLevel runs one level and returns its summary line and overall p95 (ms).
func runLevel(cfg config, srv *server, admin *client, root string, w *world, accounts map[string][]account, size, n int) (string, float64, error) {
	officers, labs, pusat := accounts["User"], accounts["UPT"], accounts["Pusat"]
	if len(officers) < n || len(labs) < labsFor(n) || len(pusat) < pusatFor(n) {
		return "", 0, fmt.Errorf("the seed made too few accounts for %d officers", n)
	}
	st := newStats()
	c := &client{base: srv.base, http: newHTTPClient(n + 100), stats: st, timeout: cfg.requestTimeout}
	start := time.Now()
	plan := &levelPlan{
		prefix:      fmt.Sprintf("LOAD-%d-%d-%d", start.Unix()%100000, size, n),
		ramp:        cfg.ramp,
		field:       cfg.field,
		deadline:    start.Add(cfg.levelTimeout),
		pages:       cfg.pages,
		reportPages: cfg.reportPages,
	}
	res := newLevelResult()
	if cfg.warm && w.feed {
		prep := &client{base: srv.base, http: newHTTPClient(8), stats: newStats(), timeout: cfg.requestTimeout}
		t := time.Now()
		var err error
		if plan.cursors, err = takeCursors(prep, officers[:n], 4); err != nil {
			return "", 0, fmt.Errorf("cursors before the level: %w", err)
		}
		fmt.Printf("load: cursors of %d officers taken in %s (not measured)\n", n, time.Since(t).Round(time.Second))
		start = time.Now()
		plan.deadline = start.Add(cfg.levelTimeout)
	}
	fmt.Printf("== level: %d officers, %d lab and %d central accounts, %d field records (load average %s)\n",
		n, labsFor(n), pusatFor(n), size, loadAvg())

	var profileDone chan error
	if cfg.profileLevel == n {
		profileDone = make(chan error, 1)
		base := filepath.Join(cfg.work, fmt.Sprintf("size%d-officers%d", size, n))
		go func() { profileDone <- srv.profile(base, cfg.ramp+cfg.field) }()
		fmt.Printf("load: profiles of the server (CPU, block, mutex) to %s-*.pprof\n", base)
	}
	rssStart := srv.rss()

	var wg sync.WaitGroup
	for i := 0; i < n; i++ {
		wg.Add(1)
		go func(i int) { defer wg.Done(); officerDay(c, w, officers[i], plan, i, res) }(i)
	}
	for i := 0; i < labsFor(n); i++ {
		wg.Add(1)
		go func(i int) { defer wg.Done(); labSession(c, labs[i], plan, i, res) }(i)
	}
	for i := 0; i < pusatFor(n); i++ {
		wg.Add(1)
		go func(i int) { defer wg.Done(); pusatSession(c, w, pusat[i], plan, i, res) }(i)
	}
	done := make(chan struct{})
	go func() { wg.Wait(); close(done) }()
	// every request has its own timeout; this only guards against a hang
	select {
	case <-done:
	case <-time.After(cfg.levelTimeout + 3*cfg.requestTimeout):
		return "", 0, errors.New("the level did not end in time")
	}
	wall := time.Since(start)
	if profileDone != nil {
		if err := <-profileDone; err != nil {
			fmt.Printf("load: profile failed: %v\n", err)
		}
	}
	peakRSS := srv.peakRSS()

	v, verr := verify(admin, root, plan.prefix, res)
	p50, p95, p99, count, errs, in, out := st.overall()
	fmt.Printf("  %d requests in %s (load average %s), server memory %d MB at start, peak %d MB\n",
		count, wall.Round(time.Second), loadAvg(), rssStart>>20, peakRSS>>20)
	st.printKinds(os.Stdout, wall)
	for _, e := range st.samples {
		fmt.Printf("  error: %s\n", e)
	}
	if verr != nil {
		fmt.Printf("  count on the server failed: %v\n", verr)
		v.lost = -1
	}
	fmt.Printf("  records: %d attempted, %d acknowledged, %d on the server; links %d/%d, photos %d/%d; days cut by the time limit %d\n",
		res.attempts(), len(res.acked), v.records, v.links, 2*len(res.acked), v.photos, len(res.acked), res.cut)
	if srv.dead() {
		fmt.Printf("  the server stopped: %s\n", srv.why())
		errs++
	}
	mode := "index" // every resync reads the whole index
	if w.feed && plan.cursors != nil {
		mode = "feed" // every resync reads the changes feed
	} else if w.feed {
		mode = "index+feed" // the first resync reads the index, later ones the feed
	}
	// p99 of everything but the password sign-ins, which queue for the
	// password checks in a rush
	line := fmt.Sprintf("load officers=%d size=%d resync=%s rps=%.1f p50_ms=%s p95_ms=%s p99_ms=%s errors=%d lost=%d doubled=%d cut=%d requests=%d bytes_out=%d bytes_in=%d p99_ms_besides_signin=%s load_avg=%s",
		n, size, mode, float64(count)/wall.Seconds(), ms(p50), ms(p95), ms(p99), errs, v.lost, v.doubled, res.cut, count, out, in, ms(st.p99Besides("signin")), loadAvg())
	return line, float64(p95) / float64(time.Millisecond), nil
}

// levelResult is what the officers of a level did.
type levelResult struct {
	mu        sync.Mutex
	attempted map[string]bool
	acked     []createdRecord
	cut       int // days the time limit cut short
}

func newLevelResult() *levelResult { return &levelResult{attempted: map[string]bool{}} }

func (r *levelResult) notRun(n int) { r.mu.Lock(); r.cut += n; r.mu.Unlock() }

func (r *levelResult) attempt(code string) { r.mu.Lock(); r.attempted[code] = true; r.mu.Unlock() }

func (r *levelResult) attempts() int { r.mu.Lock(); defer r.mu.Unlock(); return len(r.attempted) }

func (r *levelResult) acknowledged(c createdRecord) {
	r.mu.Lock()
	r.acked = append(r.acked, c)
	r.mu.Unlock()
}

// readCredentials reads the seed's credentials file: role, e-mail,
// password, name per line. Only the load-test accounts are kept, by role,
// plus the PocketBase superuser (role "_superusers").
func readCredentials(path string) (map[string][]account, error) {
	f, err := os.Open(path)
	if err != nil {
		return nil, err
	}
	defer f.Close()
	out := map[string][]account{}
	sc := bufio.NewScanner(f)
	for sc.Scan() {
		line := sc.Text()
		if strings.HasPrefix(line, "#") {
			continue
		}
		parts := strings.Split(line, "\t")
		if len(parts) < 3 {
			continue
		}
		a := account{Role: parts[0], Email: parts[1], Password: parts[2]}
		if a.Role == "_superusers" || strings.HasSuffix(a.Email, "@load.torvela.test") {
			out[a.Role] = append(out[a.Role], a)
		}
	}
	return out, sc.Err()
}

// dirSize is the bytes of a file or of every file under a folder (with an
// SQLite database: its write-ahead log too).
func dirSize(path string) int64 {
	var n int64
	filepath.Walk(path, func(_ string, info os.FileInfo, err error) error {
		if err == nil && !info.IsDir() {
			n += info.Size()
		}
		return nil
	})
	if fi, err := os.Stat(path + "-wal"); err == nil {
		n += fi.Size()
	}
	return n
}
