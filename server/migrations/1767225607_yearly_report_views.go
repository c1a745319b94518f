package migrations

import (
	"time"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"

	"torvela/server/views"
)

// The yearly report views up to two years ahead of the day of migration.
// The server tops them up at every start (see package hooks).
func init() {
	m.Register(func(app core.App) error {
		return views.EnsureYearly(app, views.LastReportYear(time.Now().Year()))
	}, func(app core.App) error {
		return views.DeleteYearly(app)
	})
}
