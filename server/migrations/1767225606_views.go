package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"

	"torvela/server/views"
)

var viewCollections = []struct {
	name  string
	query func() string
}{
	{"fit_dashboard_view", views.DashboardQuery},
	{"fit_opt_distribution_view", views.DistributionQuery},
	{"view_lab_list", views.LabListQuery},
	{"view_map", views.MapQuery},
	{"view_report", func() string { return views.ReportQuery("", "") }},
}

func init() {
	m.Register(func(app core.App) error {
		for _, v := range viewCollections {
			c := core.NewViewCollection(v.name)
			c.ViewQuery = v.query()
			c.ListRule = types.Pointer(views.SignedIn)
			c.ViewRule = types.Pointer(views.SignedIn)
			if err := app.Save(c); err != nil {
				return err
			}
		}
		return nil
	}, func(app core.App) error {
		for i := len(viewCollections) - 1; i >= 0; i-- {
			if err := deleteCollections(app, viewCollections[i].name); err != nil {
				return err
			}
		}
		return nil
	})
}
