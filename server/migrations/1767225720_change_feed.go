package migrations

import (
	"crypto/rand"
	"encoding/hex"
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// The change feed's tables. `_torvela_changes` holds one row per record of
// the mirrored collections that changed since this step: its last change's
// sequence number (assigned by SQLite inside the writing transaction, so
// numbers follow commit order) and whether that change was a delete (a
// tombstone). Triggers on the collections fill it on every insert, update
// and delete, cascades and raw SQL included. `_torvela_feed_state` holds the
// database's feed epoch (a random name: a cursor of another database is
// never taken for one of this) and the sequence number up to which
// tombstones were pruned.

var feedCollections1767225720 = []string{"users", "fit_data_lapangan", "fit_data_opt_target", "fit_foto"}

func feedTriggers1767225720(collection string) []string {
	const now = `strftime('%Y-%m-%d %H:%M:%fZ', 'now')`
	return []string{
		fmt.Sprintf(`CREATE TRIGGER IF NOT EXISTS "_torvela_feed_%[1]s_insert" AFTER INSERT ON "%[1]s" BEGIN `+
			`INSERT OR REPLACE INTO _torvela_changes (collection, record_id, deleted, at) VALUES ('%[1]s', NEW.id, 0, %[2]s); END`,
			collection, now),
		fmt.Sprintf(`CREATE TRIGGER IF NOT EXISTS "_torvela_feed_%[1]s_update" AFTER UPDATE ON "%[1]s" BEGIN `+
			`INSERT OR REPLACE INTO _torvela_changes (collection, record_id, deleted, at) SELECT '%[1]s', OLD.id, 1, %[2]s WHERE OLD.id <> NEW.id; `+
			`INSERT OR REPLACE INTO _torvela_changes (collection, record_id, deleted, at) VALUES ('%[1]s', NEW.id, 0, %[2]s); END`,
			collection, now),
		fmt.Sprintf(`CREATE TRIGGER IF NOT EXISTS "_torvela_feed_%[1]s_delete" AFTER DELETE ON "%[1]s" BEGIN `+
			`INSERT OR REPLACE INTO _torvela_changes (collection, record_id, deleted, at) VALUES ('%[1]s', OLD.id, 1, %[2]s); END`,
			collection, now),
	}
}

func init() {
	m.Register(func(app core.App) error {
		epoch := make([]byte, 6)
		if _, err := rand.Read(epoch); err != nil {
			return err
		}
		statements := []string{
			`CREATE TABLE IF NOT EXISTS _torvela_changes (
				seq INTEGER PRIMARY KEY AUTOINCREMENT,
				collection TEXT NOT NULL,
				record_id TEXT NOT NULL,
				deleted INTEGER NOT NULL DEFAULT 0,
				at TEXT NOT NULL)`,
			`CREATE UNIQUE INDEX IF NOT EXISTS idx_torvela_changes_record ON _torvela_changes (collection, record_id)`,
			`CREATE INDEX IF NOT EXISTS idx_torvela_changes_seq ON _torvela_changes (collection, seq)`,
			`CREATE INDEX IF NOT EXISTS idx_torvela_changes_tombstones ON _torvela_changes (deleted, at)`,
			`CREATE TABLE IF NOT EXISTS _torvela_feed_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)`,
			`INSERT OR IGNORE INTO _torvela_feed_state (key, value) VALUES ('epoch', '` + hex.EncodeToString(epoch) + `')`,
			`INSERT OR IGNORE INTO _torvela_feed_state (key, value) VALUES ('pruned_through', '0')`,
		}
		for _, c := range feedCollections1767225720 {
			statements = append(statements, feedTriggers1767225720(c)...)
		}
		for _, s := range statements {
			if _, err := app.DB().NewQuery(s).Execute(); err != nil {
				return fmt.Errorf("change feed: %w", err)
			}
		}
		return nil
	}, func(app core.App) error {
		for _, c := range feedCollections1767225720 {
			for _, kind := range []string{"insert", "update", "delete"} {
				if _, err := app.DB().NewQuery(fmt.Sprintf(`DROP TRIGGER IF EXISTS "_torvela_feed_%s_%s"`, c, kind)).Execute(); err != nil {
					return err
				}
			}
		}
		for _, s := range []string{`DROP TABLE IF EXISTS _torvela_changes`, `DROP TABLE IF EXISTS _torvela_feed_state`} {
			if _, err := app.DB().NewQuery(s).Execute(); err != nil {
				return err
			}
		}
		return nil
	})
}
