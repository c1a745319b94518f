package seed

import (
	"bufio"
	"bytes"
	"image/jpeg"
	"io"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"

	_ "torvela/server/migrations"
)

// Migrating a fresh data folder takes seconds, so it is done once and each
// test works on a copy of the migrated folder.
var (
	templateOnce sync.Once
	templateDir  string
	templateErr  error
)

func TestMain(m *testing.M) {
	code := m.Run()
	if templateDir != "" {
		os.RemoveAll(templateDir)
	}
	os.Exit(code)
}

func migratedTemplate(t *testing.T) string {
	t.Helper()
	templateOnce.Do(func() {
		templateDir, templateErr = os.MkdirTemp("", "torvela-seed-template-")
		if templateErr != nil {
			return
		}
		app := core.NewBaseApp(core.BaseAppConfig{DataDir: templateDir})
		if templateErr = app.Bootstrap(); templateErr != nil {
			return
		}
		templateErr = app.RunAllMigrations()
		if err := app.ResetBootstrapState(); templateErr == nil {
			templateErr = err
		}
	})
	if templateErr != nil {
		t.Fatalf("migrated template: %v", templateErr)
	}
	return templateDir
}

// newApp opens a copy of the migrated template in a fresh temp folder.
func newApp(t *testing.T) core.App {
	t.Helper()
	src := migratedTemplate(t)
	dir := t.TempDir()
	entries, err := os.ReadDir(src)
	if err != nil {
		t.Fatal(err)
	}
	for _, e := range entries {
		if e.IsDir() || !strings.HasSuffix(e.Name(), ".db") {
			continue
		}
		b, err := os.ReadFile(filepath.Join(src, e.Name()))
		if err != nil {
			t.Fatal(err)
		}
		if err := os.WriteFile(filepath.Join(dir, e.Name()), b, 0o644); err != nil {
			t.Fatal(err)
		}
	}
	app := core.NewBaseApp(core.BaseAppConfig{DataDir: dir})
	if err := app.Bootstrap(); err != nil {
		t.Fatal(err)
	}
	t.Cleanup(func() { app.ResetBootstrapState() })
	return app
}

func count(t *testing.T, app core.App, collection string, where string, params dbx.Params) int {
	t.Helper()
	var n int
	from := "{{" + collection + "}}"
	if strings.Contains(collection, " ") {
		from = collection // a table with an alias
	}
	q := "SELECT COUNT(*) FROM " + from
	if where != "" {
		q += " WHERE " + where
	}
	if err := app.DB().NewQuery(q).Bind(params).Row(&n); err != nil {
		t.Fatalf("count %s: %v", collection, err)
	}
	return n
}

type credLine struct{ role, email, password string }

func readCredentials(t *testing.T, path string) []credLine {
	t.Helper()
	f, err := os.Open(path)
	if err != nil {
		t.Fatal(err)
	}
	defer f.Close()
	var out []credLine
	sc := bufio.NewScanner(f)
	for sc.Scan() {
		line := sc.Text()
		if strings.HasPrefix(line, "#") || line == "" {
			continue
		}
		parts := strings.Split(line, "\t")
		if len(parts) != 4 {
			t.Fatalf("credentials line %q has %d columns", line, len(parts))
		}
		out = append(out, credLine{parts[0], parts[1], parts[2]})
	}
	return out
}

var sampleCodePattern = regexp.MustCompile(`^(\d{2})(\d{2})(\d{4})-[A-Z]{2,3}-[A-Z ]{3}-(\d{3,})$`)

// The demo year on a small server: counts, consistency of the records with
// the reference data, accounts that sign in with the written passwords, and
// a second run that changes nothing.
func TestSeedSmallServer(t *testing.T) {
	app := newApp(t)
	creds := filepath.Join(t.TempDir(), "creds.txt")
	now := time.Date(2025, 8, 15, 10, 0, 0, 0, time.UTC)
	t.Setenv(EnvSuperuserEmail, "")
	t.Setenv(EnvSuperuserPassword, "")

	// rows a migration may have put in already (the confirmation laboratory)
	pre := map[string]int{}
	for _, name := range []string{"fit_laboratorium", "fit_upt", "fit_regional", "fit_opt_target"} {
		pre[name] = count(t, app, name, "", nil)
	}

	var log bytes.Buffer
	sum, err := Run(app, Options{NoRegions: true, Records: 40, Year: 2025, Now: now, RandSeed: 3,
		Credentials: creds, Log: &log})
	if err != nil {
		t.Fatalf("seed: %v\n%s", err, log.String())
	}

	places, _ := loadPlaces()
	regions := placeRegions(places)
	units, _ := LoadUnits()
	m, _ := loadMasters()
	wantCounts := map[string]int{
		"mst_provinsi": len(regions[0]), "mst_kabupaten": len(regions[1]),
		"mst_kecamatan": len(regions[2]), "mst_kelurahan": len(regions[3]),
		"fit_regional": 8, "fit_upt": len(units.Upts), "fit_laboratorium": len(m.Laboratorium),
		"fit_tanaman": len(m.Tanaman), "fit_opt_target": len(m.OptTarget),
		"fit_bagian_sampel": len(m.BagianSampel), "fit_ekosistem": len(m.Ekosistem),
		"fit_golongan_komoditas": len(m.GolonganKomoditas), "fit_data_lapangan": 40,
	}
	for name, want := range wantCounts {
		if got := count(t, app, name, "", nil); got != want {
			t.Errorf("%s: %d rows, want %d", name, got, want)
		}
		if sum.Inserted[name] != want-pre[name] {
			t.Errorf("summary %s: %d, want %d", name, sum.Inserted[name], want)
		}
	}
	if len(units.Upts) < 40 {
		t.Errorf("only %d units", len(units.Upts))
	}

	// regions, regionals and units carry the offline seed's stamp, so a new
	// client's first pull finds nothing newer than its seeded rows
	for _, name := range []string{"mst_provinsi", "mst_kelurahan", "fit_regional", "fit_upt"} {
		if n := count(t, app, name, "updated != {:s} OR created != {:s}", dbx.Params{"s": "2025-01-01 00:00:00.000Z"}); n != 0 {
			t.Errorf("%s: %d rows not stamped 2025-01-01 00:00:00.000Z", name, n)
		}
	}

	// the confirmation laboratory has its fixed id
	if _, err := app.FindRecordById("fit_laboratorium", ConfirmationLabID); err != nil {
		t.Errorf("confirmation laboratory: %v", err)
	}

	// every field record: 1..4 links, a well-formed sample code of its own
	// local date, a region chain that exists, a position near its regency
	placeByRegency := map[string]place{}
	for _, p := range places {
		placeByRegency[regionID(p.Code)] = p
	}
	recs, err := app.FindAllRecords("fit_data_lapangan")
	if err != nil {
		t.Fatal(err)
	}
	codes := map[string]bool{}
	for _, r := range recs {
		links := count(t, app, "fit_data_opt_target", "id_data_lapangan={:id}", dbx.Params{"id": r.Id})
		if links < 1 || links > 4 {
			t.Errorf("%s has %d target pests", r.Id, links)
		}
		created := r.GetDateTime("created").Time()
		if created.Year() != 2025 || created.After(now) {
			t.Errorf("%s created %v, outside 2025 up to now", r.Id, created)
		}
		code := r.GetString("kode_sampel_lapangan")
		mm := sampleCodePattern.FindStringSubmatch(code)
		if mm == nil {
			t.Errorf("sample code %q is not DDMMYYYY-KAB-TAN-NNN", code)
			continue
		}
		if codes[code] {
			t.Errorf("sample code %q used twice", code)
		}
		codes[code] = true
		local := created.Add(time.Duration(utcOffset(r.GetString("id_provinsi"))) * time.Hour)
		if want := local.Format("02012006"); mm[1]+mm[2]+mm[3] != want {
			t.Errorf("sample code %q, created local date %s", code, want)
		}
		if !strings.Contains(code, "-"+tanamanCode(r.GetString("nama_tanaman"))+"-") ||
			!strings.Contains(code, "-"+kabupatenInitial(r.GetString("nama_kabupaten"))+"-") {
			t.Errorf("sample code %q does not match %s / %s", code, r.GetString("nama_kabupaten"), r.GetString("nama_tanaman"))
		}
		p, ok := placeByRegency[r.GetString("id_kabupaten")]
		if !ok {
			t.Errorf("%s: regency %s is not a demo place", r.Id, r.GetString("id_kabupaten"))
			continue
		}
		if d := r.GetFloat("latitude") - p.Lat; d < -0.06 || d > 0.06 {
			t.Errorf("%s: latitude %v far from %s", r.Id, r.GetFloat("latitude"), p.Name)
		}
		for _, lvl := range []struct{ col, field, parent, parentField string }{
			{"mst_kelurahan", "id_kelurahan", "id_kecamatan", "id_kecamatan"},
			{"mst_kecamatan", "id_kecamatan", "id_kabupaten", "id_kabupaten"},
			{"mst_kabupaten", "id_kabupaten", "id_provinsi", "id_provinsi"},
		} {
			reg, err := app.FindRecordById(lvl.col, r.GetString(lvl.field))
			if err != nil {
				t.Errorf("%s: %s %s missing", r.Id, lvl.col, r.GetString(lvl.field))
				continue
			}
			if reg.GetString(lvl.parentField) != r.GetString(lvl.parent) {
				t.Errorf("%s: %s %s is not in %s", r.Id, lvl.col, reg.Id, r.GetString(lvl.parent))
			}
		}
		tan, err := app.FindRecordById("fit_tanaman", r.GetString("id_tanaman"))
		if err != nil || r.GetString("nama_tanaman") != tan.GetString("nama_umum")+" - "+tan.GetString("status_asal") {
			t.Errorf("%s: nama_tanaman %q does not name its plant", r.Id, r.GetString("nama_tanaman"))
		}
	}

	// lab results: one per link at most, for most links, the system's values
	links := count(t, app, "fit_data_opt_target", "", nil)
	results := count(t, app, "fit_data_laboratorium", "", nil)
	if results < links/2 || results > links {
		t.Errorf("%d lab results for %d links", results, links)
	}
	if n := count(t, app, "fit_data_laboratorium l", "NOT EXISTS (SELECT 1 FROM fit_data_opt_target t WHERE t.id_data_lapangan=l.id_data_lapangan AND t.id_opt_target=l.id_opt_target)", nil); n != 0 {
		t.Errorf("%d lab results without their target-pest link", n)
	}
	if n := count(t, app, "fit_data_laboratorium", "status_verifikasi NOT IN ('Pending','Verified','Need Revised') OR golongan_optk NOT IN ('A1','A2 dalam daerah sebar','A2 luar daerah sebar','OPT')", nil); n != 0 {
		t.Errorf("%d lab results with statuses outside the system's lists", n)
	}
	if n := count(t, app, "fit_data_laboratorium", "optk AND golongan_optk='OPT' OR NOT optk AND golongan_optk!='OPT'", nil); n != 0 {
		t.Errorf("%d lab results whose golongan_optk disagrees with optk", n)
	}
	if n := count(t, app, "fit_data_laboratorium", "is_konfirmasi AND id_lab_konfirmasi != {:lab}", dbx.Params{"lab": ConfirmationLabID}); n != 0 {
		t.Errorf("%d confirmations not at the confirmation laboratory", n)
	}
	if n := count(t, app, "fit_data_laboratorium l", "l.created < (SELECT f.created FROM fit_data_lapangan f WHERE f.id=l.id_data_lapangan)", nil); n != 0 {
		t.Errorf("%d lab results older than their sample", n)
	}
	for _, g := range []string{"Pending", "Verified"} {
		if count(t, app, "fit_data_laboratorium", "status_verifikasi={:s}", dbx.Params{"s": g}) == 0 {
			t.Errorf("no lab result is %s", g)
		}
	}
	if count(t, app, "fit_data_laboratorium", "hasil_cek", nil) == 0 || count(t, app, "fit_data_laboratorium", "NOT hasil_cek", nil) == 0 {
		t.Error("lab results are not a mix of positive and negative")
	}

	// photos are stored and decode as JPEG
	fotos, err := app.FindAllRecords("fit_foto")
	if err != nil || len(fotos) == 0 {
		t.Fatalf("photos: %d, %v", len(fotos), err)
	}
	fsys, err := app.NewFilesystem()
	if err != nil {
		t.Fatal(err)
	}
	defer fsys.Close()
	for _, f := range fotos[:3] {
		rd, err := fsys.GetReader(f.BaseFilesPath() + "/" + f.GetString("file"))
		if err != nil {
			t.Fatalf("photo %s: %v", f.Id, err)
		}
		b, _ := io.ReadAll(rd)
		rd.Close()
		if _, err := jpeg.Decode(bytes.NewReader(b)); err != nil {
			t.Errorf("photo %s is not a JPEG: %v", f.Id, err)
		}
	}

	// accounts: one per role, each signing in with the written password;
	// the file is private and holds no more than the created accounts
	st, err := os.Stat(creds)
	if err != nil {
		t.Fatal(err)
	}
	if st.Mode().Perm() != 0o600 {
		t.Errorf("credentials file mode %v, want 0600", st.Mode().Perm())
	}
	lines := readCredentials(t, creds)
	roles := map[string]int{}
	for _, l := range lines {
		roles[l.role]++
		col := "users"
		if l.role == "_superusers" {
			col = core.CollectionNameSuperusers
		}
		rec, err := app.FindAuthRecordByEmail(col, l.email)
		if err != nil {
			t.Errorf("%s: %v", l.email, err)
			continue
		}
		if len(l.password) < 16 || !rec.ValidatePassword(l.password) {
			t.Errorf("%s: written password does not sign in", l.email)
		}
		if col == "users" && rec.GetString("role") != l.role {
			t.Errorf("%s: role %q, file says %q", l.email, rec.GetString("role"), l.role)
		}
		if strings.Contains(log.String(), l.password) {
			t.Errorf("password of %s appears in the log", l.email)
		}
	}
	for _, role := range []string{"_superusers", "Superuser", "Pusat", "Regional", "UPT", "User"} {
		if roles[role] == 0 {
			t.Errorf("no %s account in the credentials file", role)
		}
	}
	if got, want := len(lines), count(t, app, "users", "", nil)+count(t, app, core.CollectionNameSuperusers, "", nil); got != want {
		t.Errorf("credentials file lists %d accounts, server has %d", got, want)
	}

	// second run: nothing new, the file untouched, passwords still valid
	before, _ := os.ReadFile(creds)
	sum2, err := Run(app, Options{NoRegions: true, Records: 40, Year: 2025, Now: now.Add(time.Hour), RandSeed: 4, Credentials: creds})
	if err != nil {
		t.Fatalf("second seed: %v", err)
	}
	after, _ := os.ReadFile(creds)
	if !bytes.Equal(before, after) {
		t.Error("second run changed the credentials file")
	}
	if sum2.AccountsCreated != 0 || sum2.Credentials != "" {
		t.Errorf("second run created %d accounts", sum2.AccountsCreated)
	}
	for name, n := range sum2.Inserted {
		if n != 0 {
			t.Errorf("second run added %d rows to %s", n, name)
		}
	}
	if got := count(t, app, "fit_data_lapangan", "", nil); got != 40 {
		t.Errorf("after second run %d field records", got)
	}
	rec, _ := app.FindAuthRecordByEmail("users", lines[1].email)
	if rec == nil || !rec.ValidatePassword(lines[1].password) {
		t.Error("second run changed a password")
	}
}

// A fresh server whose credentials file exists already: the seed refuses
// before writing anything, and leaves the file alone.
func TestSeedRefusesExistingCredentialsFile(t *testing.T) {
	app := newApp(t)
	creds := filepath.Join(t.TempDir(), "creds.txt")
	if err := os.WriteFile(creds, []byte("keep me\n"), 0o600); err != nil {
		t.Fatal(err)
	}
	_, err := Run(app, Options{NoRegions: true, Records: 5, Credentials: creds})
	if err == nil || !strings.Contains(err.Error(), "not overwritten") {
		t.Fatalf("want a refusal, got %v", err)
	}
	if b, _ := os.ReadFile(creds); string(b) != "keep me\n" {
		t.Errorf("file changed to %q", b)
	}
	for _, c := range []string{"users", "fit_upt", "fit_data_lapangan", "mst_provinsi"} {
		if n := count(t, app, c, "", nil); n != 0 {
			t.Errorf("%s has %d rows after the refusal", c, n)
		}
	}
}

// The command line: benchmark size gives N records with 3 links and one
// photo each; the superuser comes from the environment, whose password is
// not written to the file.
func TestSeedCommandBenchmarkSize(t *testing.T) {
	app := newApp(t)
	creds := filepath.Join(t.TempDir(), "creds.txt")
	t.Setenv(EnvSuperuserEmail, "ops@example.org")
	t.Setenv(EnvSuperuserPassword, "a-long-operator-secret")

	cmd := NewCommand(app)
	var out bytes.Buffer
	cmd.SetOut(&out)
	cmd.SetErr(&out)
	cmd.SetArgs([]string{"--no-regions", "--size", "25", "--year", "2024", "--rand-seed", "9", "--credentials", creds})
	if err := cmd.Execute(); err != nil {
		t.Fatalf("seed command: %v\n%s", err, out.String())
	}
	for name, want := range map[string]int{"fit_data_lapangan": 25, "fit_data_opt_target": 75, "fit_foto": 25} {
		if got := count(t, app, name, "", nil); got != want {
			t.Errorf("%s: %d, want %d", name, got, want)
		}
	}
	if n := count(t, app, "fit_data_lapangan", "created < '2024-01-01' OR created >= '2025-01-01'", nil); n != 0 {
		t.Errorf("%d records outside 2024", n)
	}
	su, err := app.FindAuthRecordByEmail(core.CollectionNameSuperusers, "ops@example.org")
	if err != nil || !su.ValidatePassword("a-long-operator-secret") {
		t.Fatalf("superuser from the environment: %v", err)
	}
	b, _ := os.ReadFile(creds)
	if strings.Contains(string(b), "a-long-operator-secret") || strings.Contains(out.String(), "a-long-operator-secret") {
		t.Error("the operator's password was written out")
	}
}

// Same seed, same data; another seed, other data.
func TestDemoIsDeterministic(t *testing.T) {
	places, _ := loadPlaces()
	m, _ := loadMasters()
	officers := map[string][]officer{}
	for _, p := range places {
		officers[p.Province] = []officer{{UserID: "u" + p.Province + "aaaaaaaaaaaa", Name: "Petugas"}}
	}
	plan := demoPlan{Year: 2024, Now: time.Date(2026, 1, 1, 0, 0, 0, 0, time.UTC), Records: 60,
		Places: places, Masters: m, Officers: officers, FocusProvince: "32", CentralVerifier: "Pusat"}
	a, err := generateDemo(plan, 42, nil)
	if err != nil {
		t.Fatal(err)
	}
	b, _ := generateDemo(plan, 42, nil)
	c, _ := generateDemo(plan, 43, nil)
	key := func(d *demoData) string {
		var s strings.Builder
		for _, r := range d.Lapangan {
			s.WriteString(r["id"].(string) + r["kode_sampel_lapangan"].(string))
		}
		for _, r := range d.Laboratorium {
			s.WriteString(r["id"].(string) + r["status_verifikasi"].(string))
		}
		return s.String()
	}
	if key(a) != key(b) {
		t.Error("the same seed gave different data")
	}
	if key(a) == key(c) {
		t.Error("different seeds gave the same data")
	}
}

// The regency and plant parts of the sample code follow the system's rules.
func TestSampleCodeParts(t *testing.T) {
	for _, tc := range []struct{ regency, want string }{
		{"KOTA SUKAMAJU", "KS"}, {"Kabupaten Baru", "KB"}, {"Kabupaten Lombok Tengah", "KL"},
		{"SUKAMAJU", "SUK"}, {"AB", "ABX"},
	} {
		if got := kabupatenInitial(tc.regency); got != tc.want {
			t.Errorf("kabupatenInitial(%q) = %q, want %q", tc.regency, got, tc.want)
		}
	}
	for _, tc := range []struct{ plant, want string }{
		{"Padi - Oryza sativa", "PAD"}, {"Jo", "JOX"}, {"Bawang Merah - lokal", "BAW"}, {"Ubi Kayu - lokal", "UBI"},
	} {
		if got := tanamanCode(tc.plant); got != tc.want {
			t.Errorf("tanamanCode(%q) = %q, want %q", tc.plant, got, tc.want)
		}
	}
	day := time.Date(2026, 3, 5, 9, 0, 0, 0, time.UTC)
	if got := sampleCode(day, "KOTA SUKAMAJU", "Padi - Oryza sativa", 1); got != "05032026-KS-PAD-001" {
		t.Errorf("sampleCode = %q", got)
	}
	if got := sampleCode(day, "KOTA SUKAMAJU", "Padi - Oryza sativa", 1000); got != "05032026-KS-PAD-1000" {
		t.Errorf("sampleCode = %q", got)
	}
}

// The embedded files agree with the region data package: every unit's
// province exists and each province has a unit; every demo place, district
// and village carries its official code and name. Skipped where the package
// is not installed.
func TestEmbeddedDataMatchesRegionData(t *testing.T) {
	dir, err := FindRegionsDir()
	if err != nil {
		t.Skip(err)
	}
	var levels [4]map[string]region
	wantCounts := []int{38, 514, 7285, 83762}
	for i, lvl := range regionLevels {
		rows, err := readRegionLevel(dir, lvl)
		if err != nil {
			t.Fatal(err)
		}
		if len(rows) != wantCounts[i] {
			t.Errorf("%s: %d rows, want %d", lvl.File, len(rows), wantCounts[i])
		}
		levels[i] = map[string]region{}
		for _, r := range rows {
			levels[i][r.Code] = r
		}
	}
	units, _ := LoadUnits()
	m, _ := loadMasters()
	if err := checkReferenceData(units, m); err != nil {
		t.Fatal(err)
	}
	covered := map[string]bool{}
	for _, u := range units.Upts {
		if _, ok := levels[0][u.Province]; !ok {
			t.Errorf("unit %s: unknown province %q", u.Name, u.Province)
		}
		covered[u.Province] = true
	}
	for code, p := range levels[0] {
		if !covered[code] {
			t.Errorf("no unit in %s", p.Name)
		}
	}
	places, _ := loadPlaces()
	for i, list := range placeRegions(places) {
		for _, r := range list {
			got, ok := levels[i][r.Code]
			if !ok || got.Name != r.Name || got.Parent != r.Parent {
				t.Errorf("place region %s %q (parent %s) is not in %s as such", r.Code, r.Name, r.Parent, regionLevels[i].File)
			}
		}
	}
}

// Load-test accounts: as many as asked for, each role over the units, each
// signing in with its own password from the credentials file; a second run
// keeps them (and their passwords).
func TestSeedLoadAccounts(t *testing.T) {
	app := newApp(t)
	creds := filepath.Join(t.TempDir(), "creds.txt")
	t.Setenv(EnvSuperuserEmail, "")
	t.Setenv(EnvSuperuserPassword, "")
	cmd := NewCommand(app)
	var out bytes.Buffer
	cmd.SetOut(&out)
	cmd.SetErr(&out)
	cmd.SetArgs([]string{"--no-regions", "--records", "0", "--officers", "4", "--lab-accounts", "2", "--pusat-accounts", "1", "--credentials", creds})
	if err := cmd.Execute(); err != nil {
		t.Fatalf("seed command: %v\n%s", err, out.String())
	}
	b, err := os.ReadFile(creds)
	if err != nil {
		t.Fatal(err)
	}
	roles := map[string]int{}
	units := map[string]bool{}
	passwords := map[string]bool{}
	for _, line := range strings.Split(string(b), "\n") {
		f := strings.Split(line, "\t")
		if len(f) < 3 || !strings.HasSuffix(f[1], "@"+loadDomain) {
			continue
		}
		rec, err := app.FindAuthRecordByEmail("users", f[1])
		if err != nil {
			t.Fatalf("%s: %v", f[1], err)
		}
		if !rec.ValidatePassword(f[2]) || rec.GetString("role") != f[0] || !rec.GetBool("is_active") {
			t.Errorf("%s: role %q (file %q), active %v, password valid %v", f[1], rec.GetString("role"), f[0],
				rec.GetBool("is_active"), rec.ValidatePassword(f[2]))
		}
		if f[0] != "Pusat" && rec.GetString("id_upt") == "" {
			t.Errorf("%s: no unit", f[1])
		}
		roles[f[0]]++
		units[rec.GetString("id_upt")] = true
		passwords[f[2]] = true
	}
	if roles["User"] != 4 || roles["UPT"] != 2 || roles["Pusat"] != 1 {
		t.Errorf("load accounts by role: %v", roles)
	}
	if len(units) < 4 || len(passwords) != 7 {
		t.Errorf("%d units, %d distinct passwords over 7 accounts", len(units), len(passwords))
	}

	// again: nothing new, the file stays
	cmd = NewCommand(app)
	cmd.SetOut(&out)
	cmd.SetErr(&out)
	cmd.SetArgs([]string{"--no-regions", "--records", "0", "--officers", "4", "--lab-accounts", "2", "--pusat-accounts", "1", "--credentials", creds})
	if err := cmd.Execute(); err != nil {
		t.Fatalf("second run: %v\n%s", err, out.String())
	}
	if again, _ := os.ReadFile(creds); string(again) != string(b) {
		t.Error("the credentials file changed on the second run")
	}
}
