package seed

import (
	"encoding/csv"
	"errors"
	"fmt"
	"io"
	"os"
	"path/filepath"
	"strings"
)

// RegionsSubdir is where `npm ci --prefix tools` puts the CSV files of the
// idn-area-data package, relative to the repository root.
const RegionsSubdir = "tools/node_modules/idn-area-data/data"

// region is one row of a region level: the dotted official code, the name
// and the dotted code of the parent level (empty for provinces).
type region struct {
	Code   string
	Name   string
	Parent string
}

// regionLevel describes one of the four mst_ tables and its CSV file.
type regionLevel struct {
	Collection  string
	File        string
	ParentField string // field holding the parent's id; empty for provinces
}

var regionLevels = []regionLevel{
	{"mst_provinsi", "provinces.csv", ""},
	{"mst_kabupaten", "regencies.csv", "id_provinsi"},
	{"mst_kecamatan", "districts.csv", "id_kabupaten"},
	{"mst_kelurahan", "villages.csv", "id_kecamatan"},
}

// regionID turns an official dotted code ("11.01.01.2001") into the record id
// used by the region collections ("1101012001").
func regionID(code string) string {
	return strings.ReplaceAll(code, ".", "")
}

// FindRegionsDir looks for the idn-area-data CSV folder: first upwards from
// the working directory, then upwards from the directory of the running
// program, in each folder trying RegionsSubdir. It returns an error naming
// what to run when nothing is found.
func FindRegionsDir() (string, error) {
	var starts []string
	if wd, err := os.Getwd(); err == nil {
		starts = append(starts, wd)
	}
	if exe, err := os.Executable(); err == nil {
		if resolved, err := filepath.EvalSymlinks(exe); err == nil {
			exe = resolved
		}
		starts = append(starts, filepath.Dir(exe))
	}
	for _, start := range starts {
		if dir, ok := searchUpwards(start, RegionsSubdir); ok {
			return dir, nil
		}
	}
	return "", fmt.Errorf("region data not found (looked for %s above the working directory and the program); run `npm ci --prefix tools` in the repository, or pass --regions DIR or --no-regions", RegionsSubdir)
}

func searchUpwards(start, sub string) (string, bool) {
	dir, err := filepath.Abs(start)
	if err != nil {
		return "", false
	}
	for {
		candidate := filepath.Join(dir, sub)
		if isRegionsDir(candidate) {
			return candidate, true
		}
		parent := filepath.Dir(dir)
		if parent == dir {
			return "", false
		}
		dir = parent
	}
}

func isRegionsDir(dir string) bool {
	st, err := os.Stat(filepath.Join(dir, "provinces.csv"))
	return err == nil && st.Mode().IsRegular()
}

// readRegionLevel reads one CSV file of the region data. The first column is
// the code, the last the name and, for every level below provinces, the
// second the parent's code; the header row is checked so that a changed
// package layout fails loudly instead of seeding garbage.
func readRegionLevel(dir string, level regionLevel) ([]region, error) {
	path := filepath.Join(dir, level.File)
	f, err := os.Open(path)
	if err != nil {
		return nil, err
	}
	defer f.Close()

	r := csv.NewReader(f)
	r.ReuseRecord = true
	header, err := r.Read()
	if err != nil {
		return nil, fmt.Errorf("%s: %w", path, err)
	}
	want := []string{"code", "name"}
	if level.ParentField != "" {
		want = []string{"code", "", "name"}
	}
	if len(header) != len(want) || header[0] != "code" || header[len(header)-1] != "name" ||
		(level.ParentField != "" && !strings.HasSuffix(header[1], "_code")) {
		return nil, fmt.Errorf("%s: unexpected header %q", path, strings.Join(header, ","))
	}

	var rows []region
	for line := 2; ; line++ {
		rec, err := r.Read()
		if errors.Is(err, io.EOF) {
			break
		}
		if err != nil {
			return nil, fmt.Errorf("%s: %w", path, err)
		}
		row := region{Code: strings.TrimSpace(rec[0]), Name: strings.TrimSpace(rec[len(rec)-1])}
		if level.ParentField != "" {
			row.Parent = strings.TrimSpace(rec[1])
			if !strings.HasPrefix(row.Code, row.Parent+".") {
				return nil, fmt.Errorf("%s:%d: code %s is not below %s", path, line, row.Code, row.Parent)
			}
		}
		if row.Code == "" || row.Name == "" {
			return nil, fmt.Errorf("%s:%d: empty code or name", path, line)
		}
		rows = append(rows, row)
	}
	return rows, nil
}

// placeRegions returns the region rows that the demo places need: their
// provinces, regencies, districts and villages, in level order.
func placeRegions(places []place) [4][]region {
	var out [4][]region
	seen := map[string]bool{}
	add := func(level int, r region) {
		if !seen[r.Code] {
			seen[r.Code] = true
			out[level] = append(out[level], r)
		}
	}
	for _, p := range places {
		add(0, region{Code: p.Province, Name: p.ProvinceName})
		add(1, region{Code: p.Code, Name: p.Name, Parent: p.Province})
		for _, d := range p.Districts {
			add(2, region{Code: d.Code, Name: d.Name, Parent: p.Code})
			for _, v := range d.Villages {
				add(3, region{Code: v.Code, Name: v.Name, Parent: d.Code})
			}
		}
	}
	return out
}
