package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// The sync index (hooks/sync_index.go) reads every row of a mirrored
// collection in id order. With the primary key index alone each row costs a
// look-up of its table row; an index that holds the index's columns after
// the id is read on its own, in order. Measured on 100,000 field records
// (300,000 links) this is where most of the time of an index went.
var syncIndexCover1767225715 = []struct {
	collection, name, columns string
}{
	{"fit_data_lapangan", "idx_fit_data_lapangan_sync", "id, updated, id_ekosistem, id_tanaman, id_bagian_sampel"},
	{"fit_data_opt_target", "idx_fit_data_opt_target_sync", "id, id_data_lapangan, id_opt_target"},
	{"fit_foto", "idx_fit_foto_sync", "id, updated"},
}

func init() {
	m.Register(func(app core.App) error {
		for _, ix := range syncIndexCover1767225715 {
			c, err := app.FindCollectionByNameOrId(ix.collection)
			if err != nil {
				return err
			}
			c.AddIndex(ix.name, false, ix.columns, "")
			if err := app.Save(c); err != nil {
				return fmt.Errorf("indexes of %s: %w", ix.collection, err)
			}
		}
		return nil
	}, func(app core.App) error {
		for _, ix := range syncIndexCover1767225715 {
			c, err := app.FindCollectionByNameOrId(ix.collection)
			if err != nil {
				return err
			}
			c.RemoveIndex(ix.name)
			if err := app.Save(c); err != nil {
				return fmt.Errorf("indexes of %s: %w", ix.collection, err)
			}
		}
		return nil
	})
}
