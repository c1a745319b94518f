package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// The lab result reports (LHU) are served only with a short-lived file
// token of an account that may view the lab result: a link to one no longer
// opens for anybody who has its address.
var protectedLabReportFields = []string{"lhu_mandiri_rujukan", "lhu_konfirmasi"}

func setLabReportsProtected(app core.App, protected bool) error {
	col, err := app.FindCollectionByNameOrId("fit_data_laboratorium")
	if err != nil {
		return err
	}
	for _, name := range protectedLabReportFields {
		field, ok := col.Fields.GetByName(name).(*core.FileField)
		if !ok {
			return fmt.Errorf("fit_data_laboratorium.%s is not a file field", name)
		}
		field.Protected = protected
	}
	return app.Save(col)
}

func init() {
	m.Register(func(app core.App) error {
		return setLabReportsProtected(app, true)
	}, func(app core.App) error {
		return setLabReportsProtected(app, false)
	})
}
