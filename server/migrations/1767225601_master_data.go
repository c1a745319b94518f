package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// Region levels, organisational units, laboratories and the environment
// lists that field records point to.

// Region record ids are the official region codes without dots
// (province "11", regency "1101", district "110101", village "1101012001").
const (
	regionIdMax     = 15
	regionIdPattern = `^[a-z0-9]+$`
	// dotted official code, e.g. "11.01.01.2001"
	regionCodePattern = `^[0-9]+(\.[0-9]+)*$`
)

// Organism groups of a target pest.
var optGolongan = []string{"Nematoda", "Serangga", "Virus", "Cendawan", "Tungau", "Bakteri", "Mollicute"}

var masterCollections = []string{
	"fit_opt_target", "fit_golongan_komoditas", "fit_ekosistem", "fit_bagian_sampel", "fit_tanaman",
	"fit_laboratorium", "fit_upt", "fit_regional",
	"mst_kelurahan", "mst_kecamatan", "mst_kabupaten", "mst_provinsi",
}

func init() {
	m.Register(func(app core.App) error {
		rel := &relations{app: app}

		// region levels, each pointing to its parent level
		regions := []struct{ name, parentField, parent string }{
			{"mst_provinsi", "", ""},
			{"mst_kabupaten", "id_provinsi", "mst_provinsi"},
			{"mst_kecamatan", "id_kabupaten", "mst_kabupaten"},
			{"mst_kelurahan", "id_kecamatan", "mst_kecamatan"},
		}
		for _, r := range regions {
			c := core.NewBaseCollection(r.name)
			if id, ok := c.Fields.GetByName("id").(*core.TextField); ok {
				id.Min = 1
				id.Max = regionIdMax
				id.Pattern = regionIdPattern
			}
			c.Fields.Add(
				&core.TextField{Name: "code", Max: 20, Pattern: regionCodePattern},
				textField("name", true, maxName),
			)
			if r.parent != "" {
				c.Fields.Add(rel.to(r.parentField, r.parent, true, false))
				c.AddIndex("idx_"+r.name+"_"+r.parentField, false, r.parentField, "")
			}
			if rel.err != nil {
				return rel.err
			}
			addTimestamps(c)
			c.AddIndex("idx_"+r.name+"_name", false, "name", "")
			c.AddIndex("idx_"+r.name+"_code", true, "code", "code != ''")
			c.AddIndex("idx_"+r.name+"_updated", false, "updated", "")
			if err := app.Save(c); err != nil {
				return err
			}
		}

		regional := core.NewBaseCollection("fit_regional")
		regional.Fields.Add(textField("name", true, maxName), textField("deskripsi", false, maxNote))
		addTimestamps(regional)
		regional.AddIndex("idx_fit_regional_updated", false, "updated", "")
		if err := app.Save(regional); err != nil {
			return err
		}

		upt := core.NewBaseCollection("fit_upt")
		upt.Fields.Add(
			textField("name", true, maxName),
			rel.to("id_regional", "fit_regional", true, false),
			textField("deskripsi", false, maxNote),
		)
		addTimestamps(upt)
		upt.AddIndex("idx_fit_upt_id_regional", false, "id_regional", "")
		upt.AddIndex("idx_fit_upt_name", false, "name", "")
		upt.AddIndex("idx_fit_upt_updated", false, "updated", "")
		if rel.err != nil {
			return rel.err
		}
		if err := app.Save(upt); err != nil {
			return err
		}

		lab := core.NewBaseCollection("fit_laboratorium")
		lab.Fields.Add(
			textField("name", true, maxName),
			rel.to("id_upt", "fit_upt", false, false),
			textField("deskripsi", false, maxNote),
		)
		addTimestamps(lab)
		lab.AddIndex("idx_fit_laboratorium_name", false, "name", "")
		if rel.err != nil {
			return rel.err
		}
		if err := app.Save(lab); err != nil {
			return err
		}

		tanaman := core.NewBaseCollection("fit_tanaman")
		tanaman.Fields.Add(
			textField("nama_umum", true, maxName),
			textField("nama_ilmiah", false, maxName),
			selectField("status_asal", false, "lokal", "ex_impor"),
			// one or several year texts, e.g. ["2025","2026"]
			&core.JSONField{Name: "tahun", MaxSize: 2000},
			textField("deskripsi", false, maxNote),
		)
		addTimestamps(tanaman)
		tanaman.AddIndex("idx_fit_tanaman_nama_umum", false, "nama_umum", "")
		tanaman.AddIndex("idx_fit_tanaman_updated", false, "updated", "")
		if err := app.Save(tanaman); err != nil {
			return err
		}

		for _, name := range []string{"fit_bagian_sampel", "fit_ekosistem", "fit_golongan_komoditas"} {
			c := core.NewBaseCollection(name)
			c.Fields.Add(textField("name", true, maxName), textField("deskripsi", false, maxNote))
			addTimestamps(c)
			c.AddIndex("idx_"+name+"_name", false, "name", "")
			c.AddIndex("idx_"+name+"_updated", false, "updated", "")
			if err := app.Save(c); err != nil {
				return err
			}
		}

		opt := core.NewBaseCollection("fit_opt_target")
		opt.Fields.Add(
			textField("name", true, maxName),
			selectField("golongan", false, optGolongan...),
			textField("deskripsi", false, maxNote),
		)
		addTimestamps(opt)
		opt.AddIndex("idx_fit_opt_target_name", false, "name", "")
		opt.AddIndex("idx_fit_opt_target_updated", false, "updated", "")
		return app.Save(opt)
	}, func(app core.App) error {
		return deleteCollections(app, masterCollections...)
	})
}
