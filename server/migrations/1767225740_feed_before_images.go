package migrations

import (
	"fmt"
	"strings"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// What the change feed needs to tell a record an account was shown from one
// it never saw: where each record stood before each change.
//
// `_torvela_change_before` gets one row per change of a mirrored record,
// under the change's sequence number: the values of the record's placing
// fields (its owner, unit, region or parent record, the fields the list
// rules place a record by) just before the change, or NULL when the record
// did not exist before it (an insert). The rows after a cursor thus say
// where the record stood at the cursor and at every change since: the feed
// reports a deletion, or a record leaving the view, only to an account that
// could list it at one of those times.
//
// Only the placing fields are kept, not whole rows: a column named in a
// trigger cannot be dropped, and these are the schema's relations, which
// stay. Rows are pruned with the tombstones' retention. Cursors from before
// this step cannot be served (nothing was kept for them) and get the full
// index once.

// placingFields1767225740 are the fields the list rules place a record by.
var placingFields1767225740 = map[string][]string{
	"users":               {"id_upt", "id_regional"},
	"fit_data_lapangan":   {"id_user", "id_upt", "id_regional"},
	"fit_data_opt_target": {"id_data_lapangan"},
	"fit_foto":            {"id_data_lapangan"},
}

func feedTriggers1767225740(collection string) []string {
	const now = `strftime('%Y-%m-%d %H:%M:%fZ', 'now')`
	parts := []string{}
	for _, f := range placingFields1767225740[collection] {
		parts = append(parts, fmt.Sprintf(`'%[1]s', OLD."%[1]s"`, f))
	}
	before := "json_object(" + strings.Join(parts, ", ") + ")"
	// the sequence number the change row of a record got
	seqOf := func(id string) string {
		return fmt.Sprintf(`(SELECT seq FROM _torvela_changes WHERE collection = '%s' AND record_id = %s)`, collection, id)
	}
	change := func(id, deleted string) string {
		return fmt.Sprintf(`INSERT OR REPLACE INTO _torvela_changes (collection, record_id, deleted, at) VALUES ('%s', %s, %s, %s); `,
			collection, id, deleted, now)
	}
	beforeRow := func(id, image string) string {
		return fmt.Sprintf(`INSERT INTO _torvela_change_before (seq, collection, record_id, before_image, at) VALUES (%s, '%s', %s, %s, %s); `,
			seqOf(id), collection, id, image, now)
	}
	return []string{
		fmt.Sprintf(`CREATE TRIGGER "_torvela_feed_%s_insert" AFTER INSERT ON "%[1]s" BEGIN %s%sEND`,
			collection, change("NEW.id", "0"), beforeRow("NEW.id", "NULL")),
		// an update that changes the id (raw SQL only) deletes the old one
		fmt.Sprintf(`CREATE TRIGGER "_torvela_feed_%s_update" AFTER UPDATE ON "%[1]s" BEGIN `+
			`INSERT OR REPLACE INTO _torvela_changes (collection, record_id, deleted, at) SELECT '%[1]s', OLD.id, 1, %[2]s WHERE OLD.id <> NEW.id; `+
			`INSERT INTO _torvela_change_before (seq, collection, record_id, before_image, at) SELECT %[3]s, '%[1]s', OLD.id, %[4]s, %[2]s WHERE OLD.id <> NEW.id; `+
			`%[5]s%[6]sEND`,
			collection, now, seqOf("OLD.id"), before, change("NEW.id", "0"),
			beforeRow("NEW.id", "CASE WHEN OLD.id = NEW.id THEN "+before+" END")),
		fmt.Sprintf(`CREATE TRIGGER "_torvela_feed_%s_delete" AFTER DELETE ON "%[1]s" BEGIN %s%sEND`,
			collection, change("OLD.id", "1"), beforeRow("OLD.id", before)),
	}
}

func dropFeedTriggers1767225740(app core.App) error {
	for _, c := range feedCollections1767225720 {
		for _, kind := range []string{"insert", "update", "delete"} {
			if _, err := app.DB().NewQuery(fmt.Sprintf(`DROP TRIGGER IF EXISTS "_torvela_feed_%s_%s"`, c, kind)).Execute(); err != nil {
				return err
			}
		}
	}
	return nil
}

func init() {
	m.Register(func(app core.App) error {
		if err := dropFeedTriggers1767225740(app); err != nil {
			return err
		}
		statements := []string{
			`CREATE TABLE IF NOT EXISTS _torvela_change_before (
				seq INTEGER PRIMARY KEY,
				collection TEXT NOT NULL,
				record_id TEXT NOT NULL,
				before_image TEXT,
				at TEXT NOT NULL)`,
			`CREATE INDEX IF NOT EXISTS idx_torvela_change_before_record ON _torvela_change_before (collection, record_id, seq)`,
			`CREATE INDEX IF NOT EXISTS idx_torvela_change_before_at ON _torvela_change_before (at)`,
			// every cursor so far asks for the full index once
			`UPDATE _torvela_feed_state SET value = CAST(max(CAST(value AS INTEGER),
				coalesce((SELECT seq FROM sqlite_sequence WHERE name = '_torvela_changes'), 0)) AS TEXT)
				WHERE key = 'pruned_through'`,
		}
		for _, c := range feedCollections1767225720 {
			statements = append(statements, feedTriggers1767225740(c)...)
		}
		for _, s := range statements {
			if _, err := app.DB().NewQuery(s).Execute(); err != nil {
				return fmt.Errorf("change feed: %w", err)
			}
		}
		return nil
	}, func(app core.App) error {
		if err := dropFeedTriggers1767225740(app); err != nil {
			return err
		}
		for _, c := range feedCollections1767225720 {
			for _, s := range feedTriggers1767225720(c) {
				if _, err := app.DB().NewQuery(s).Execute(); err != nil {
					return err
				}
			}
		}
		_, err := app.DB().NewQuery(`DROP TABLE IF EXISTS _torvela_change_before`).Execute()
		return err
	})
}
