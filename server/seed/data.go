package seed

import (
	_ "embed"
	"encoding/json"
	"fmt"
	"regexp"
)

// The reference data the seed writes lives in three JSON files next to this
// source. units.json is also read by the client's generator of the offline
// seed database, so regional and unit ids are the same on both sides: never
// change an id there, only add entries.

//go:embed units.json
var unitsJSON []byte

//go:embed masters.json
var mastersJSON []byte

//go:embed places.json
var placesJSON []byte

// ConfirmationLabID is the record id of the national confirmation
// laboratory (SORVANTEL) in fit_laboratorium; the lab result form relies on it.
const ConfirmationLabID = "y9nmnp72pi00v62"

var recordIDPattern = regexp.MustCompile(`^[a-z0-9]{15}$`)

// Regional is one entry of fit_regional.
type Regional struct {
	ID        string `json:"id"`
	Name      string `json:"name"`
	Deskripsi string `json:"deskripsi"`
}

// Unit is one technical implementation unit (fit_upt). Province is the
// official code of the province the unit sits in.
type Unit struct {
	ID         string `json:"id"`
	Name       string `json:"name"`
	Deskripsi  string `json:"deskripsi"`
	IDRegional string `json:"id_regional"`
	Province   string `json:"province,omitempty"`
}

// Units is the content of units.json.
type Units struct {
	Regionals []Regional `json:"regionals"`
	Upts      []Unit     `json:"upts"`
}

type plant struct {
	ID         string `json:"id"`
	NamaUmum   string `json:"nama_umum"`
	NamaIlmiah string `json:"nama_ilmiah"`
	StatusAsal string `json:"status_asal"`
	// years relative to the seeded year, e.g. [-1, 0]
	TahunRelatif []int `json:"tahun_relatif"`
}

type namedEntry struct {
	ID        string `json:"id"`
	Name      string `json:"name"`
	Deskripsi string `json:"deskripsi"`
}

type targetPest struct {
	ID        string `json:"id"`
	Name      string `json:"name"`
	Golongan  string `json:"golongan"`
	Deskripsi string `json:"deskripsi"`
	// regulatory class of the pest: "A1", "A2" or "OPT"; drives the demo results
	Kategori string `json:"kategori"`
	// common names (nama_umum) of the host plants it is surveyed on
	Inang []string `json:"inang"`
}

type laboratory struct {
	ID        string `json:"id"`
	Name      string `json:"name"`
	Deskripsi string `json:"deskripsi"`
	// "Mandiri" (a unit's own lab), "Rujukan" (reference) or "Konfirmasi"
	Jenis string `json:"jenis"`
	IDUpt string `json:"id_upt,omitempty"`
}

type masters struct {
	Tanaman           []plant      `json:"tanaman"`
	BagianSampel      []namedEntry `json:"bagian_sampel"`
	Ekosistem         []namedEntry `json:"ekosistem"`
	GolonganKomoditas []namedEntry `json:"golongan_komoditas"`
	OptTarget         []targetPest `json:"opt_target"`
	Laboratorium      []laboratory `json:"laboratorium"`
}

type codeName struct {
	Code string `json:"code"`
	Name string `json:"name"`
}

type placeDistrict struct {
	Code     string     `json:"code"`
	Name     string     `json:"name"`
	Villages []codeName `json:"villages"`
}

// place is a regency where demo samples are taken: its seat's position and
// a few of its districts and villages, copied from the region data.
type place struct {
	Province     string          `json:"province"`
	ProvinceName string          `json:"province_name"`
	Code         string          `json:"code"`
	Name         string          `json:"name"`
	Lat          float64         `json:"lat"`
	Lon          float64         `json:"lon"`
	Districts    []placeDistrict `json:"districts"`
}

// LoadUnits returns the regionals and units of units.json.
func LoadUnits() (Units, error) {
	var u Units
	if err := json.Unmarshal(unitsJSON, &u); err != nil {
		return u, fmt.Errorf("units.json: %w", err)
	}
	return u, nil
}

func loadMasters() (masters, error) {
	var m masters
	if err := json.Unmarshal(mastersJSON, &m); err != nil {
		return m, fmt.Errorf("masters.json: %w", err)
	}
	return m, nil
}

func loadPlaces() ([]place, error) {
	var p []place
	if err := json.Unmarshal(placesJSON, &p); err != nil {
		return nil, fmt.Errorf("places.json: %w", err)
	}
	return p, nil
}
