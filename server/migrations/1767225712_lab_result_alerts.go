package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// One critical and one verified alert per lab result, however often the
// result changes: lab_result_alerts remembers which alerts a result has
// raised (written by the server's hooks only, read by nobody through the
// API, removed with its result). Results that are critical or verified
// already have raised theirs.

const labResultAlertsCollection = "lab_result_alerts"

func init() {
	m.Register(func(app core.App) error {
		if _, err := app.FindCollectionByNameOrId(labResultAlertsCollection); err == nil {
			return nil
		}
		rel := &relations{app: app}
		col := core.NewBaseCollection(labResultAlertsCollection)
		col.Fields.Add(
			rel.to("id_lab", "fit_data_laboratorium", true, true),
			selectField("kind", true, "critical", "verified"),
		)
		if rel.err != nil {
			return rel.err
		}
		addTimestamps(col)
		col.AddIndex("idx_lab_result_alerts_lab_kind", true, "id_lab, kind", "")
		col.ListRule, col.ViewRule, col.CreateRule, col.UpdateRule, col.DeleteRule = nil, nil, nil, nil, nil
		if err := app.Save(col); err != nil {
			return err
		}
		_, err := app.DB().NewQuery(`INSERT INTO lab_result_alerts (id, id_lab, kind, created, updated)
			SELECT substr(lower(hex(randomblob(8))), 1, 15), id, kind, strftime('%Y-%m-%d %H:%M:%fZ'), strftime('%Y-%m-%d %H:%M:%fZ') FROM (
				SELECT id, 'critical' AS kind FROM fit_data_laboratorium
				WHERE (hasil_cek = 1 OR optk = 1) AND golongan_optk IN ('A1', 'A2 luar daerah sebar')
				UNION ALL
				SELECT id, 'verified' FROM fit_data_laboratorium WHERE status_verifikasi = 'Verified')`).Execute()
		return err
	}, func(app core.App) error {
		return deleteCollections(app, labResultAlertsCollection)
	})
}
