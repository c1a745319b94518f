package migrations

import (
	"fmt"
	"strings"
	"time"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// The yearly report views, from the first year with its own view to two
// years ahead of the day of migration; the server tops them up at every
// start (see package hooks). The query is the report view's as it was
// then, limited to the field records of one year (UTC), oldest first. The
// clock only decides how many years get a view.

const firstReportYear1767225607 = 2024

func yearlyQuery1767225607(year int) string {
	return reportQuery1767225606 + fmt.Sprintf(`
WHERE l.created >= '%04d-01-01 00:00:00.000Z' AND l.created < '%04d-01-01 00:00:00.000Z'
ORDER BY l.created, l.id, t.created, t.id`, year, year+1)
}

func init() {
	m.Register(func(app core.App) error {
		last := time.Now().Year() + 2
		for year := firstReportYear1767225607; year <= last; year++ {
			name := fmt.Sprintf("view_report_%04d", year)
			c, err := app.FindCollectionByNameOrId(name)
			if err != nil {
				c = core.NewViewCollection(name)
				c.ListRule = types.Pointer(viewRule1767225606)
				c.ViewRule = types.Pointer(viewRule1767225606)
			}
			c.ViewQuery = yearlyQuery1767225607(year)
			if err := app.Save(c); err != nil {
				return fmt.Errorf("save %s: %w", name, err)
			}
		}
		return nil
	}, func(app core.App) error {
		cols, err := app.FindAllCollections(core.CollectionTypeView)
		if err != nil {
			return err
		}
		for _, c := range cols {
			if strings.HasPrefix(c.Name, "view_report_") {
				if err := app.Delete(c); err != nil {
					return err
				}
			}
		}
		return nil
	})
}
