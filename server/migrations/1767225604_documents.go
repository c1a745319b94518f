package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// The four libraries of surveillance documents. A document is a year and a
// link to where it is kept; a copy may also be uploaded as `file`.

var documentTypes = []string{
	"application/pdf",
	"application/msword",
	"application/vnd.openxmlformats-officedocument.wordprocessingml.document",
	"application/vnd.ms-excel",
	"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet",
	"application/vnd.ms-powerpoint",
	"application/vnd.openxmlformats-officedocument.presentationml.presentation",
	"application/zip",
	"image/jpeg", "image/png",
}

var documentCollections = []string{"fit_arahan", "fit_rumusan", "fit_metoda", "fit_laporan_pemantauan"}

func init() {
	m.Register(func(app core.App) error {
		rel := &relations{app: app}
		for _, name := range documentCollections {
			c := core.NewBaseCollection(name)
			switch name {
			case "fit_metoda":
				c.Fields.Add(selectField("kategori", true, "pedoman", "manual", "materi"))
			case "fit_laporan_pemantauan":
				c.Fields.Add(rel.to("upt", "fit_upt", true, false))
				c.AddIndex("idx_"+name+"_upt", false, "upt", "")
			}
			if rel.err != nil {
				return rel.err
			}
			c.Fields.Add(
				&core.TextField{Name: "tahun", Required: true, Pattern: `^[0-9]{4}$`, Max: 4},
				urlField("link", true),
				fileField("file", false, 20*mb, documentTypes...),
			)
			addTimestamps(c)
			c.AddIndex("idx_"+name+"_created", false, "created", "")
			c.AddIndex("idx_"+name+"_tahun", false, "tahun", "")
			if err := app.Save(c); err != nil {
				return err
			}
		}
		return nil
	}, func(app core.App) error {
		return deleteCollections(app, documentCollections...)
	})
}
