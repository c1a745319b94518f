package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// The confirmation laboratory is one fixed laboratory that the lab result
// form refers to by its record id.
const (
	confirmationLabId   = "y9nmnp72pi00v62"
	confirmationLabName = "SORVANTEL"
)

func init() {
	m.Register(func(app core.App) error {
		if _, err := app.FindRecordById("fit_laboratorium", confirmationLabId); err == nil {
			return nil // already there
		}
		col, err := app.FindCollectionByNameOrId("fit_laboratorium")
		if err != nil {
			return err
		}
		lab := core.NewRecord(col)
		lab.Id = confirmationLabId
		lab.Set("name", confirmationLabName)
		lab.Set("deskripsi", "Laboratorium uji konfirmasi")
		return app.Save(lab)
	}, func(app core.App) error {
		lab, err := app.FindRecordById("fit_laboratorium", confirmationLabId)
		if err != nil {
			return nil
		}
		return app.Delete(lab)
	})
}
