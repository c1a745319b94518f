package backups

import (
	"archive/zip"
	"context"
	"errors"
	"fmt"
	"io"
	"os"
	"path/filepath"
	"regexp"
	"time"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/archive"
	"github.com/spf13/cobra"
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
	if _, err := os.Stat(filepath.Join(staging, "data.db")); err != nil {
		return "", fmt.Errorf("%s holds no data.db: not a backup of this server", backup)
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
