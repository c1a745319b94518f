package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// How many target-pest links the field records of each day have:
// `_torvela_link_days` (day = the first ten characters of the record's
// `created`, links = how many links point at records of that day). The
// monitoring table asks for a year's page with its total; counted from the
// records and links, that total walks every record of the year, while the
// days of the year are a few hundred rows (hooks/totals.go).
//
// Triggers keep it exact for every write, cascades and raw SQL included:
// each one changes the count by the number of partners the written row has
// in the other table at that moment, so a record deleted before or after
// its links, a link moved to another record, or a record whose `created`
// changes all leave the count equal to the join of the two tables.

var linkDayTriggers1767225730 = []string{
	`CREATE TRIGGER IF NOT EXISTS _torvela_link_days_link_insert AFTER INSERT ON fit_data_opt_target BEGIN
		INSERT INTO _torvela_link_days (day, links)
			SELECT substr(l.created, 1, 10), 1 FROM fit_data_lapangan l WHERE l.id = NEW.id_data_lapangan
			ON CONFLICT (day) DO UPDATE SET links = links + excluded.links;
	END`,
	`CREATE TRIGGER IF NOT EXISTS _torvela_link_days_link_delete AFTER DELETE ON fit_data_opt_target BEGIN
		UPDATE _torvela_link_days SET links = links - 1
			WHERE day = (SELECT substr(l.created, 1, 10) FROM fit_data_lapangan l WHERE l.id = OLD.id_data_lapangan);
	END`,
	`CREATE TRIGGER IF NOT EXISTS _torvela_link_days_link_update AFTER UPDATE OF id_data_lapangan ON fit_data_opt_target
		WHEN OLD.id_data_lapangan IS NOT NEW.id_data_lapangan BEGIN
		UPDATE _torvela_link_days SET links = links - 1
			WHERE day = (SELECT substr(l.created, 1, 10) FROM fit_data_lapangan l WHERE l.id = OLD.id_data_lapangan);
		INSERT INTO _torvela_link_days (day, links)
			SELECT substr(l.created, 1, 10), 1 FROM fit_data_lapangan l WHERE l.id = NEW.id_data_lapangan
			ON CONFLICT (day) DO UPDATE SET links = links + excluded.links;
	END`,
	`CREATE TRIGGER IF NOT EXISTS _torvela_link_days_record_insert AFTER INSERT ON fit_data_lapangan BEGIN
		INSERT INTO _torvela_link_days (day, links)
			SELECT d, n FROM (SELECT coalesce(substr(NEW.created, 1, 10), '') AS d,
				(SELECT count(*) FROM fit_data_opt_target t WHERE t.id_data_lapangan = NEW.id) AS n) WHERE n > 0
			ON CONFLICT (day) DO UPDATE SET links = links + excluded.links;
	END`,
	`CREATE TRIGGER IF NOT EXISTS _torvela_link_days_record_delete AFTER DELETE ON fit_data_lapangan BEGIN
		UPDATE _torvela_link_days
			SET links = links - (SELECT count(*) FROM fit_data_opt_target t WHERE t.id_data_lapangan = OLD.id)
			WHERE day = substr(OLD.created, 1, 10);
	END`,
	`CREATE TRIGGER IF NOT EXISTS _torvela_link_days_record_update AFTER UPDATE OF id, created ON fit_data_lapangan
		WHEN OLD.id IS NOT NEW.id OR OLD.created IS NOT NEW.created BEGIN
		UPDATE _torvela_link_days
			SET links = links - (SELECT count(*) FROM fit_data_opt_target t WHERE t.id_data_lapangan = OLD.id)
			WHERE day = substr(OLD.created, 1, 10);
		INSERT INTO _torvela_link_days (day, links)
			SELECT d, n FROM (SELECT coalesce(substr(NEW.created, 1, 10), '') AS d,
				(SELECT count(*) FROM fit_data_opt_target t WHERE t.id_data_lapangan = NEW.id) AS n) WHERE n > 0
			ON CONFLICT (day) DO UPDATE SET links = links + excluded.links;
	END`,
}

var linkDayTriggerNames1767225730 = []string{
	"link_insert", "link_delete", "link_update", "record_insert", "record_delete", "record_update",
}

func init() {
	m.Register(func(app core.App) error {
		statements := append([]string{
			`CREATE TABLE IF NOT EXISTS _torvela_link_days (day TEXT PRIMARY KEY NOT NULL, links INTEGER NOT NULL) WITHOUT ROWID`,
			`DELETE FROM _torvela_link_days`,
			`INSERT INTO _torvela_link_days (day, links)
				SELECT substr(l.created, 1, 10), count(*) FROM fit_data_lapangan l
				CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
				GROUP BY 1`,
		}, linkDayTriggers1767225730...)
		for _, s := range statements {
			if _, err := app.DB().NewQuery(s).Execute(); err != nil {
				return fmt.Errorf("links per day: %w", err)
			}
		}
		return nil
	}, func(app core.App) error {
		for _, name := range linkDayTriggerNames1767225730 {
			if _, err := app.DB().NewQuery(`DROP TRIGGER IF EXISTS _torvela_link_days_` + name).Execute(); err != nil {
				return err
			}
		}
		_, err := app.DB().NewQuery(`DROP TABLE IF EXISTS _torvela_link_days`).Execute()
		return err
	})
}
