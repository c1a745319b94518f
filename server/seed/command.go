package seed

import (
	"fmt"
	"path/filepath"
	"sort"

	"github.com/pocketbase/pocketbase/core"
	"github.com/spf13/cobra"
)

// NewCommand returns the `seed` command of the server program:
//
//	torvela-server seed --dir DIR [--regions DIR] [--no-regions] [--size N]
//	    [--records N] [--credentials FILE] [--year YYYY] [--rand-seed N]
//
// Without --regions the region CSV files are looked up as
// tools/node_modules/idn-area-data/data in the working directory or any
// folder above it, then in the program's folder or any folder above it
// (`npm ci --prefix tools` puts them there).
func NewCommand(app core.App) *cobra.Command {
	var opts Options
	var records int

	cmd := &cobra.Command{
		Use:   "seed",
		Short: "Fills the server with reference data, demo accounts and a demo year of field records",
		Long: `Fills the server with reference data (regions, regionals, units, laboratories,
plants, sample parts, ecosystems, commodity groups, target pests), one demo account
per role plus a PocketBase superuser, and a year of demo field records with
target-pest links, lab results and photos.

Pending migrations are applied first. Existing rows and accounts are kept; demo
records are only added to a server without field records. The passwords of the
accounts created are written once to the credentials file (mode 0600), which is
never overwritten. ` + EnvSuperuserEmail + ` and ` + EnvSuperuserPassword + ` set the
PocketBase superuser's address and password.`,
		Args:         cobra.NoArgs,
		SilenceUsage: true,
		RunE: func(cmd *cobra.Command, args []string) error {
			if cmd.Flags().Changed("records") {
				if records < 0 {
					return fmt.Errorf("--records must not be negative")
				}
				opts.Records = records
				if records == 0 {
					opts.Records = -1
				}
			}
			if opts.RegionsDir != "" {
				abs, err := filepath.Abs(opts.RegionsDir)
				if err != nil {
					return err
				}
				opts.RegionsDir = abs
			}
			opts.Log = cmd.OutOrStdout()
			summary, err := Run(app, opts)
			if err != nil {
				return err
			}
			names := make([]string, 0, len(summary.Inserted))
			for name := range summary.Inserted {
				names = append(names, name)
			}
			sort.Strings(names)
			for _, name := range names {
				fmt.Fprintf(cmd.OutOrStdout(), "Seed: %-24s %7d new\n", name, summary.Inserted[name])
			}
			return nil
		},
	}

	f := cmd.Flags()
	f.StringVar(&opts.RegionsDir, "regions", "", "folder with the idn-area-data CSV files (default: "+RegionsSubdir+" found above the working directory or the program)")
	f.BoolVar(&opts.NoRegions, "no-regions", false, "write only the regions the demo records use instead of all 83,762 villages")
	f.IntVar(&opts.Size, "size", 0, "benchmark data: N field records with 3 target pests and one photo each")
	f.IntVar(&records, "records", DefaultRecords, "number of demo field records when --size is not given (0: none)")
	f.StringVar(&opts.Credentials, "credentials", "", "file for the new accounts' passwords (default: DIR/"+CredentialsFileName+")")
	f.IntVar(&opts.Year, "year", 0, "year of the demo records (default: the current year)")
	f.IntVar(&opts.Officers, "officers", 0, "load-test accounts: N field officers (role User) spread over the units")
	f.IntVar(&opts.LabAccounts, "lab-accounts", 0, "load-test accounts: N laboratory staff (role UPT) spread over the units")
	f.IntVar(&opts.PusatAccounts, "pusat-accounts", 0, "load-test accounts: N central staff (role Pusat)")
	f.Uint64Var(&opts.RandSeed, "rand-seed", 1, "seed of the demo data; the same seed gives the same data")
	return cmd
}
