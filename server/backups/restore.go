package backups

import (
	"archive/zip"
	"context"
	"database/sql"
	"errors"
	"fmt"
	"io"
	"os"
	"path/filepath"
	"regexp"
	"strings"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/archive"
	"github.com/spf13/cobra"

	// our schema steps: a backup of this server has the first one recorded
	_ "torvela/server/migrations"
)

// backupsDir is the folder of the data directory that holds the backups;
// a restore leaves it where it is.
const backupsDir = "backups"

// NewRestoreCommand is `torvela-server restore BACKUP --dir DATA`.
//
// It runs without opening any data folder (main dispatches to it before
// PocketBase starts), so a new DATA holds nothing but the backup.
func NewRestoreCommand() *cobra.Command {
	var dir string
	var replace bool
	cmd := &cobra.Command{
		Use:   "restore BACKUP",
		Short: "Restores a backup (a zip from DATA/backups) into a data folder",
		Long: `Restores BACKUP, a backup zip (automatic ones are in the backups folder of the
data folder), into the data folder given by --dir. Stop the server first.

The data folder must be new or empty (a backups folder in it is left alone).
With --replace, the current content of a data folder in use is moved aside
into DATA.before-restore-TIME next to it, and kept there.

The backup is unpacked beside the data folder and checked first, so a
damaged backup changes nothing. Start the server on the folder afterwards.`,
		Args:         cobra.ExactArgs(1),
		SilenceUsage: true,
		RunE: func(cmd *cobra.Command, args []string) error {
			if dir == "" {
				return errors.New("--dir DATA is required")
			}
			moved, err := Restore(args[0], dir, replace, time.Now())
			if err != nil {
				return err
			}
			if moved != "" {
				fmt.Fprintf(cmd.OutOrStdout(), "The previous content is in %s\n", moved)
			}
			return nil
		},
	}
	cmd.Flags().StringVar(&dir, "dir", "", "the data folder to restore into")
	cmd.Flags().BoolVar(&replace, "replace", false, "move the current content of the data folder aside first")
	return cmd
}

// Restore unpacks backup into dataDir. An existing dataDir must hold
// nothing but a backups folder unless replace is set; then its other
// entries move into a sibling folder, whose path is returned.
func Restore(backup, dataDir string, replace bool, now time.Time) (string, error) {
	dataDir = filepath.Clean(dataDir)
	if err := checkBackup(backup); err != nil {
		return "", err
	}
	if err := os.MkdirAll(dataDir, 0o755); err != nil {
		return "", err
	}
	current, err := contentOf(dataDir)
	if err != nil {
		return "", err
	}
	if len(current) > 0 && !replace {
		return "", fmt.Errorf("%s is not empty: restore into a new folder, or give --replace to move its content aside", dataDir)
	}

	// Unpack beside the data folder (same file system, so the entries can be
	// renamed into place).
	staging, err := os.MkdirTemp(filepath.Dir(dataDir), "."+filepath.Base(dataDir)+".restore-")
	if err != nil {
		return "", err
	}
	defer os.RemoveAll(staging)
	if err := archive.Extract(backup, staging); err != nil {
		return "", fmt.Errorf("cannot unpack %s: %w", backup, err)
	}
	if err := checkDatabases(staging); err != nil {
		return "", fmt.Errorf("the backup %s cannot be restored: %w", backup, err)
	}

	moved := ""
	if len(current) > 0 {
		moved = fmt.Sprintf("%s.before-restore-%s", dataDir, now.UTC().Format("20060102-150405"))
		if err := os.Mkdir(moved, 0o700); err != nil {
			return "", err
		}
		for _, name := range current {
			if err := os.Rename(filepath.Join(dataDir, name), filepath.Join(moved, name)); err != nil {
				return "", fmt.Errorf("cannot move %s aside: %w", name, err)
			}
		}
	}

	restored, err := os.ReadDir(staging)
	if err != nil {
		return moved, err
	}
	for _, entry := range restored {
		if entry.Name() == backupsDir {
			continue
		}
		if err := os.Rename(filepath.Join(staging, entry.Name()), filepath.Join(dataDir, entry.Name())); err != nil {
			return moved, fmt.Errorf("cannot move %s into place: %w", entry.Name(), err)
		}
	}
	return moved, nil
}

// checkBackup opens the zip and reads every entry, so a truncated or
// damaged file is refused before anything is touched.
func checkBackup(path string) error {
	r, err := zip.OpenReader(path)
	if err != nil {
		return fmt.Errorf("cannot read the backup %s: %w", path, err)
	}
	defer r.Close()
	for _, f := range r.File {
		rc, err := f.Open()
		if err != nil {
			return fmt.Errorf("the backup %s is damaged: %w", path, err)
		}
		_, err = io.Copy(io.Discard, rc)
		rc.Close()
		if err != nil {
			return fmt.Errorf("the backup %s is damaged (%s): %w", path, f.Name, err)
		}
	}
	return nil
}

// checkDatabases opens every database of an unpacked backup in dir:
// data.db must be there, every database must pass SQLite's integrity check,
// and data.db must have this server's schema steps recorded. A backup that
// would leave a server unable to start is refused before anything moves.
func checkDatabases(dir string) error {
	if _, err := os.Stat(filepath.Join(dir, "data.db")); err != nil {
		return errors.New("it holds no data.db: not a backup of this server")
	}
	databases, err := filepath.Glob(filepath.Join(dir, "*.db"))
	if err != nil {
		return err
	}
	for _, path := range databases {
		if err := checkDatabase(path, filepath.Base(path) == "data.db"); err != nil {
			return fmt.Errorf("%s %w", filepath.Base(path), err)
		}
	}
	return nil
}

// checkDatabase opens one database of the unpacked copy (never the live
// folder's) and runs SQLite's integrity check on it; with ours set, it
// also looks for the first of our schema steps among the recorded ones.
func checkDatabase(path string, ours bool) error {
	db, err := sql.Open("sqlite", path+"?_pragma=busy_timeout(10000)")
	if err != nil {
		return fmt.Errorf("cannot be opened: %s", oneLine(err))
	}
	defer db.Close()
	rows, err := db.Query("PRAGMA integrity_check")
	if err != nil {
		return fmt.Errorf("is not a readable SQLite database: %s", oneLine(err))
	}
	var problems []string
	for rows.Next() {
		var line string
		if err := rows.Scan(&line); err != nil {
			rows.Close()
			return fmt.Errorf("is not a readable SQLite database: %s", oneLine(err))
		}
		problems = append(problems, line)
	}
	err = rows.Err()
	rows.Close()
	if err != nil {
		return fmt.Errorf("is not a readable SQLite database: %s", oneLine(err))
	}
	if len(problems) != 1 || problems[0] != "ok" {
		if len(problems) > 3 {
			problems = append(problems[:3], "...")
		}
		return fmt.Errorf("fails the integrity check: %s", oneLine(errors.New(strings.Join(problems, "; "))))
	}
	if !ours {
		return nil
	}
	first := firstMigration()
	var recorded int
	err = db.QueryRow("SELECT count(*) FROM "+core.DefaultMigrationsTable+" WHERE file = ?", first).Scan(&recorded)
	if err != nil || recorded == 0 {
		return fmt.Errorf("is not this server's database: its applied schema steps do not include %s", first)
	}
	return nil
}

// firstMigration is the file name of our first schema step.
func firstMigration() string {
	items := core.AppMigrations.Items()
	if len(items) == 0 {
		return ""
	}
	return items[0].File
}

// oneLine keeps an error message on one line, for a refusal of one line.
func oneLine(err error) string {
	return strings.Join(strings.Fields(err.Error()), " ")
}

// contentOf lists the entries of dir other than the backups folder.
func contentOf(dir string) ([]string, error) {
	entries, err := os.ReadDir(dir)
	if err != nil {
		return nil, err
	}
	var names []string
	for _, e := range entries {
		if e.Name() == backupsDir && e.IsDir() {
			continue
		}
		names = append(names, e.Name())
	}
	return names, nil
}

var backupName = regexp.MustCompile(`^[A-Za-z0-9_-]+\.zip$`)

// NewBackupCommand is `torvela-server backup [NAME] --dir DATA`: a backup
// written now into DATA/backups, the same as a scheduled one, also while a
// server runs on DATA (its writes wait until the copy is taken).
func NewBackupCommand(app core.App) *cobra.Command {
	return &cobra.Command{
		Use:          "backup [NAME]",
		Short:        "Writes a backup of the data folder into its backups folder now",
		Args:         cobra.MaximumNArgs(1),
		SilenceUsage: true,
		RunE: func(cmd *cobra.Command, args []string) error {
			name := ""
			if len(args) == 1 {
				name = args[0]
				if !backupName.MatchString(name) {
					return fmt.Errorf("a backup name is letters, digits, _ and - ending in .zip, not %q", name)
				}
			} else {
				name = "torvela_backup_" + time.Now().UTC().Format("20060102_150405") + ".zip"
			}
			if err := app.CreateBackup(context.Background(), name); err != nil {
				return err
			}
			fmt.Fprintln(cmd.OutOrStdout(), filepath.Join(app.DataDir(), backupsDir, name))
			return nil
		},
	}
}
