package views

import (
	"fmt"
	"strings"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/types"
)

// FirstReportYear is the first year that has its own report view.
const FirstReportYear = 2024

// YearlyPrefix starts the name of every yearly report view.
const YearlyPrefix = "view_report_"

// YearlyName is the name of the report view of one year.
func YearlyName(year int) string {
	return fmt.Sprintf("%s%04d", YearlyPrefix, year)
}

// YearlyQuery selects the report rows of the field records created in year
// (UTC), oldest first.
func YearlyQuery(year int) string {
	where := fmt.Sprintf("l.created >= '%04d-01-01 00:00:00.000Z' AND l.created < '%04d-01-01 00:00:00.000Z'", year, year+1)
	return ReportQuery(where, "l.created, l.id, t.created, t.id")
}

// LastReportYear is the last year that gets a view when the server runs in
// currentYear: two years ahead, so that work of the coming years never waits
// for a release.
func LastReportYear(currentYear int) int {
	return currentYear + 2
}

// EnsureYearly creates the yearly report view of every year from
// FirstReportYear to lastYear that is missing, and brings the query of
// existing ones up to date. Access rules of existing views are kept.
func EnsureYearly(app core.App, lastYear int) error {
	return app.RunInTransaction(func(tx core.App) error {
		for year := FirstReportYear; year <= lastYear; year++ {
			name := YearlyName(year)
			query := YearlyQuery(year)

			col, err := tx.FindCollectionByNameOrId(name)
			if err != nil {
				col = core.NewViewCollection(name)
				col.ListRule = types.Pointer(SignedIn)
				col.ViewRule = types.Pointer(SignedIn)
			} else if strings.TrimSpace(col.ViewQuery) == strings.TrimSpace(query) {
				continue
			}
			col.ViewQuery = query
			if err := tx.Save(col); err != nil {
				return fmt.Errorf("save %s: %w", name, err)
			}
		}
		return nil
	})
}

// DeleteYearly removes every yearly report view.
func DeleteYearly(app core.App) error {
	cols, err := app.FindAllCollections(core.CollectionTypeView)
	if err != nil {
		return err
	}
	for _, col := range cols {
		if strings.HasPrefix(col.Name, YearlyPrefix) {
			if err := app.Delete(col); err != nil {
				return err
			}
		}
	}
	return nil
}
