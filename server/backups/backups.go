// Package backups keeps the server's scheduled backups on by default and
// restores a backup into a data folder (the `restore` command).
//
// A new data folder gets a daily backup at 03:00 (server time) keeping the
// newest DefaultKeep; the schedule and the count can be changed in the
// dashboard (Settings > Backups) or at start with --backup-cron and
// --backup-keep (or TORVELA_BACKUP_CRON and TORVELA_BACKUP_KEEP), which are
// saved into the settings. The defaults are set once, by a migration, so a
// schedule switched off in the dashboard stays off.
//
// PocketBase writes a backup under a temporary name in the backups folder
// and renames it when complete, so a backup that exists is whole. The tile
// cache is left out of backups: it is drawn again on demand.
package backups

import (
	"fmt"
	"io"
	"os"
	"strconv"

	"github.com/pocketbase/pocketbase/core"
	"github.com/spf13/cobra"
	"github.com/spf13/pflag"
)

const (
	DefaultCron = "0 3 * * *"
	DefaultKeep = 7

	EnvCron = "TORVELA_BACKUP_CRON"
	EnvKeep = "TORVELA_BACKUP_KEEP"

	// defaultsMigration names the migration that sets the defaults; it sorts
	// after the schema migrations.
	defaultsMigration = "1767300000_backup_schedule.go"

	// tileCacheDir is the folder of the data directory holding drawn tiles.
	tileCacheDir = "tile_cache"
)

func init() {
	core.AppMigrations.Register(applyDefaults, nil, defaultsMigration)
}

// applyDefaults switches the scheduled backups on unless a schedule is set.
func applyDefaults(app core.App) error {
	settings := app.Settings()
	if settings.Backups.Cron != "" {
		return nil
	}
	settings.Backups.Cron = DefaultCron
	settings.Backups.CronMaxKeep = DefaultKeep
	return app.Save(settings)
}

// Schedule is what the start asks for; a nil field leaves the setting as
// it is.
type Schedule struct {
	Cron *string
	Keep *int
}

// scheduleFrom reads the flags, then the environment for what the flags do
// not give.
func scheduleFrom(flags *pflag.FlagSet, cron string, keep int, getenv func(string) string) (Schedule, error) {
	var s Schedule
	if flags.Changed("backup-cron") {
		s.Cron = &cron
	} else if v, ok := lookup(getenv, EnvCron); ok {
		s.Cron = &v
	}
	if flags.Changed("backup-keep") {
		s.Keep = &keep
	} else if v, ok := lookup(getenv, EnvKeep); ok {
		n, err := strconv.Atoi(v)
		if err != nil {
			return s, fmt.Errorf("%s must be a whole number, not %q", EnvKeep, v)
		}
		s.Keep = &n
	}
	if s.Keep != nil && *s.Keep < 1 {
		return s, fmt.Errorf("the number of backups to keep must be at least 1")
	}
	return s, nil
}

func lookup(getenv func(string) string, name string) (string, bool) {
	v := getenv(name)
	return v, v != ""
}

// Apply saves the asked schedule into the settings (validated: a wrong cron
// expression is refused). An empty cron switches the scheduled backups off.
func Apply(app core.App, s Schedule) error {
	if s.Cron == nil && s.Keep == nil {
		return nil
	}
	settings := app.Settings()
	if s.Cron != nil {
		settings.Backups.Cron = *s.Cron
	}
	if s.Keep != nil {
		settings.Backups.CronMaxKeep = *s.Keep
	}
	if err := app.Save(settings); err != nil {
		return fmt.Errorf("backup schedule: %w", err)
	}
	return nil
}

// Register adds the schedule flags to root, applies them when the server
// starts, leaves the tile cache out of backups and replaces PocketBase's
// first-start installer link with the command that creates the first
// superuser.
func Register(app core.App, root *cobra.Command) {
	var cron string
	var keep int
	root.PersistentFlags().StringVar(&cron, "backup-cron", DefaultCron,
		"schedule of the automatic backups (cron expression, empty: off; saved in the settings; env "+EnvCron+")")
	root.PersistentFlags().IntVar(&keep, "backup-keep", DefaultKeep,
		"how many automatic backups to keep (at least 1; saved in the settings; env "+EnvKeep+")")

	app.OnServe().BindFunc(func(e *core.ServeEvent) error {
		s, err := scheduleFrom(root.PersistentFlags(), cron, keep, os.Getenv)
		if err != nil {
			return err
		}
		if err := Apply(e.App, s); err != nil {
			return err
		}
		// Never print a sign-in link into the service log.
		e.InstallerFunc = nil
		if err := e.Next(); err != nil {
			return err
		}
		printFirstSuperuserHelp(e.App)
		return nil
	})

	app.OnBackupCreate().BindFunc(func(e *core.BackupEvent) error {
		e.Exclude = append(e.Exclude, tileCacheDir)
		return e.Next()
	})
}

// ExitStatus makes a failed command visible to whoever started the
// program: PocketBase prints a command's error (a server that cannot
// listen, a wrong flag) but still ends with 0, which would hide the failure
// from systemd. The answer tells, after the commands ran, whether one
// failed.
func ExitStatus(root *cobra.Command) func() int {
	w := &errorWatch{w: root.ErrOrStderr()}
	root.SetErr(w)
	return func() int {
		if w.written {
			return 1
		}
		return 0
	}
}

// errorWatch passes the error output on and notes that some came.
type errorWatch struct {
	w       io.Writer
	written bool
}

func (e *errorWatch) Write(p []byte) (int, error) {
	if len(p) > 0 {
		e.written = true
	}
	return e.w.Write(p)
}

// printFirstSuperuserHelp says how to create the first superuser while the
// server has none.
func printFirstSuperuserHelp(app core.App) {
	total, err := app.CountRecords(core.CollectionNameSuperusers)
	if err != nil || total > 0 {
		return
	}
	exe, err := os.Executable()
	if err != nil {
		exe = "torvela-server"
	}
	fmt.Printf("No superuser yet. Create the first one (as the user that owns the data folder) with:\n"+
		"  %s superuser upsert EMAIL PASSWORD --dir %s\n", exe, app.DataDir())
}
