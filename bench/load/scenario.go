package main

import (
	"bytes"
	"fmt"
	"math/rand/v2"
	"mime/multipart"
	"net/http"
	"net/textproto"
	"net/url"
	"strings"
	"sync"
	"sync/atomic"
	"time"
)

// account is one sign-in of the credentials file the seed writes.
type account struct {
	Role, Email, Password string
}

// session is a signed-in account.
type session struct {
	token string
	id    string
	upt   string
	reg   string
}

func (c *client) signIn(a account) (*session, error) {
	var out struct {
		Token  string `json:"token"`
		Record struct {
			ID         string `json:"id"`
			IDUpt      string `json:"id_upt"`
			IDRegional string `json:"id_regional"`
		} `json:"record"`
	}
	body := map[string]string{"identity": a.Email, "password": a.Password}
	if err := c.postJSON("signin", "/api/collections/users/auth-with-password", "", body, &out); err != nil {
		return nil, err
	}
	return &session{token: out.Token, id: out.Record.ID, upt: out.Record.IDUpt, reg: out.Record.IDRegional}, nil
}

// masterTables are the reference tables a resync asks for changes of, in
// the client's order.
var masterTables = []string{"fit_regional", "fit_upt", "fit_bagian_sampel", "fit_ekosistem",
	"fit_golongan_komoditas", "fit_opt_target", "fit_tanaman", "mst_provinsi", "mst_kabupaten",
	"mst_kecamatan", "mst_kelurahan"}

// world is what every simulated account shares: the reference ids a
// capture needs, the newest reference change the officers' copies hold, the
// records created during the run (what a resync finds new) and the photo.
type world struct {
	ecosystems, plants, parts, targets []string
	masterSince                        map[string]string
	photo                              []byte
	year                               int

	mu      sync.Mutex
	created []createdRecord // in the order the server acknowledged them

	indexRows  map[string]int // rows the seed wrote per mirrored collection
	feed       bool           // the server has the changes feed: later resyncs use it
	indexReads atomic.Int64   // index answers read so far
}

type createdRecord struct {
	owner string // officer's account id
	lap   string
	foto  string
	links [2]string
	code  string
}

func (w *world) snapshot() int {
	w.mu.Lock()
	defer w.mu.Unlock()
	return len(w.created)
}

func (w *world) since(from, to int, self string) (laps, fotos []string) {
	w.mu.Lock()
	defer w.mu.Unlock()
	for _, r := range w.created[from:to] {
		if r.owner == self {
			continue
		}
		if r.lap != "" {
			laps = append(laps, r.lap)
		}
		if r.foto != "" {
			fotos = append(fotos, r.foto)
		}
	}
	return laps, fotos
}

func (w *world) add(r createdRecord) {
	w.mu.Lock()
	w.created = append(w.created, r)
	w.mu.Unlock()
}

// officerState is what one officer's local copy knows.
type officerState struct {
	seen    int               // records of the run its copy holds (w.created[:seen])
	cursors map[string]string // feed cursors per collection after the last resync
}

// resync asks what the desktop's synchronisation asks of a server when the
// copy is already there: changes of the reference tables, the account list,
// the index of each mirrored collection (or the changes feed since the
// last cursor), then the new records by batches of ids, as the client's
// sync engine does. It returns how many rows the indexes listed.
func resync(c *client, w *world, s *session, st *officerState) error {
	for _, t := range masterTables {
		q := listQuery{Page: 1, PerPage: 500, Filter: "updated > " + quote(w.masterSince[t])}
		if _, err := c.list("master", t, s.token, q); err != nil {
			return err
		}
	}
	if _, err := c.list("users", "users", s.token, listQuery{Page: 1, PerPage: 1000, SkipTotal: true}); err != nil {
		return err
	}
	if w.feed && st.cursors != nil {
		return feedResync(c, s, st)
	}
	if w.feed {
		// no cursor yet: the feed answers `reset` with the cursor to keep
		// once the whole index is read
		st.cursors = map[string]string{}
		for _, col := range mirrored {
			page, err := readFeed(c, s, col, "")
			if err != nil {
				return err
			}
			if !page.Reset {
				err := fmt.Errorf("feed of %s without a cursor did not answer reset", col)
				c.stats.fail("feed", err)
				return err
			}
			st.cursors[col] = page.Cursor
		}
	}
	upto := w.snapshot()
	for _, col := range mirrored {
		// The simulated officers share this machine with the server: one
		// answer in ten is inflated and its rows counted, the others are
		// received only (each officer's desktop inflates its own).
		if w.indexReads.Add(1)%10 != 1 {
			if err := c.getRaw("index", "/api/torvela/sync-index/"+col, s.token); err != nil {
				return err
			}
			continue
		}
		// rows of the index: "[...]" items separated by "],["; the last two
		// bytes of a chunk go with the next, so a separator split between
		// two chunks is counted once
		rows := 0
		var tail []byte
		err := c.do("index", http.MethodGet, "/api/torvela/sync-index/"+col, s.token, "", nil, nil, func(b []byte) {
			joined := append(tail, b...)
			rows += bytes.Count(joined, []byte("],["))
			tail = append([]byte(nil), joined[max(0, len(joined)-2):]...)
		})
		if err != nil {
			return err
		}
		if rows+1 < w.indexRows[col] {
			err := fmt.Errorf("index of %s lists %d rows, the server holds %d", col, rows+1, w.indexRows[col])
			c.stats.fail("index", err)
			return err
		}
	}
	// what the index shows new: the records of this run the copy lacks (the
	// index is not parsed here; the bench knows what was created)
	laps, fotos := w.since(st.seen, upto, s.id)
	st.seen = upto
	return fetchRecords(c, s, laps, fotos)
}

// the collections a client mirrors with an index or the feed
var mirrored = []string{"fit_data_lapangan", "fit_data_opt_target", "fit_foto"}

type feedPage struct {
	Cursor  string     `json:"cursor"`
	Reset   bool       `json:"reset"`
	More    bool       `json:"more"`
	Items   [][]string `json:"items"`
	Deleted []string   `json:"deleted"`
}

func readFeed(c *client, s *session, col, since string) (*feedPage, error) {
	var page feedPage
	path := "/api/torvela/feed/" + col
	if since != "" {
		path += "?since=" + url.QueryEscape(since)
	}
	err := c.getJSON("feed", path, s.token, &page)
	return &page, err
}

// feedResync is a resync from the cursors of the last one: the changes of
// each collection since its cursor, then the changed records by id (links
// come whole with the feed).
func feedResync(c *client, s *session, st *officerState) error {
	changed := map[string][]string{}
	for _, col := range mirrored {
		for {
			page, err := readFeed(c, s, col, st.cursors[col])
			if err != nil {
				return err
			}
			if page.Reset {
				err := fmt.Errorf("feed of %s: cursor not served (reset)", col)
				c.stats.fail("feed", err)
				return err
			}
			for _, it := range page.Items {
				if len(it) > 0 {
					changed[col] = append(changed[col], it[0])
				}
			}
			st.cursors[col] = page.Cursor
			if !page.More {
				break
			}
		}
	}
	return fetchRecords(c, s, changed["fit_data_lapangan"], changed["fit_foto"])
}

func fetchRecords(c *client, s *session, laps, fotos []string) error {
	if err := fetchByID(c, "fetch_lapangan", "fit_data_lapangan", s.token, laps, listQuery{SkipTotal: true,
		Expand: "id_ekosistem,id_tanaman,id_bagian_sampel",
		Fields: "*,expand.id_ekosistem.name,expand.id_tanaman.nama_umum,expand.id_tanaman.status_asal,expand.id_bagian_sampel.name"}); err != nil {
		return err
	}
	return fetchByID(c, "fetch_foto", "fit_foto", s.token, fotos, listQuery{SkipTotal: true,
		Fields: "id,id_data_lapangan,file,latitude,longitude,created,updated"})
}

// fetchByID asks for records by batches of at most 100 ids (filter
// "id = a || id = b ...", under 3,000 characters), as the client does.
func fetchByID(c *client, kind, collection, token string, ids []string, q listQuery) error {
	for len(ids) > 0 {
		var terms []string
		length := 0
		for len(ids) > 0 && len(terms) < 100 {
			term := "id = " + quote(ids[0])
			if length > 0 && length+len(term)+4 > 3000 {
				break
			}
			terms = append(terms, term)
			length += len(term) + 4
			ids = ids[1:]
		}
		q.Page, q.PerPage, q.Filter = 1, 1000, strings.Join(terms, " || ")
		if _, err := c.list(kind, collection, token, q); err != nil {
			return err
		}
	}
	return nil
}

// capture uploads one field record with two target-pest links and a photo,
// in the client's order: the record, its photo (multipart), its links.
func capture(c *client, w *world, s *session, rng *rand.Rand, code string) (createdRecord, error) {
	r := createdRecord{owner: s.id, code: code}
	pick := func(l []string) string { return l[rng.IntN(len(l))] }
	lat := -6.9 + rng.Float64()*0.5
	lon := 107.4 + rng.Float64()*0.5
	body := map[string]any{
		"kode_sampel_lapangan": code,
		"latitude":             lat, "longitude": lon,
		"id_user": s.id, "id_upt": s.upt, "id_regional": s.reg,
		"id_provinsi": "32", "nama_provinsi": "JAWA BARAT",
		"id_kabupaten": "3204", "nama_kabupaten": "KABUPATEN BANDUNG",
		"id_kecamatan": "320401", "nama_kecamatan": "CIWIDEY",
		"id_kelurahan": "3204012001", "nama_kelurahan": "PANUNDAAN",
		"id_ekosistem": pick(w.ecosystems), "nama_ekosistem": "",
		"id_tanaman": pick(w.plants), "nama_tanaman": "",
		"id_bagian_sampel": pick(w.parts), "nama_bagian_sampel": "",
		"suhu": 24.5, "kelembaban": 80,
	}
	var out struct {
		ID string `json:"id"`
	}
	if err := c.postJSON("create_record", "/api/collections/fit_data_lapangan/records", s.token, body, &out); err != nil {
		return r, err
	}
	r.lap = out.ID

	var buf bytes.Buffer
	mw := multipart.NewWriter(&buf)
	for k, v := range map[string]string{"id_data_lapangan": r.lap, "latitude": fmt.Sprint(lat), "longitude": fmt.Sprint(lon)} {
		mw.WriteField(k, v)
	}
	h := textproto.MIMEHeader{}
	h.Set("Content-Disposition", `form-data; name="file"; filename="`+code+`.jpg"`)
	h.Set("Content-Type", "image/jpeg")
	part, _ := mw.CreatePart(h)
	part.Write(w.photo)
	mw.Close()
	out.ID = ""
	if err := c.do("upload_photo", http.MethodPost, "/api/collections/fit_foto/records", s.token,
		mw.FormDataContentType(), buf.Bytes(), &out, nil); err != nil {
		return r, err
	}
	r.foto = out.ID

	first := rng.IntN(len(w.targets))
	second := (first + 1 + rng.IntN(len(w.targets)-1)) % len(w.targets)
	for i, t := range []string{w.targets[first], w.targets[second]} {
		out.ID = ""
		body := map[string]string{"id_data_lapangan": r.lap, "id_opt_target": t}
		if err := c.postJSON("create_link", "/api/collections/fit_data_opt_target/records", s.token, body, &out); err != nil {
			return r, err
		}
		r.links[i] = out.ID
	}
	return r, nil
}

// officerDay is one field officer's working day: sign in, resync, time in
// the field, capture one sample, resync (which uploads it).
func officerDay(c *client, w *world, a account, plan *levelPlan, i int, res *levelResult) {
	rng := rand.New(rand.NewPCG(uint64(i)+1, 0xda1))
	if !plan.sleep(plan.arrival(rng)) {
		res.notRun(1)
		return
	}
	s, err := c.signIn(a)
	if err != nil {
		return
	}
	st := &officerState{seen: 0, cursors: plan.cursors[a.Email]}
	if err := resync(c, w, s, st); err != nil {
		return
	}
	if !plan.sleep(plan.fieldTime(rng)) {
		res.notRun(1)
		return
	}
	code := fmt.Sprintf("%s-%05d", plan.prefix, i+1)
	res.attempt(code)
	rec, err := capture(c, w, s, rng, code)
	if rec.lap != "" {
		res.acknowledged(rec)
		w.add(rec)
	}
	if err != nil {
		return
	}
	_ = resync(c, w, s, st)
}

// labSession is a laboratory's: sign in and page through the lab list, a
// page at a time with a pause to work on it.
func labSession(c *client, a account, plan *levelPlan, i int, res *levelResult) {
	rng := rand.New(rand.NewPCG(uint64(i)+1, 0x1ab))
	if !plan.sleep(plan.arrival(rng)) {
		res.notRun(1)
		return
	}
	s, err := c.signIn(a)
	if err != nil {
		return
	}
	if err := mapTiles(c, s, rng); err != nil {
		return
	}
	for page := 1; page <= plan.pages; page++ {
		if _, err := c.list("lab_list", "view_lab_list", s.token,
			listQuery{Page: page, PerPage: 20, Sort: "-tanggal_sampling"}); err != nil {
			return
		}
		if !plan.sleep(plan.pause(rng)) {
			return
		}
	}
}

// pusatSession is central staff's: the monitoring table a few pages deep,
// then the year's report view as the report page reads it.
func pusatSession(c *client, w *world, a account, plan *levelPlan, i int, res *levelResult) {
	rng := rand.New(rand.NewPCG(uint64(i)+1, 0xce1))
	if !plan.sleep(plan.arrival(rng)) {
		res.notRun(1)
		return
	}
	s, err := c.signIn(a)
	if err != nil {
		return
	}
	yearFilter := fmt.Sprintf(`lapangan_created >= "%04d-01-01 00:00:00.000Z" && lapangan_created < "%04d-01-01 00:00:00.000Z"`, w.year, w.year+1)
	for page := 1; page <= plan.pages; page++ {
		if _, err := c.list("monitoring", "view_report", s.token,
			listQuery{Page: page, PerPage: 50, Sort: "-lapangan_created", Filter: yearFilter}); err != nil {
			return
		}
		if !plan.sleep(plan.pause(rng)) {
			return
		}
	}
	if err := mapTiles(c, s, rng); err != nil {
		return
	}
	view := fmt.Sprintf("view_report_%04d", w.year)
	for page := 1; page <= plan.reportPages; page++ {
		if _, err := c.list("report_year", view, s.token,
			listQuery{Page: page, PerPage: 1000, SkipTotal: true}); err != nil {
			return
		}
	}
}

// levelPlan is the schedule of one level: a working day compressed into
// minutes, cut off at the level's deadline.
type levelPlan struct {
	prefix      string
	ramp        time.Duration // officers arrive over this time
	field       time.Duration // mean time between the morning resync and the capture
	deadline    time.Time
	pages       int
	reportPages int
	// feed cursors per officer (by e-mail) taken before the day: copies
	// that synced yesterday; none: the day's first resync reads the index
	cursors map[string]map[string]string
}

func (p *levelPlan) arrival(rng *rand.Rand) time.Duration {
	return time.Duration(rng.Float64() * float64(p.ramp))
}

func (p *levelPlan) fieldTime(rng *rand.Rand) time.Duration {
	return time.Duration((0.5 + rng.Float64()) * float64(p.field))
}

func (p *levelPlan) pause(rng *rand.Rand) time.Duration {
	return time.Duration((0.5 + rng.Float64()) * float64(time.Second))
}

// sleep waits d unless that passes the deadline; false: the day is over.
func (p *levelPlan) sleep(d time.Duration) bool {
	if time.Now().Add(d).After(p.deadline) {
		return false
	}
	time.Sleep(d)
	return true
}

// takeCursors gives each officer the feed cursors its copy would hold after
// yesterday's last resync: signed in once before the level, outside the
// measurement, the cursors of the feed's reset answer (the copy matches
// the server then: the seed is all it holds).
func takeCursors(c *client, officers []account, parallel int) (map[string]map[string]string, error) {
	out := map[string]map[string]string{}
	var mu sync.Mutex
	var first error
	jobs := make(chan account)
	var wg sync.WaitGroup
	for k := 0; k < parallel; k++ {
		wg.Add(1)
		go func() {
			defer wg.Done()
			for a := range jobs {
				cursors, err := func() (map[string]string, error) {
					s, err := c.signIn(a)
					if err != nil {
						return nil, err
					}
					cursors := map[string]string{}
					for _, col := range mirrored {
						page, err := readFeed(c, s, col, "")
						if err != nil {
							return nil, err
						}
						cursors[col] = page.Cursor
					}
					return cursors, nil
				}()
				mu.Lock()
				if err != nil && first == nil {
					first = err
				}
				out[a.Email] = cursors
				mu.Unlock()
			}
		}()
	}
	for _, a := range officers {
		jobs <- a
	}
	close(jobs)
	wg.Wait()
	return out, first
}

// mapTiles opens the distribution map: twelve tiles of zoom 6 over
// Indonesia (x 49-57, y 30-33), as the map page asks the server's tile
// service for them (signed in: the tiles are for accounts only).
func mapTiles(c *client, s *session, rng *rand.Rand) error {
	for k := 0; k < 12; k++ {
		x, y := 49+rng.IntN(9), 30+rng.IntN(4)
		if err := c.do("tile", http.MethodGet, fmt.Sprintf("/osm-tiles/6/%d/%d.png", x, y), s.token, "", nil, nil, func([]byte) {}); err != nil {
			return err
		}
	}
	return nil
}
