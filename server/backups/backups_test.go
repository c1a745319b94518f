package backups

import (
	"archive/zip"
	"database/sql"
	"maps"
	"os"
	"path/filepath"
	"strings"
	"sync"
	"testing"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/spf13/pflag"
)

func TestScheduleFrom(t *testing.T) {
	cases := []struct {
		name     string
		args     []string
		env      map[string]string
		wantCron string // "-" for unset
		wantKeep int    // -1 for unset
		wantErr  string
	}{
		{name: "nothing given", wantCron: "-", wantKeep: -1},
		{name: "flags", args: []string{"--backup-cron", "5 4 * * *", "--backup-keep", "2"}, wantCron: "5 4 * * *", wantKeep: 2},
		{name: "environment", env: map[string]string{EnvCron: "0 1 * * 0", EnvKeep: "30"}, wantCron: "0 1 * * 0", wantKeep: 30},
		{name: "a flag wins over the environment", args: []string{"--backup-keep", "3"},
			env: map[string]string{EnvKeep: "9", EnvCron: "1 1 * * *"}, wantCron: "1 1 * * *", wantKeep: 3},
		{name: "an empty cron flag switches off", args: []string{"--backup-cron", ""}, wantCron: "", wantKeep: -1},
		{name: "keep is a number", env: map[string]string{EnvKeep: "many"}, wantErr: "whole number"},
		{name: "keep at least one", args: []string{"--backup-keep", "0"}, wantErr: "at least 1"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			flags := pflag.NewFlagSet("test", pflag.ContinueOnError)
			cron := flags.String("backup-cron", DefaultCron, "")
			keep := flags.Int("backup-keep", DefaultKeep, "")
			if err := flags.Parse(c.args); err != nil {
				t.Fatal(err)
			}
			s, err := scheduleFrom(flags, *cron, *keep, func(k string) string { return c.env[k] })
			if c.wantErr != "" {
				if err == nil || !strings.Contains(err.Error(), c.wantErr) {
					t.Fatalf("error %v, want one saying %q", err, c.wantErr)
				}
				return
			}
			if err != nil {
				t.Fatal(err)
			}
			gotCron, gotKeep := "-", -1
			if s.Cron != nil {
				gotCron = *s.Cron
			}
			if s.Keep != nil {
				gotKeep = *s.Keep
			}
			if gotCron != c.wantCron || gotKeep != c.wantKeep {
				t.Fatalf("cron %q keep %d, want %q %d", gotCron, gotKeep, c.wantCron, c.wantKeep)
			}
		})
	}
}

func writeZip(t *testing.T, path string, files map[string]string) {
	t.Helper()
	f, err := os.Create(path)
	if err != nil {
		t.Fatal(err)
	}
	w := zip.NewWriter(f)
	for name, content := range files {
		e, err := w.Create(name)
		if err != nil {
			t.Fatal(err)
		}
		e.Write([]byte(content))
	}
	if err := w.Close(); err != nil {
		t.Fatal(err)
	}
	f.Close()
}

// serverDatabases are the databases of a data folder of this server, as a
// backup holds them: data.db and auxiliary.db after every schema step,
// made once.
var serverDatabases = sync.OnceValues(func() (map[string]string, error) {
	dir, err := os.MkdirTemp("", "torvela_backup_fixture_*")
	if err != nil {
		return nil, err
	}
	defer os.RemoveAll(dir)
	app := core.NewBaseApp(core.BaseAppConfig{DataDir: dir})
	if err := app.Bootstrap(); err != nil {
		return nil, err
	}
	if err := app.RunAllMigrations(); err != nil {
		return nil, err
	}
	if err := app.ResetBootstrapState(); err != nil {
		return nil, err
	}
	out := map[string]string{}
	for _, name := range []string{"data.db", "auxiliary.db"} {
		b, err := os.ReadFile(filepath.Join(dir, name))
		if err != nil {
			return nil, err
		}
		out[name] = string(b)
	}
	return out, nil
})

func databases(t *testing.T) map[string]string {
	t.Helper()
	dbs, err := serverDatabases()
	if err != nil {
		t.Fatal(err)
	}
	return dbs
}

// plainDatabase is an SQLite database that is not one of this server's.
func plainDatabase(t *testing.T) string {
	t.Helper()
	path := filepath.Join(t.TempDir(), "plain.db")
	db, err := sql.Open("sqlite", path)
	if err != nil {
		t.Fatal(err)
	}
	if _, err := db.Exec("CREATE TABLE notes (id TEXT PRIMARY KEY, body TEXT); INSERT INTO notes VALUES ('a', 'b')"); err != nil {
		t.Fatal(err)
	}
	db.Close()
	b, err := os.ReadFile(path)
	if err != nil {
		t.Fatal(err)
	}
	return string(b)
}

// damagedPage is db with the middle of its pages overwritten, its size
// unchanged.
func damagedPage(db string) string {
	b := []byte(db)
	for i := len(b) / 2; i < len(b)/2+4096 && i < len(b); i++ {
		b[i] = 0xA5
	}
	return string(b)
}

// treeOf is every file under dir with its content, and every folder.
func treeOf(t *testing.T, dir string) map[string]string {
	t.Helper()
	tree := map[string]string{}
	err := filepath.WalkDir(dir, func(path string, d os.DirEntry, err error) error {
		if err != nil {
			return err
		}
		rel, _ := filepath.Rel(dir, path)
		if d.IsDir() {
			tree[rel+"/"] = ""
			return nil
		}
		b, err := os.ReadFile(path)
		tree[rel] = string(b)
		return err
	})
	if err != nil {
		t.Fatal(err)
	}
	return tree
}

// The refusals leave the target as it was; the backups folder of a
// replaced data folder stays in place.
func TestRestoreTargets(t *testing.T) {
	dbs := databases(t)
	root := t.TempDir()
	backup := filepath.Join(root, "b.zip")
	writeZip(t, backup, map[string]string{"data.db": dbs["data.db"], "storage/c/r/f.pdf": "file"})
	notBackup := filepath.Join(root, "other.zip")
	writeZip(t, notBackup, map[string]string{"readme.txt": "x"})

	data := filepath.Join(root, "pb_data")
	os.MkdirAll(filepath.Join(data, "backups"), 0o755)
	os.WriteFile(filepath.Join(data, "backups", "keep.zip"), []byte("k"), 0o644)
	os.WriteFile(filepath.Join(data, "data.db"), []byte("old"), 0o644)

	if _, err := Restore(notBackup, filepath.Join(root, "fresh"), false, time.Now()); err == nil ||
		!strings.Contains(err.Error(), "no data.db") {
		t.Fatalf("a zip without data.db: %v", err)
	}
	if _, err := Restore(backup, data, false, time.Now()); err == nil {
		t.Fatal("a folder in use was not refused")
	}
	if b, _ := os.ReadFile(filepath.Join(data, "data.db")); string(b) != "old" {
		t.Fatalf("the refused restore changed data.db: %q", b)
	}

	moved, err := Restore(backup, data, true, time.Date(2026, 12, 14, 3, 0, 0, 0, time.UTC))
	if err != nil {
		t.Fatal(err)
	}
	if moved != data+".before-restore-20261214-030000" {
		t.Fatalf("moved aside to %s", moved)
	}
	for path, want := range map[string]string{
		filepath.Join(data, "data.db"):             dbs["data.db"],
		filepath.Join(data, "storage/c/r/f.pdf"):   "file",
		filepath.Join(data, "backups", "keep.zip"): "k",
		filepath.Join(moved, "data.db"):            "old",
	} {
		if b, err := os.ReadFile(path); err != nil || string(b) != want {
			t.Fatalf("%s: %d bytes %v, want %d bytes", path, len(b), err, len(want))
		}
	}
	// Nothing of the unpacking is left beside the data folder.
	entries, _ := os.ReadDir(root)
	for _, e := range entries {
		if strings.Contains(e.Name(), ".restore-") {
			t.Fatalf("left behind: %s", e.Name())
		}
	}
}

// Every database of a backup is opened and checked before anything moves:
// a backup whose databases are not this server's, or damaged, is refused
// with one line that names the problem, and the folder in use stays byte
// for byte as it was. A whole backup of this server restores.
func TestRestoreChecksTheDatabases(t *testing.T) {
	dbs := databases(t)
	data, aux := dbs["data.db"], dbs["auxiliary.db"]
	cases := []struct {
		name  string
		files map[string]string
		want  string // "" for a restore that goes through
	}{
		{"a whole backup", map[string]string{"data.db": data, "auxiliary.db": aux, "storage/c/r/f.pdf": "file"}, ""},
		{"without auxiliary.db", map[string]string{"data.db": data}, ""},
		{"data.db is not a database", map[string]string{"data.db": "not a database at all", "auxiliary.db": aux},
			"data.db is not a readable SQLite database"},
		{"data.db cut short", map[string]string{"data.db": data[:len(data)/2], "auxiliary.db": aux}, "data.db "},
		{"data.db with a damaged page", map[string]string{"data.db": damagedPage(data), "auxiliary.db": aux}, "data.db "},
		{"data.db of another program", map[string]string{"data.db": plainDatabase(t)},
			"data.db is not this server's database: its applied schema steps do not include 1767225601_master_data.go"},
		{"auxiliary.db damaged", map[string]string{"data.db": data, "auxiliary.db": aux[:len(aux)/3]}, "auxiliary.db "},
		{"no data.db", map[string]string{"auxiliary.db": aux, "storage/c/r/f.pdf": "file"}, "holds no data.db"},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			root := t.TempDir()
			backup := filepath.Join(root, "b.zip")
			writeZip(t, backup, c.files)
			live := filepath.Join(root, "pb_data")
			os.MkdirAll(filepath.Join(live, "backups"), 0o755)
			os.MkdirAll(filepath.Join(live, "storage", "x"), 0o755)
			os.WriteFile(filepath.Join(live, "backups", "keep.zip"), []byte("k"), 0o644)
			os.WriteFile(filepath.Join(live, "data.db"), []byte(data), 0o644)
			os.WriteFile(filepath.Join(live, "storage", "x", "photo.jpg"), []byte("live photo"), 0o644)
			before := treeOf(t, live)

			moved, err := Restore(backup, live, true, time.Now())
			if c.want == "" {
				if err != nil {
					t.Fatalf("refused: %v", err)
				}
				for name, content := range c.files {
					if b, err := os.ReadFile(filepath.Join(live, name)); err != nil || string(b) != content {
						t.Fatalf("%s not restored (%v)", name, err)
					}
				}
				if b, err := os.ReadFile(filepath.Join(moved, "storage", "x", "photo.jpg")); err != nil || string(b) != "live photo" {
					t.Fatalf("the previous content is not kept aside: %v", err)
				}
				return
			}
			if err == nil {
				t.Fatal("restored")
			}
			if msg := err.Error(); !strings.Contains(msg, c.want) || strings.Contains(msg, "\n") {
				t.Fatalf("error %q, want one line saying %q", msg, c.want)
			}
			if testing.Verbose() {
				t.Log(err)
			}
			if moved != "" {
				t.Fatalf("moved aside into %s", moved)
			}
			after := treeOf(t, live)
			if !maps.Equal(before, after) {
				t.Fatalf("the folder in use changed: %d entries before, %d after", len(before), len(after))
			}
			entries, _ := os.ReadDir(root)
			if len(entries) != 2 { // the backup and the folder in use
				t.Fatalf("left beside the folder: %v", entries)
			}
		})
	}
}
