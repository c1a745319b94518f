package backups

import (
	"archive/zip"
	"os"
	"path/filepath"
	"strings"
	"testing"
	"time"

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

// The refusals leave the target as it was; the backups folder of a
// replaced data folder stays in place.
func TestRestoreTargets(t *testing.T) {
	root := t.TempDir()
	backup := filepath.Join(root, "b.zip")
	writeZip(t, backup, map[string]string{"data.db": "new", "storage/c/r/f.pdf": "file"})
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
		filepath.Join(data, "data.db"):             "new",
		filepath.Join(data, "storage/c/r/f.pdf"):   "file",
		filepath.Join(data, "backups", "keep.zip"): "k",
		filepath.Join(moved, "data.db"):            "old",
	} {
		if b, err := os.ReadFile(path); err != nil || string(b) != want {
			t.Fatalf("%s: %q %v, want %q", path, b, err, want)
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
