package tests

import (
	"bytes"
	"crypto/rand"
	"encoding/hex"
	"fmt"
	"image"
	"image/color"
	"image/jpeg"
	"os"
	"strings"
	"testing"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/filesystem"

	"torvela/server/hooks"
	_ "torvela/server/migrations"
)

// The fixture is one migrated data folder, prepared once, that every
// scenario gets a private copy of:
//
//	regions R1, R2; units U1 (R1), U2 (R2); laboratory LAB
//	accounts: S "Superuser", P "Pusat", G "Regional" of R1,
//	          H1 "UPT" of U1, H2 "UPT" of U2,
//	          A and B "User" of U1, C "User" of U2,
//	          K "User" of U1 with a locked profile, I inactive, Z spare;
//	PocketBase superuser SU
//	field record F1 by A (U1) with links T1 (O1) and T2 (O2) and a photo,
//	field record F2 by C (U2) with link T3 (O1), field record F3 by A
//	without links or results
//	lab results by B on F1: LA1 (O1, "A1", Pending), LOPT (O2, "OPT",
//	Pending); by C on F2: LV (O1, "A1", Verified by P)
type fixtureData struct {
	dir   string
	ids   map[string]string // fixture name -> record id
	token map[string]string // account name -> auth token
	pass  map[string]string // account name -> password
	email map[string]string
	year  int // year of the field records' `created`
	// master collection -> a record nothing points to (safe to delete)
	spare map[string]string
}

var fx fixtureData

func TestMain(m *testing.M) {
	code, err := runWithFixture(m)
	if err != nil {
		fmt.Fprintln(os.Stderr, "fixture:", err)
		os.Exit(1)
	}
	os.Exit(code)
}

func runWithFixture(m *testing.M) (int, error) {
	dir, err := os.MkdirTemp("", "torvela_fixture_*")
	if err != nil {
		return 0, err
	}
	defer os.RemoveAll(dir)

	fx = fixtureData{
		dir:   dir,
		ids:   map[string]string{},
		token: map[string]string{},
		pass:  map[string]string{},
		email: map[string]string{},
		spare: map[string]string{},
		year:  2026,
	}

	app := core.NewBaseApp(core.BaseAppConfig{DataDir: dir, EncryptionEnv: "pb_test_env"})
	if err := app.Bootstrap(); err != nil {
		return 0, err
	}
	if err := app.RunAllMigrations(); err != nil {
		return 0, err
	}
	if err := buildFixture(app); err != nil {
		return 0, err
	}
	if err := app.ResetBootstrapState(); err != nil {
		return 0, err
	}
	return m.Run(), nil
}

// newApp gives a scenario its own copy of the fixture, with our hooks bound.
func newApp(t testing.TB) *tests.TestApp {
	app, err := tests.NewTestApp(fx.dir)
	if err != nil {
		t.Fatal(err)
	}
	registerHooks(app)
	return app
}

func registerHooks(app *tests.TestApp) { hooks.Register(app) }

func randomSecret() string {
	b := make([]byte, 12)
	if _, err := rand.Read(b); err != nil {
		panic(err)
	}
	return hex.EncodeToString(b)
}

// tinyJPEG is a real 8x8 JPEG picture.
func tinyJPEG() []byte {
	img := image.NewRGBA(image.Rect(0, 0, 8, 8))
	for x := 0; x < 8; x++ {
		for y := 0; y < 8; y++ {
			img.Set(x, y, color.RGBA{uint8(30 * x), uint8(30 * y), 90, 255})
		}
	}
	var buf bytes.Buffer
	if err := jpeg.Encode(&buf, img, nil); err != nil {
		panic(err)
	}
	return buf.Bytes()
}

type builder struct {
	app core.App
	err error
}

// save creates a record of collection with fields and remembers its id
// under key (when key is not empty).
func (b *builder) save(key, collection string, fields map[string]any) *core.Record {
	if b.err != nil {
		return nil
	}
	col, err := b.app.FindCollectionByNameOrId(collection)
	if err != nil {
		b.err = err
		return nil
	}
	r := core.NewRecord(col)
	for k, v := range fields {
		r.Set(k, v)
	}
	if err := b.app.Save(r); err != nil {
		b.err = fmt.Errorf("%s %s: %w", collection, key, err)
		return nil
	}
	if key != "" {
		fx.ids[key] = r.Id
	}
	return r
}

func (b *builder) account(key, role, upt, regional string, extra map[string]any) {
	if b.err != nil {
		return
	}
	col, err := b.app.FindCollectionByNameOrId("users")
	if err != nil {
		b.err = err
		return
	}
	r := core.NewRecord(col)
	pw := randomSecret()
	email := "fixture." + key + "@torvela.test"
	r.SetEmail(email)
	r.SetEmailVisibility(true)
	r.SetPassword(pw)
	r.Set("name", "Name "+key)
	r.Set("role", role)
	r.Set("id_upt", fx.ids[upt])
	r.Set("id_regional", fx.ids[regional])
	r.Set("is_active", true)
	for k, v := range extra {
		r.Set(k, v)
	}
	if err := b.app.Save(r); err != nil {
		b.err = fmt.Errorf("account %s: %w", key, err)
		return
	}
	token, err := r.NewAuthToken()
	if err != nil {
		b.err = err
		return
	}
	fx.ids[key] = r.Id
	fx.token[key] = token
	fx.pass[key] = pw
	fx.email[key] = email
}

// superuser adds a PocketBase superuser (a record of _superusers, which
// passes every rule).
func (b *builder) superuser(key string) {
	if b.err != nil {
		return
	}
	col, err := b.app.FindCollectionByNameOrId(core.CollectionNameSuperusers)
	if err != nil {
		b.err = err
		return
	}
	r := core.NewRecord(col)
	email, pw := "fixture."+strings.ToLower(key)+"@torvela.test", randomSecret()
	r.SetEmail(email)
	r.SetPassword(pw)
	if err := b.app.Save(r); err != nil {
		b.err = fmt.Errorf("superuser %s: %w", key, err)
		return
	}
	token, err := r.NewAuthToken()
	if err != nil {
		b.err = err
		return
	}
	fx.ids[key] = r.Id
	fx.token[key] = token
	fx.pass[key] = pw
	fx.email[key] = email
}

// setCreated moves a record's creation time into the fixture year.
func (b *builder) setCreated(collection, key, when string) {
	if b.err != nil {
		return
	}
	_, b.err = b.app.DB().NewQuery(
		"UPDATE " + collection + " SET created = {:when} WHERE id = {:id}",
	).Bind(map[string]any{"when": when, "id": fx.ids[key]}).Execute()
}

func buildFixture(app core.App) error {
	b := &builder{app: app}

	b.save("R1", "fit_regional", map[string]any{"name": "Regional Satu"})
	b.save("R2", "fit_regional", map[string]any{"name": "Regional Dua"})
	b.save("U1", "fit_upt", map[string]any{"name": "UPT Satu", "id_regional": fx.ids["R1"]})
	b.save("U2", "fit_upt", map[string]any{"name": "UPT Dua", "id_regional": fx.ids["R2"]})
	b.save("LAB", "fit_laboratorium", map[string]any{"name": "Lab Uji Satu", "id_upt": fx.ids["U1"]})
	b.save("E", "fit_ekosistem", map[string]any{"name": "Sawah"})
	b.save("TAN", "fit_tanaman", map[string]any{"nama_umum": "Padi", "status_asal": "lokal", "tahun": []string{"2026"}})
	b.save("BAG", "fit_bagian_sampel", map[string]any{"name": "Daun"})
	b.save("GK", "fit_golongan_komoditas", map[string]any{"name": "Serealia"})
	b.save("O1", "fit_opt_target", map[string]any{"name": "Xanthomonas oryzae", "golongan": "Bakteri"})
	b.save("O2", "fit_opt_target", map[string]any{"name": "Spodoptera frugiperda", "golongan": "Serangga"})
	b.save("PROV", "mst_provinsi", map[string]any{"id": "11", "code": "11", "name": "Aceh"})
	b.save("KAB", "mst_kabupaten", map[string]any{"id": "1101", "code": "11.01", "name": "Simeulue", "id_provinsi": "11"})
	b.save("KEC", "mst_kecamatan", map[string]any{"id": "110101", "code": "11.01.01", "name": "Teupah Selatan", "id_kabupaten": "1101"})
	b.save("KEL", "mst_kelurahan", map[string]any{"id": "1101012001", "code": "11.01.01.2001", "name": "Latiung", "id_kecamatan": "110101"})

	// one record per master collection that nothing points to
	spares := map[string]map[string]any{
		"fit_regional":           {"name": "Regional Cadangan"},
		"fit_upt":                {"name": "UPT Cadangan", "id_regional": fx.ids["R2"]},
		"fit_laboratorium":       {"name": "Lab Cadangan"},
		"fit_ekosistem":          {"name": "Hutan"},
		"fit_tanaman":            {"nama_umum": "Jagung", "status_asal": "ex_impor"},
		"fit_bagian_sampel":      {"name": "Akar"},
		"fit_golongan_komoditas": {"name": "Hortikultura"},
		"fit_opt_target":         {"name": "Meloidogyne sp.", "golongan": "Nematoda"},
		"mst_provinsi":           {"id": "12", "code": "12", "name": "Sumatera Utara"},
		"mst_kabupaten":          {"id": "1102", "code": "11.02", "name": "Aceh Singkil", "id_provinsi": "11"},
		"mst_kecamatan":          {"id": "110102", "code": "11.01.02", "name": "Simeulue Timur", "id_kabupaten": "1101"},
		"mst_kelurahan":          {"id": "1101012002", "code": "11.01.01.2002", "name": "Lugu", "id_kecamatan": "110101"},
	}
	for col, fields := range spares {
		if r := b.save("", col, fields); r != nil {
			fx.spare[col] = r.Id
		}
	}

	b.account("S", "Superuser", "", "", nil)
	b.account("P", "Pusat", "", "", nil)
	b.account("G", "Regional", "", "R1", nil)
	b.account("H1", "UPT", "U1", "R1", nil)
	b.account("H2", "UPT", "U2", "R2", nil)
	b.account("A", "User", "U1", "R1", nil)
	b.account("B", "User", "U1", "R1", nil)
	b.account("C", "User", "U2", "R2", nil)
	b.account("K", "User", "U1", "R1", map[string]any{"profile_locked": true})
	b.account("I", "User", "U1", "R1", map[string]any{"is_active": false})
	b.account("Z", "User", "U2", "R2", nil)
	b.superuser("SU")

	field := func(key, user, upt, regional, kode string) {
		b.save(key, "fit_data_lapangan", map[string]any{
			"kode_sampel_lapangan": kode,
			"latitude":             -6.2, "longitude": 106.8,
			"id_user": fx.ids[user], "id_upt": fx.ids[upt], "id_regional": fx.ids[regional],
			"id_provinsi": "11", "nama_provinsi": "Aceh",
			"id_kabupaten": "1101", "nama_kabupaten": "Simeulue",
			"id_kecamatan": "110101", "nama_kecamatan": "Teupah Selatan",
			"id_kelurahan": "1101012001", "nama_kelurahan": "Latiung",
			"id_ekosistem": fx.ids["E"], "nama_ekosistem": "Sawah",
			"id_tanaman": fx.ids["TAN"], "nama_tanaman": "Padi",
			"id_bagian_sampel": fx.ids["BAG"], "nama_bagian_sampel": "Daun",
			"suhu": 28.5, "kelembaban": 80,
		})
	}
	field("F1", "A", "U1", "R1", "15062026-SIM-PAD-001")
	field("F2", "C", "U2", "R2", "16062026-SIM-PAD-002")
	field("F3", "A", "U1", "R1", "17062026-SIM-PAD-003")
	b.setCreated("fit_data_lapangan", "F1", "2026-06-15 08:00:00.000Z")
	b.setCreated("fit_data_lapangan", "F2", "2026-06-16 08:00:00.000Z")
	b.setCreated("fit_data_lapangan", "F3", "2026-06-17 08:00:00.000Z")

	b.save("T1", "fit_data_opt_target", map[string]any{"id_data_lapangan": fx.ids["F1"], "id_opt_target": fx.ids["O1"]})
	b.save("T2", "fit_data_opt_target", map[string]any{"id_data_lapangan": fx.ids["F1"], "id_opt_target": fx.ids["O2"]})
	b.save("T3", "fit_data_opt_target", map[string]any{"id_data_lapangan": fx.ids["F2"], "id_opt_target": fx.ids["O1"]})

	if b.err == nil {
		var file *filesystem.File
		file, b.err = filesystem.NewFileFromBytes(tinyJPEG(), "site.jpg")
		b.save("PH", "fit_foto", map[string]any{"id_data_lapangan": fx.ids["F1"], "file": file, "latitude": -6.2, "longitude": 106.8})
	}

	lab := func(key, user, upt, regional, field, target, golongan, status, verifiedBy string) {
		b.save(key, "fit_data_laboratorium", map[string]any{
			"id_user": fx.ids[user], "id_upt": fx.ids[upt], "id_regional": fx.ids[regional],
			"id_data_lapangan": fx.ids[field], "id_opt_target": fx.ids[target],
			"tgl_periksa": "2026-06-20 09:00:00.000Z", "kode_lab": "LAB-" + key,
			"hasil_cek": true, "optk": golongan != "OPT", "golongan_optk": golongan,
			"nama_optk": "Xanthomonas oryzae", "metode_uji": "PCR (Convent)",
			"tipe_pengujian": "Mandiri", "id_lab_mandiri_rujukan": fx.ids["LAB"],
			"status_verifikasi": status, "verified_by": fx.ids[verifiedBy],
		})
	}
	lab("LA1", "B", "U1", "R1", "F1", "O1", "A1", "Pending", "")
	lab("LOPT", "B", "U1", "R1", "F1", "O2", "OPT", "Pending", "")
	lab("LV", "C", "U2", "R2", "F2", "O1", "A1", "Verified", "P")

	b.save("TOK", "fit_personal_acces_tokens", map[string]any{
		"tokenable_type": "users", "tokenable_id": fx.ids["A"], "name": "TORVELA Desktop",
		"token": sha256Hex("fixture-token"), "abilities": `["*"]`,
	})

	for _, doc := range []string{"fit_arahan", "fit_rumusan", "fit_metoda", "fit_laporan_pemantauan"} {
		fields := map[string]any{"tahun": "2026", "link": "https://docs.torvela.test/" + doc}
		if doc == "fit_metoda" {
			fields["kategori"] = "pedoman"
		}
		if doc == "fit_laporan_pemantauan" {
			fields["upt"] = fx.ids["U1"]
		}
		b.save(doc, doc, fields)
	}
	return b.err
}
