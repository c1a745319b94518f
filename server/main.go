// Command torvela-server is the TORVELA PocketBase server: the stock
// PocketBase commands (serve, migrate, superuser, ...) plus our schema
// migrations and server-side hooks.
package main

import (
	"log"
	"net"
	"net/http"
	"net/http/pprof"
	"os"
	"runtime"
	"time"

	"github.com/pocketbase/pocketbase"
	"github.com/pocketbase/pocketbase/plugins/migratecmd"

	"torvela/server/backups"
	"torvela/server/hooks"
	_ "torvela/server/migrations"
	"torvela/server/seed"
	"torvela/server/tiles"
)

func main() {
	// Dev mode (verbose SQL log) only when asked for with --dev, also when the
	// binary happens to live under the temporary folder.
	app := pocketbase.NewWithConfig(pocketbase.Config{DefaultDev: false})

	// Migrations are compiled in; automigrate stays off so that changes made
	// in the dashboard never write migration files next to the binary.
	migratecmd.MustRegister(app, app.RootCmd, migratecmd.Config{
		Automigrate: false,
	})

	hooks.RegisterWith(app, hooks.Options{SignIn: hooks.BindSignInFlags(app.RootCmd.PersistentFlags())})
	tiles.Register(app, tiles.BindFlags(app.RootCmd.PersistentFlags()))
	hooks.RegisterPushMessages(app)

	// ---- extra commands -------------------------------------------------
	// Register additional subcommands here, e.g.
	//   app.RootCmd.AddCommand(somepkg.NewCommand(app))
	app.RootCmd.AddCommand(seed.NewCommand(app))
	// Scheduled backups (on by default) and `restore BACKUP --dir DATA`,
	// which runs before PocketBase opens any data folder.
	backups.Register(app, app.RootCmd)
	exitStatus := backups.ExitStatus(app.RootCmd)
	app.RootCmd.AddCommand(backups.NewRestoreCommand())
	app.RootCmd.AddCommand(backups.NewBackupCommand(app))
	if len(os.Args) > 1 && os.Args[1] == "restore" {
		restore := backups.NewRestoreCommand()
		restore.SetArgs(os.Args[2:])
		if restore.Execute() != nil {
			os.Exit(1)
		}
		return
	}
	// ---------------------------------------------------------------------

	startProfiler(os.Getenv("TORVELA_PPROF_ADDR"))

	if err := app.Start(); err != nil {
		log.Fatal(err)
	}
	os.Exit(exitStatus())
}

// startProfiler serves Go's profiles (/debug/pprof/) on addr when it is set,
// for measuring the server under load. Loopback addresses only: profiles
// show the program's internals. With it, waits on channels and locks are
// sampled too (/debug/pprof/block and /debug/pprof/mutex, `?seconds=N` for
// the waits of the next N seconds): a wait of 100 µs or more is recorded,
// shorter ones by chance, and one lock contention in 20.
func startProfiler(addr string) {
	if addr == "" {
		return
	}
	host, _, err := net.SplitHostPort(addr)
	if ip := net.ParseIP(host); err != nil || ip == nil || !ip.IsLoopback() {
		log.Fatalf("TORVELA_PPROF_ADDR %q: only a loopback address with a port is allowed", addr)
	}
	runtime.SetBlockProfileRate(int(100 * time.Microsecond))
	runtime.SetMutexProfileFraction(20)
	mux := http.NewServeMux()
	mux.HandleFunc("/debug/pprof/", pprof.Index)
	mux.HandleFunc("/debug/pprof/profile", pprof.Profile)
	mux.HandleFunc("/debug/pprof/trace", pprof.Trace)
	mux.HandleFunc("/debug/pprof/symbol", pprof.Symbol)
	mux.HandleFunc("/debug/pprof/cmdline", pprof.Cmdline)
	go func() {
		if err := http.ListenAndServe(addr, mux); err != nil {
			log.Printf("profiler: %v", err)
		}
	}()
}
