package seed

import (
	"fmt"
	"math"
	"math/rand/v2"
	"sort"
	"strings"
	"time"
)

// This file builds the demo year in memory: field records, their target-pest
// links, lab results and photo records. Nothing here touches the database,
// so the same random seed always gives the same rows (up to the cut-off at
// "now" for the current year).

// row is the field values of one record to insert; time.Time values are
// stored as PocketBase dates.
type row map[string]any

// photoRow is a fit_foto record together with the picture it points to.
type photoRow struct {
	Values  row
	Picture int // index into the generated pictures
}

type demoData struct {
	Lapangan     []row
	Links        []row
	Laboratorium []row
	Photos       []photoRow
}

// officer is a demo account that takes samples and enters lab results for
// one unit.
type officer struct {
	UserID     string
	Name       string
	IDUpt      string
	IDRegional string
}

// demoPlan is everything the generator needs besides the random source.
type demoPlan struct {
	Year      int
	Now       time.Time
	Records   int
	FixedLink int // >0: every record gets exactly this many links
	// a photo per record (benchmark data) instead of a random 0..3
	PhotoPerRecord bool

	Places   []place
	Masters  masters
	Officers map[string][]officer // by province code; the first one takes most samples
	// the province of the unit with the demo accounts: it gets a larger share
	FocusProvince string
	// who verifies results of A1 and "A2 luar daerah sebar" findings
	CentralVerifier string
}

var (
	golonganOptkA2        = []string{"A2 dalam daerah sebar", "A2 luar daerah sebar"}
	alasanTanpaKonfirmasi = []string{
		"Volume sampel tidak mencukupi untuk uji konfirmasi",
		"Hasil uji mandiri sudah konsisten dengan gejala lapang",
		"Sampel rusak saat pengiriman ke laboratorium konfirmasi",
	}
	catatanRevisi = []string{
		"Perlu revisi: kode sampel lab belum diisi sesuai register",
		"Perlu revisi: metode uji tidak sesuai dengan golongan OPT",
		"Perlu revisi: lampirkan LHU yang sudah ditandatangani",
	}
	keteranganHasil = []string{
		"Gejala khas ditemukan pada sampel",
		"Tidak ditemukan gejala maupun tanda OPT",
		"Perlu pengamatan lanjutan pada musim berikutnya",
		"Sampel diterima dalam kondisi baik",
		"",
		"",
	}
)

// Test methods that a lab uses for each organism group, most usual first.
var metodeByGolongan = map[string][]string{
	"Nematoda":  {"Morfologi", "Mikroskopis", "PCR (Convent)"},
	"Serangga":  {"Morfologi", "Mikroskopis", "DNA Barcoding COI"},
	"Virus":     {"ELISA", "PCR (Convent)", "Real-Time PCR", "Lateral Flow Device (LFD)"},
	"Cendawan":  {"Mikroskopis", "Kultur / Inokulasi", "PCR (Convent)", "Sequencing"},
	"Tungau":    {"Mikroskopis", "Morfologi"},
	"Bakteri":   {"Kultur / Inokulasi", "PCR (Convent)", "ELISA", "Real-Time PCR"},
	"Mollicute": {"Nested PCR", "PCR (Convent)", "Real-Time PCR"},
}

// The plant part a sample is usually taken from, by the group of its first
// target pest.
var bagianByGolongan = map[string][]string{
	"Nematoda":  {"Akar", "Tanah", "Umbi"},
	"Serangga":  {"Daun", "Buah", "Batang"},
	"Virus":     {"Daun", "Bunga"},
	"Cendawan":  {"Daun", "Batang", "Buah"},
	"Tungau":    {"Daun", "Buah"},
	"Bakteri":   {"Batang", "Daun", "Umbi"},
	"Mollicute": {"Daun", "Batang"},
}

// Ecosystems in which each plant is usually sampled; plants not listed use
// the general ones.
var ekosistemByTanaman = map[string][]string{
	"Padi":         {"Lahan Sawah", "Lahan Rawa"},
	"Jagung":       {"Lahan Kering", "Lahan Sawah"},
	"Kedelai":      {"Lahan Sawah", "Lahan Kering"},
	"Gandum":       {"Gudang Penyimpanan"},
	"Kentang":      {"Hortikultura Dataran Tinggi", "Pembibitan"},
	"Kubis":        {"Hortikultura Dataran Tinggi"},
	"Wortel":       {"Hortikultura Dataran Tinggi"},
	"Bawang Putih": {"Hortikultura Dataran Tinggi", "Gudang Penyimpanan"},
	"Apel":         {"Hortikultura Dataran Tinggi"},
	"Krisan":       {"Hortikultura Dataran Tinggi", "Pembibitan"},
	"Teh":          {"Perkebunan"},
	"Kopi":         {"Perkebunan", "Hutan Rakyat"},
	"Kakao":        {"Perkebunan", "Hutan Rakyat"},
	"Kelapa Sawit": {"Perkebunan", "Pembibitan"},
	"Kelapa":       {"Perkebunan", "Pekarangan"},
	"Karet":        {"Perkebunan", "Hutan Rakyat"},
	"Tebu":         {"Perkebunan", "Lahan Kering"},
	"Bawang Merah": {"Hortikultura Dataran Rendah", "Lahan Sawah"},
	"Cabai":        {"Hortikultura Dataran Rendah", "Hortikultura Dataran Tinggi"},
	"Tomat":        {"Hortikultura Dataran Tinggi", "Hortikultura Dataran Rendah"},
}

var ekosistemUmum = []string{"Lahan Kering", "Pekarangan", "Hortikultura Dataran Rendah"}

// utcOffset gives the hours of the province's time zone (WIB, WITA, WIT):
// sample codes carry the officer's local date.
func utcOffset(provinceCode string) int {
	switch provinceCode {
	case "51", "52", "53", "63", "64", "65", "71", "72", "73", "74", "75", "76":
		return 8
	case "81", "82", "91", "92", "93", "94", "95", "96":
		return 9
	default:
		return 7
	}
}

// kabupatenInitial is the regency part of a sample code: the first letters
// of the first two words, or the first three letters of a one-word name
// (padded with "X").
func kabupatenInitial(name string) string {
	parts := strings.Split(strings.ToUpper(name), " ")
	if len(parts) >= 2 {
		var b strings.Builder
		for _, p := range parts[:2] {
			if p != "" {
				r := []rune(p)
				b.WriteRune(r[0])
			}
		}
		return b.String()
	}
	r := []rune(parts[0])
	if len(r) >= 3 {
		return string(r[:3])
	}
	return string(r) + strings.Repeat("X", 3-len(r))
}

// tanamanCode is the plant part of a sample code: the first three letters of
// the plant's common name (padded with "X").
func tanamanCode(displayName string) string {
	name := displayName
	if i := strings.Index(name, " - "); i >= 0 {
		name = name[:i]
	}
	r := []rune(strings.ToUpper(name))
	if len(r) < 3 {
		return string(r) + strings.Repeat("X", 3-len(r))
	}
	return string(r[:3])
}

// sampleCode builds DDMMYYYY-KAB-TAN-NNN for the local date of t.
func sampleCode(local time.Time, regency, plantDisplay string, seq int) string {
	return fmt.Sprintf("%02d%02d%04d-%s-%s-%03d", local.Day(), int(local.Month()), local.Year(),
		kabupatenInitial(regency), tanamanCode(plantDisplay), seq)
}

// plantDisplayName is how the system names a plant: "{nama_umum} - {status_asal}".
func plantDisplayName(p plant) string {
	return p.NamaUmum + " - " + p.StatusAsal
}

const idAlphabet = "abcdefghijklmnopqrstuvwxyz0123456789"

type generator struct {
	rng  *rand.Rand
	plan demoPlan
	used map[string]bool
}

func (g *generator) newID() string {
	for {
		b := make([]byte, 15)
		for i := range b {
			b[i] = idAlphabet[g.rng.IntN(len(idAlphabet))]
		}
		id := string(b)
		if !g.used[id] {
			g.used[id] = true
			return id
		}
	}
}

func (g *generator) chance(p float64) bool { return g.rng.Float64() < p }

func pick[T any](g *generator, list []T) T { return list[g.rng.IntN(len(list))] }

// round keeps n decimals, as an officer would type them.
func round(v float64, n int) float64 {
	p := math.Pow(10, float64(n))
	return math.Round(v*p) / p
}

// period returns the time span the demo records fall in: the whole year, or
// the year up to now when it is the current year.
func (p demoPlan) period() (time.Time, time.Time) {
	start := time.Date(p.Year, 1, 1, 0, 0, 0, 0, time.UTC)
	end := time.Date(p.Year+1, 1, 1, 0, 0, 0, 0, time.UTC)
	if p.Now.Before(end) && p.Now.After(start) {
		end = p.Now
	}
	return start, end
}

// generateDemo builds the demo records of one year.
func generateDemo(plan demoPlan, seed uint64, reserved map[string]bool) (*demoData, error) {
	if len(plan.Places) == 0 || len(plan.Masters.Tanaman) == 0 || len(plan.Masters.OptTarget) == 0 {
		return nil, fmt.Errorf("no places, plants or target pests to build demo records from")
	}
	g := &generator{rng: rand.New(rand.NewPCG(seed, seed^0x9e3779b97f4a7c15)), plan: plan, used: map[string]bool{}}
	for id := range reserved {
		g.used[id] = true
	}
	m := plan.Masters

	ekosistem := map[string]namedEntry{}
	for _, e := range m.Ekosistem {
		ekosistem[e.Name] = e
	}
	bagian := map[string]namedEntry{}
	for _, b := range m.BagianSampel {
		bagian[b.Name] = b
	}
	hosts := map[string][]targetPest{}
	for _, t := range m.OptTarget {
		for _, h := range t.Inang {
			hosts[h] = append(hosts[h], t)
		}
	}
	labsByUpt := map[string]laboratory{}
	var rujukan []laboratory
	for _, l := range m.Laboratorium {
		switch {
		case l.Jenis == "Rujukan":
			rujukan = append(rujukan, l)
		case l.IDUpt != "":
			labsByUpt[l.IDUpt] = l
		}
	}
	if len(rujukan) == 0 {
		return nil, fmt.Errorf("no reference laboratory in the master data")
	}

	// places grouped by province; the first province listed for the
	// demo unit gets a larger share of the samples
	var provinces []string
	byProvince := map[string][]place{}
	for _, p := range plan.Places {
		if _, ok := plan.Officers[p.Province]; !ok {
			return nil, fmt.Errorf("no officer for province %s", p.Province)
		}
		if _, ok := byProvince[p.Province]; !ok {
			provinces = append(provinces, p.Province)
		}
		byProvince[p.Province] = append(byProvince[p.Province], p)
	}
	sort.Strings(provinces)

	start, end := plan.period()
	// whole days, so that a run later on the same day draws the same dates
	days := int(math.Ceil(end.Sub(start).Hours() / 24))
	if !end.After(start) {
		return nil, fmt.Errorf("year %d has no time before now", plan.Year)
	}

	out := &demoData{}
	seq := map[string]int{}
	labSeq := 0

	// creation times first, sorted, so that sequence numbers of a day run
	// in the order the samples were taken
	type slot struct {
		at       time.Time
		province string
	}
	slots := make([]slot, plan.Records)
	for i := range slots {
		province := provinces[g.rng.IntN(len(provinces))]
		if plan.FocusProvince != "" && g.chance(0.25) {
			province = plan.FocusProvince
		}
		offset := time.Duration(utcOffset(province)) * time.Hour
		day := start.AddDate(0, 0, g.rng.IntN(days))
		// working hours 07:00 to 16:30 local time
		local := day.Add(7*time.Hour + time.Duration(g.rng.IntN(570))*time.Minute + time.Duration(g.rng.IntN(60000))*time.Millisecond)
		at := local.Add(-offset)
		back := time.Duration(g.rng.IntN(3600)) * time.Second
		if at.After(end) {
			at = end.Add(-back)
		}
		if at.Before(start) {
			at = start
		}
		slots[i] = slot{at: at, province: province}
	}
	sort.SliceStable(slots, func(a, b int) bool { return slots[a].at.Before(slots[b].at) })

	for _, s := range slots {
		p := pick(g, byProvince[s.province])
		d := pick(g, p.Districts)
		v := pick(g, d.Villages)
		officers := plan.Officers[s.province]
		o := officers[0]
		if len(officers) > 1 && g.chance(0.2) {
			o = officers[1+g.rng.IntN(len(officers)-1)]
		}

		tanaman := pick(g, m.Tanaman)
		display := plantDisplayName(tanaman)

		// target pests: hosts of the plant first, any pest to fill up
		n := plan.FixedLink
		if n <= 0 {
			n = 1 + g.rng.IntN(4)
		}
		candidates := append([]targetPest(nil), hosts[tanaman.NamaUmum]...)
		g.rng.Shuffle(len(candidates), func(a, b int) { candidates[a], candidates[b] = candidates[b], candidates[a] })
		chosen := map[string]bool{}
		var pests []targetPest
		for _, t := range candidates {
			if len(pests) == n {
				break
			}
			chosen[t.ID] = true
			pests = append(pests, t)
		}
		for len(pests) < n && len(pests) < len(m.OptTarget) {
			t := pick(g, m.OptTarget)
			if !chosen[t.ID] {
				chosen[t.ID] = true
				pests = append(pests, t)
			}
		}

		ekoNames := ekosistemByTanaman[tanaman.NamaUmum]
		if len(ekoNames) == 0 {
			ekoNames = ekosistemUmum
		}
		eko, ok := ekosistem[pick(g, ekoNames)]
		if !ok {
			eko = pick(g, m.Ekosistem)
		}
		bag, ok := bagian[pick(g, bagianByGolongan[pests[0].Golongan])]
		if !ok {
			bag = pick(g, m.BagianSampel)
		}

		local := s.at.Add(time.Duration(utcOffset(s.province)) * time.Hour)
		prefix := sampleCode(local, p.Name, display, 0)
		prefix = prefix[:len(prefix)-3]
		seq[prefix]++
		kode := fmt.Sprintf("%s%03d", prefix, seq[prefix])

		lat := round(p.Lat+(g.rng.Float64()-0.5)*0.1, 6)
		lon := round(p.Lon+(g.rng.Float64()-0.5)*0.1, 6)
		highland := eko.Name == "Hortikultura Dataran Tinggi" || tanaman.NamaUmum == "Teh"
		base := 27.0
		if highland {
			base = 19.0
		}
		var suhu, kelembaban any
		if !g.chance(0.08) {
			suhu = round(base+g.rng.Float64()*7, 1)
			kelembaban = float64(60 + g.rng.IntN(36))
		}

		lapID := g.newID()
		out.Lapangan = append(out.Lapangan, row{
			"id":                   lapID,
			"kode_sampel_lapangan": kode,
			"latitude":             lat,
			"longitude":            lon,
			"id_user":              o.UserID,
			"id_upt":               o.IDUpt,
			"id_regional":          o.IDRegional,
			"id_provinsi":          regionID(p.Province),
			"nama_provinsi":        p.ProvinceName,
			"id_kabupaten":         regionID(p.Code),
			"nama_kabupaten":       p.Name,
			"id_kecamatan":         regionID(d.Code),
			"nama_kecamatan":       d.Name,
			"id_kelurahan":         regionID(v.Code),
			"nama_kelurahan":       v.Name,
			"id_ekosistem":         eko.ID,
			"nama_ekosistem":       eko.Name,
			"id_tanaman":           tanaman.ID,
			"nama_tanaman":         display,
			"id_bagian_sampel":     bag.ID,
			"nama_bagian_sampel":   bag.Name,
			"suhu":                 suhu,
			"kelembaban":           kelembaban,
			"created":              s.at,
			"updated":              s.at,
		})

		for li, t := range pests {
			linkAt := s.at.Add(time.Duration(li+1) * 1500 * time.Millisecond)
			linkID := g.newID()
			out.Links = append(out.Links, row{
				"id":               linkID,
				"id_data_lapangan": lapID,
				"id_opt_target":    t.ID,
				"created":          linkAt,
				"updated":          linkAt,
			})
			if !g.chance(0.87) {
				continue
			}
			periksa := s.at.Add(time.Duration(24+g.rng.IntN(24*10)) * time.Hour)
			labAt := periksa.Add(time.Duration(1+g.rng.IntN(48*60)) * time.Minute)
			if labAt.After(plan.Now) {
				continue // not tested yet
			}
			labSeq++
			out.Laboratorium = append(out.Laboratorium, g.labResult(lapID, t, o, bag.Name, labsByUpt, rujukan, periksa, labAt, labSeq))
		}

		photos := 0
		if plan.PhotoPerRecord {
			photos = 1
		} else if g.chance(0.6) {
			photos = 1 + g.rng.IntN(3)
		}
		for k := 0; k < photos; k++ {
			at := s.at.Add(time.Duration(2+k) * time.Minute)
			id := g.newID()
			out.Photos = append(out.Photos, photoRow{
				Values: row{
					"id":               id,
					"id_data_lapangan": lapID,
					"file":             "foto_" + id + ".jpg",
					"latitude":         round(lat+(g.rng.Float64()-0.5)*0.001, 6),
					"longitude":        round(lon+(g.rng.Float64()-0.5)*0.001, 6),
					"created":          at,
					"updated":          at,
				},
				Picture: g.rng.IntN(pictureVariants),
			})
		}
	}
	return out, nil
}

// labResult builds one plausible lab result for a target-pest link. How
// often a pest is found depends on its regulatory class: A1 pests are rare.
func (g *generator) labResult(lapID string, t targetPest, o officer, spesimen string, labsByUpt map[string]laboratory,
	rujukan []laboratory, periksa, created time.Time, seq int) row {

	positiveRate := map[string]float64{"A1": 0.04, "A2": 0.22, "OPT": 0.35}[t.Kategori]
	positive := g.chance(positiveRate)

	optk := positive && t.Kategori != "OPT"
	golongan := "OPT"
	if optk {
		if t.Kategori == "A1" {
			golongan = "A1"
		} else {
			golongan = golonganOptkA2[g.rng.IntN(2)]
			if g.chance(0.2) {
				golongan = golonganOptkA2[1]
			}
		}
	}

	tipe := "Mandiri"
	switch r := g.rng.Float64(); {
	case r < 0.06:
		tipe = "Konfirmasi"
	case r < 0.26:
		tipe = "Rujukan"
	}
	lab, ownLab := labsByUpt[o.IDUpt]
	if tipe == "Rujukan" || (tipe == "Mandiri" && !ownLab) {
		lab = pick(g, rujukan)
		if tipe == "Mandiri" {
			tipe = "Rujukan"
		}
	}

	status := "Verified"
	switch r := g.rng.Float64(); {
	case r < 0.30:
		status = "Pending"
	case r < 0.40:
		status = "Need Revised"
	}

	verifier := o.Name
	if golongan == "A1" || golongan == "A2 luar daerah sebar" {
		verifier = g.plan.CentralVerifier
	}

	kodeLab := ""
	if !g.chance(0.08) {
		kodeLab = fmt.Sprintf("LAB-%04d-%05d", g.plan.Year, seq)
	}

	kategori := map[string]string{"A1": "OPTK A1", "A2": "OPTK A2", "OPT": "Tidak Tercantum"}[t.Kategori]
	statusOpt := "OPT"
	if optk {
		statusOpt = "OPTK"
	}

	r := row{
		"id":                         g.newID(),
		"id_user":                    o.UserID,
		"id_upt":                     o.IDUpt,
		"id_regional":                o.IDRegional,
		"id_data_lapangan":           lapID,
		"id_opt_target":              t.ID,
		"tgl_periksa":                periksa,
		"kode_lab":                   kodeLab,
		"tipe_pengujian":             tipe,
		"hasil_cek":                  positive,
		"optk":                       optk,
		"nama_optk":                  t.Name,
		"status_verifikasi":          status,
		"golongan_optk":              golongan,
		"metode_uji":                 pick(g, metodeByGolongan[t.Golongan]),
		"verified_by":                verifier,
		"verified_at":                created,
		"spesimen":                   spesimen,
		"keterangan":                 pick(g, keteranganHasil),
		"status_opt_hasil_pengujian": statusOpt,
		"kategori_optk":              kategori,
		"created":                    created,
		"updated":                    created,
	}
	if status == "Need Revised" {
		r["keterangan"] = pick(g, catatanRevisi)
	}
	if status == "Verified" {
		// verification comes a little after the entry
		at := created.Add(time.Duration(30+g.rng.IntN(72*60)) * time.Minute)
		if at.After(g.plan.Now) {
			at = g.plan.Now
		}
		r["verified_at"] = at
		r["updated"] = at
	}
	switch tipe {
	case "Mandiri", "Rujukan":
		r["id_lab_mandiri_rujukan"] = lab.ID
		r["id_lab_uji"] = lab.ID
		r["nama_lab_mandiri_rujukan"] = lab.Name
	case "Konfirmasi":
		r["id_lab_uji"] = ConfirmationLabID
	}
	if optk && (golongan == "A1" || golongan == "A2 luar daerah sebar") {
		if g.chance(0.7) {
			r["is_konfirmasi"] = true
			r["id_lab_konfirmasi"] = ConfirmationLabID
		} else {
			r["is_konfirmasi"] = false
			r["alasan"] = pick(g, alasanTanpaKonfirmasi)
		}
	}
	return r
}
