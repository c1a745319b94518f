// Package seed fills a TORVELA server with reference data (regions, units,
// laboratories, plants, target pests, ...), one demo account per role and a
// believable year of field records with target-pest links, lab results and
// photos. It backs the `seed` command of the server program.
package seed

import (
	"errors"
	"fmt"
	"io"
	"math/rand/v2"
	"os"
	"path/filepath"
	"regexp"
	"strconv"
	"strings"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/filesystem"

	"torvela/server/views"
)

var regionIDPattern = regexp.MustCompile(`^[0-9]{2,15}$`)

// DefaultRecords is how many field records the demo year has.
const DefaultRecords = 300

// CredentialsFileName is the default name of the credentials file, inside
// the data directory.
const CredentialsFileName = "demo-credentials.txt"

// Options say what to seed. The zero value seeds the full region data found
// next to the repository, the current year with DefaultRecords records and
// writes the credentials file into the data directory.
type Options struct {
	// RegionsDir holds the idn-area-data CSV files; empty means FindRegionsDir.
	RegionsDir string
	// NoRegions writes only the regions the demo records refer to instead
	// of all 83,762 villages.
	NoRegions bool
	// Size > 0 asks for benchmark data: Size field records with 3 target
	// pests and one photo each.
	Size int
	// Records is the number of demo records when Size is 0 (default
	// DefaultRecords); -1 skips the demo records.
	Records int
	// Credentials is the file the new accounts' passwords go to (default
	// DIR/demo-credentials.txt). An existing file is never overwritten.
	Credentials string
	// Year of the demo records (default: the current year).
	Year int
	// RandSeed makes the demo data reproducible.
	RandSeed uint64
	// Officers, LabAccounts and PusatAccounts add that many load-test
	// accounts (field officers and laboratory staff of the units in turn,
	// central staff), each with its own random password.
	Officers      int
	LabAccounts   int
	PusatAccounts int
	// Now is the moment the seed runs (default time.Now); records of the
	// current year stop there.
	Now time.Time
	// Log receives one line per step (default: discarded). Passwords are
	// never written to it.
	Log io.Writer
}

// ReferenceStamp is the created/updated time of the regions, regionals and
// units. The client's offline seed database carries the same rows with the
// same stamp, so a client's first synchronisation finds nothing newer to pull
// and only later edits on the server travel.
var ReferenceStamp = time.Date(2025, 1, 1, 0, 0, 0, 0, time.UTC)

// Summary tells what a run wrote.
type Summary struct {
	Inserted        map[string]int // new rows per collection
	AccountsCreated int
	Credentials     string // path of the credentials file written, or empty
	Elapsed         time.Duration
}

func (o *Options) setDefaults(app core.App) {
	if o.Now.IsZero() {
		o.Now = time.Now()
	}
	o.Now = o.Now.UTC()
	if o.Year == 0 {
		o.Year = o.Now.Year()
	}
	if o.Records == 0 {
		o.Records = DefaultRecords
	}
	if o.Credentials == "" {
		o.Credentials = filepath.Join(app.DataDir(), CredentialsFileName)
	}
	if o.Log == nil {
		o.Log = io.Discard
	}
}

// Run seeds app. It applies pending migrations first, then writes everything
// in one transaction; rows that already exist (same id) are kept, accounts
// that exist (same e-mail) are kept with their passwords, and demo records
// are only added to a server that has no field records yet.
func Run(app core.App, opts Options) (*Summary, error) {
	opts.setDefaults(app)
	started := time.Now()
	logf := func(format string, args ...any) { fmt.Fprintf(opts.Log, "Seed: "+format+"\n", args...) }
	mark := started
	took := func() time.Duration {
		d := time.Since(mark)
		mark = time.Now()
		return d.Round(time.Millisecond)
	}

	if opts.Size < 0 {
		return nil, errors.New("--size must not be negative")
	}
	if opts.Officers < 0 || opts.LabAccounts < 0 || opts.PusatAccounts < 0 {
		return nil, errors.New("--officers, --lab-accounts and --pusat-accounts must not be negative")
	}
	if opts.Year < 1970 || opts.Year > 9999 {
		return nil, fmt.Errorf("year %d is out of range", opts.Year)
	}

	if err := app.RunAllMigrations(); err != nil {
		return nil, fmt.Errorf("migrations: %w", err)
	}
	if err := app.ReloadCachedCollections(); err != nil {
		return nil, err
	}
	logf("migrations up to date (%s)", took())

	units, err := LoadUnits()
	if err != nil {
		return nil, err
	}
	m, err := loadMasters()
	if err != nil {
		return nil, err
	}
	places, err := loadPlaces()
	if err != nil {
		return nil, err
	}
	if err := checkReferenceData(units, m); err != nil {
		return nil, err
	}

	regions, err := regionRows(opts, places, logf)
	if err != nil {
		return nil, err
	}

	accounts, err := planAccounts(app, units, places, opts.RandSeed)
	if err != nil {
		return nil, err
	}
	if err := accounts.addLoadAccounts(app, units, opts); err != nil {
		return nil, err
	}

	var creds *credentialsFile
	if accounts.missing() > 0 {
		if err := accounts.assignPasswords(); err != nil {
			return nil, err
		}
		if creds, err = createCredentialsFile(opts.Credentials); err != nil {
			return nil, err
		}
	} else {
		logf("all demo accounts exist already; %s left as it is", opts.Credentials)
	}

	summary := &Summary{Inserted: map[string]int{}}
	var written []string // files stored for photos, removed again on failure
	fsys, err := app.NewFilesystem()
	if err != nil {
		if creds != nil {
			creds.discard()
		}
		return nil, err
	}
	defer fsys.Close()

	err = app.RunInTransaction(func(tx core.App) error {
		newRegions := 0
		for i, level := range regionLevels {
			n, err := insertRows(tx, level.Collection, regions[i])
			if err != nil {
				return err
			}
			summary.Inserted[level.Collection] = n
			newRegions += n
		}
		logf("regions: %d provinces, %d regencies, %d districts, %d villages, %d of them new (%s)",
			len(regions[0]), len(regions[1]), len(regions[2]), len(regions[3]), newRegions, took())

		masterRows := referenceRows(units, m, opts.Year, opts.Now)
		for _, name := range []string{"fit_regional", "fit_upt", "fit_laboratorium", "fit_tanaman",
			"fit_bagian_sampel", "fit_ekosistem", "fit_golongan_komoditas", "fit_opt_target"} {
			n, err := insertRows(tx, name, masterRows[name])
			if err != nil {
				return err
			}
			summary.Inserted[name] = n
		}
		newRefs := 0
		for _, n := range summary.Inserted {
			newRefs += n
		}
		logf("reference data: %d regionals, %d units, %d laboratories, %d plants, %d target pests, %d of them new (%s)",
			len(units.Regionals), len(units.Upts), len(m.Laboratorium), len(m.Tanaman), len(m.OptTarget), newRefs-newRegions, took())

		created, err := accounts.create(tx)
		if err != nil {
			return err
		}
		summary.AccountsCreated = created
		logf("accounts: %d created, %d kept (%s)", created, len(accounts.list)-created, took())

		if err := seedDemo(tx, fsys, opts, m, places, accounts, summary, &written, logf, took); err != nil {
			return err
		}

		if creds != nil {
			// last step: a failure here rolls the accounts back
			if err := creds.write(accounts.forFile(), opts.Now); err != nil {
				return fmt.Errorf("write %s: %w", opts.Credentials, err)
			}
		}
		return nil
	})
	if err != nil {
		if creds != nil {
			creds.discard()
		}
		for _, key := range written {
			fsys.Delete(key)
		}
		return nil, err
	}
	logf("committed (%s)", took())
	if creds != nil {
		summary.Credentials = opts.Credentials
		logf("passwords of the new accounts written to %s", opts.Credentials)
	}

	// reports of a year far ahead need their yearly view now, not at the
	// next start
	if opts.Year > views.LastReportYear(time.Now().Year()) {
		if err := views.EnsureYearly(app, opts.Year); err != nil {
			return nil, err
		}
	}

	summary.Elapsed = time.Since(started)
	logf("done in %s", summary.Elapsed.Round(time.Millisecond))
	return summary, nil
}

// checkReferenceData refuses embedded data with ids the server would not
// accept or that point nowhere.
func checkReferenceData(u Units, m masters) error {
	seen := map[string]bool{}
	check := func(kind, id string) error {
		if !recordIDPattern.MatchString(id) {
			return fmt.Errorf("%s id %q is not 15 characters of [a-z0-9]", kind, id)
		}
		if seen[id] {
			return fmt.Errorf("%s id %q is used twice", kind, id)
		}
		seen[id] = true
		return nil
	}
	regionals := map[string]bool{}
	for _, r := range u.Regionals {
		if err := check("regional", r.ID); err != nil {
			return err
		}
		regionals[r.ID] = true
	}
	upts := map[string]bool{}
	for _, x := range u.Upts {
		if err := check("unit", x.ID); err != nil {
			return err
		}
		if !regionals[x.IDRegional] {
			return fmt.Errorf("unit %s points to unknown regional %s", x.Name, x.IDRegional)
		}
		upts[x.ID] = true
	}
	confirmation := false
	for _, l := range m.Laboratorium {
		if err := check("laboratory", l.ID); err != nil {
			return err
		}
		if l.IDUpt != "" && !upts[l.IDUpt] {
			return fmt.Errorf("laboratory %s points to unknown unit %s", l.Name, l.IDUpt)
		}
		confirmation = confirmation || l.ID == ConfirmationLabID
	}
	if !confirmation {
		return fmt.Errorf("the confirmation laboratory %s is missing", ConfirmationLabID)
	}
	for _, p := range m.Tanaman {
		if err := check("plant", p.ID); err != nil {
			return err
		}
	}
	for _, list := range [][]namedEntry{m.BagianSampel, m.Ekosistem, m.GolonganKomoditas} {
		for _, e := range list {
			if err := check("master", e.ID); err != nil {
				return err
			}
		}
	}
	for _, t := range m.OptTarget {
		if err := check("target pest", t.ID); err != nil {
			return err
		}
	}
	return nil
}

// regionRows reads the four region levels, or takes only the demo places'
// regions with NoRegions, and returns their rows.
func regionRows(opts Options, places []place, logf func(string, ...any)) ([4][]row, error) {
	var levels [4][]region
	if opts.NoRegions {
		levels = placeRegions(places)
	} else {
		dir := opts.RegionsDir
		if dir == "" {
			var err error
			if dir, err = FindRegionsDir(); err != nil {
				return [4][]row{}, err
			}
		}
		logf("reading regions from %s", dir)
		for i, level := range regionLevels {
			rows, err := readRegionLevel(dir, level)
			if err != nil {
				return [4][]row{}, err
			}
			levels[i] = rows
		}
	}

	var out [4][]row
	known := map[string]bool{}
	for i, level := range regionLevels {
		out[i] = make([]row, 0, len(levels[i]))
		for _, r := range levels[i] {
			id := regionID(r.Code)
			if !regionIDPattern.MatchString(id) {
				return out, fmt.Errorf("%s: code %q does not give a valid id", level.Collection, r.Code)
			}
			vals := row{"id": id, "code": r.Code, "name": r.Name, "created": ReferenceStamp, "updated": ReferenceStamp}
			if level.ParentField != "" {
				if !known[r.Parent] {
					return out, fmt.Errorf("%s: %s points to unknown parent %s", level.Collection, r.Code, r.Parent)
				}
				vals[level.ParentField] = regionID(r.Parent)
			}
			known[r.Code] = true
			out[i] = append(out[i], vals)
		}
	}
	return out, nil
}

// referenceRows turns the embedded reference data into rows per collection.
func referenceRows(u Units, m masters, year int, now time.Time) map[string][]row {
	out := map[string][]row{}
	stamp := func(r row) row { r["created"] = now; r["updated"] = now; return r }
	// Regionals and units are also in the client's offline seed, stamped alike.
	reference := func(r row) row { r["created"] = ReferenceStamp; r["updated"] = ReferenceStamp; return r }
	for _, r := range u.Regionals {
		out["fit_regional"] = append(out["fit_regional"], reference(row{"id": r.ID, "name": r.Name, "deskripsi": r.Deskripsi}))
	}
	for _, x := range u.Upts {
		out["fit_upt"] = append(out["fit_upt"], reference(row{"id": x.ID, "name": x.Name, "deskripsi": x.Deskripsi, "id_regional": x.IDRegional}))
	}
	for _, l := range m.Laboratorium {
		out["fit_laboratorium"] = append(out["fit_laboratorium"], stamp(row{"id": l.ID, "name": l.Name, "deskripsi": l.Deskripsi, "id_upt": l.IDUpt}))
	}
	for _, p := range m.Tanaman {
		var tahun []string
		for _, rel := range p.TahunRelatif {
			tahun = append(tahun, strconv.Itoa(year+rel))
		}
		out["fit_tanaman"] = append(out["fit_tanaman"], stamp(row{"id": p.ID, "nama_umum": p.NamaUmum,
			"nama_ilmiah": p.NamaIlmiah, "status_asal": p.StatusAsal, "tahun": tahun}))
	}
	for name, list := range map[string][]namedEntry{"fit_bagian_sampel": m.BagianSampel,
		"fit_ekosistem": m.Ekosistem, "fit_golongan_komoditas": m.GolonganKomoditas} {
		for _, e := range list {
			out[name] = append(out[name], stamp(row{"id": e.ID, "name": e.Name, "deskripsi": e.Deskripsi}))
		}
	}
	for _, t := range m.OptTarget {
		out["fit_opt_target"] = append(out["fit_opt_target"], stamp(row{"id": t.ID, "name": t.Name, "golongan": t.Golongan, "deskripsi": t.Deskripsi}))
	}
	return out
}

// seedDemo adds the demo year unless the server already has field records.
func seedDemo(tx core.App, fsys *filesystem.System, opts Options, m masters, places []place,
	accounts *accountPlan, summary *Summary, written *[]string, logf func(string, ...any), took func() time.Duration) error {
	if opts.Size == 0 && opts.Records < 0 {
		return nil
	}
	var existing int
	if err := tx.DB().NewQuery("SELECT COUNT(*) FROM {{fit_data_lapangan}}").Row(&existing); err != nil {
		return err
	}
	if existing > 0 {
		logf("fit_data_lapangan has %d records already; no demo records added (%s)", existing, took())
		return nil
	}

	plan := demoPlan{
		Year:            opts.Year,
		Now:             opts.Now,
		Records:         opts.Records,
		Places:          places,
		Masters:         m,
		Officers:        accounts.officers,
		FocusProvince:   accounts.focusProvince,
		CentralVerifier: accounts.centralVerifier,
	}
	if opts.Size > 0 {
		plan.Records = opts.Size
		plan.FixedLink = 3
		plan.PhotoPerRecord = true
	}
	data, err := generateDemo(plan, opts.RandSeed, accounts.ids())
	if err != nil {
		return err
	}

	for _, step := range []struct {
		name string
		rows []row
	}{
		{"fit_data_lapangan", data.Lapangan},
		{"fit_data_opt_target", data.Links},
		{"fit_data_laboratorium", data.Laboratorium},
	} {
		n, err := insertRows(tx, step.name, step.rows)
		if err != nil {
			return err
		}
		summary.Inserted[step.name] = n
	}

	pictures, err := makePictures()
	if err != nil {
		return err
	}
	fotoCol, err := tx.FindCollectionByNameOrId("fit_foto")
	if err != nil {
		return err
	}
	in, err := newBulkInserter(tx, "fit_foto")
	if err != nil {
		return err
	}
	defer in.close()
	for _, p := range data.Photos {
		id, _ := p.Values["id"].(string)
		name, _ := p.Values["file"].(string)
		if !recordIDPattern.MatchString(id) {
			return fmt.Errorf("fit_foto: bad id %q", id)
		}
		key := fotoCol.BaseFilesPath() + "/" + id + "/" + name
		if err := fsys.Upload(pictures[p.Picture], key); err != nil {
			return fmt.Errorf("store %s: %w", key, err)
		}
		*written = append(*written, key)
		if err := in.add(p.Values); err != nil {
			return err
		}
	}
	summary.Inserted["fit_foto"] = in.count

	logf("demo year %d: %d field records, %d target-pest links, %d lab results, %d photos (%s)",
		opts.Year, len(data.Lapangan), len(data.Links), len(data.Laboratorium), len(data.Photos), took())
	return nil
}

// newRand is the source of account ids, separate from the demo data's.
func newRand(seed uint64) *rand.Rand {
	return rand.New(rand.NewPCG(seed^0x7a3f, seed+0x51))
}

// envOr returns the environment variable's value, or def when unset or blank.
func envOr(name, def string) string {
	if v := strings.TrimSpace(os.Getenv(name)); v != "" {
		return v
	}
	return def
}
