package hooks

import (
	"crypto/sha256"
	"encoding/hex"
	"errors"
	"fmt"
	"net/http"
	"strconv"
	"strings"
	"time"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/search"
)

// The change feed: what a client that already holds a copy of a mirrored
// collection needs to catch up from its cursor.
//
// Every insert, update and delete of `users`, `fit_data_lapangan`,
// `fit_data_opt_target` and `fit_foto` leaves, through SQLite triggers in
// the writing transaction, one row in `_torvela_changes` per record: the
// record's last change, numbered from SQLite's AUTOINCREMENT sequence. The
// database has one writer at a time, so the numbers follow commit order, and
// a reader's snapshot holds every change up to the sequence it sees and none
// after it. A cursor is that sequence (never a clock), so two writes in the
// same millisecond, a write committing while a feed is read, and clocks that
// differ between the client and the server or that step back cannot hide a
// change.
//
// A deletion, or a record leaving the account's view, is reported only to
// an account that could list the record at its cursor or since: triggers
// also keep, per change, where the record stood before it (its placing
// fields, in `_torvela_change_before`), and the list rule is judged on
// those. An account never learns the ids of records hidden from it, nor
// when they change.
//
// Deletes stay as tombstones, and earlier places as rows, for
// FeedRetention; pruning them raises the state's `pruned_through`, and a
// cursor older than it (or of another
// database, or of another view: the account's role, unit or region, or the
// collection's list rule changed) gets `reset`: the client takes today's full
// index once and keeps the new cursor.

const (
	// FeedPath answers GET {FeedPath}/{collection}?since=CURSOR.
	FeedPath = "/api/torvela/feed"
	// FeedRetention is how long tombstones are kept.
	FeedRetention = 30 * 24 * time.Hour
	// FeedPageSize bounds the changes of one answer; a longer backlog comes
	// in several answers (`more`).
	FeedPageSize = 5000

	feedChanges = "_torvela_changes"
	feedState   = "_torvela_feed_state"
	// where each changed record stood before each change (its placing
	// fields), under the change's sequence number
	feedBefore = "_torvela_change_before"
)

// FeedPage is one answer of the feed.
type FeedPage struct {
	// The cursor to send next time; kept by the client only once it applied
	// this answer (or, after `reset`, completed the full index).
	Cursor string `json:"cursor"`
	// The given cursor cannot be served: take the full index, then use Cursor.
	Reset bool `json:"reset"`
	// More changes follow: ask again with Cursor.
	More          bool `json:"more"`
	RetentionDays int  `json:"retentionDays"`
	// The index columns of the collection (as the sync index has them) and
	// one row per record created or changed since the cursor that the
	// account may list.
	Columns []string   `json:"columns"`
	Items   [][]string `json:"items"`
	// Records deleted since the cursor, and records changed since the cursor
	// that the account may no longer list (they left its view): of those
	// only the ones it could list at the cursor or since.
	Deleted []string `json:"deleted"`
}

// FeedOptions tune one read; zero values are the endpoint's.
type FeedOptions struct {
	PageSize int
	// Runs inside the read, right after the cursor was read (tests use it to
	// commit a write while the feed reads).
	AfterCursor func()
}

func registerFeed(app core.App) {
	app.OnServe().BindFunc(func(se *core.ServeEvent) error {
		se.Router.GET(FeedPath+"/{collection}", feedEndpoint)
		if _, err := PruneFeed(se.App, time.Now()); err != nil {
			se.App.Logger().Warn("change feed: pruning failed", "error", err)
		}
		return se.Next()
	})
	app.Cron().MustAdd("change_feed_prune", "41 3 * * *", func() {
		if _, err := PruneFeed(app, time.Now()); err != nil {
			app.Logger().Warn("change feed: pruning failed", "error", err)
		}
	})
}

func feedEndpoint(e *core.RequestEvent) error {
	name := e.Request.PathValue("collection")
	if _, ok := feedColumns(name); !ok {
		return e.NotFoundError("", nil)
	}
	collection, err := e.App.FindCachedCollectionByNameOrId(name)
	if err != nil || collection == nil {
		return e.NotFoundError("", err)
	}
	info, err := e.RequestInfo()
	if err != nil {
		return e.BadRequestError("", err)
	}
	// Only a signed-in account has a view to follow; a guest would otherwise
	// learn which ids changed.
	if info.Auth == nil {
		return e.UnauthorizedError("The request requires a signed-in account.", nil)
	}
	if collection.ListRule == nil && !info.HasSuperuserAuth() {
		return e.ForbiddenError("Only superusers can perform this action.", nil)
	}
	page, err := ReadFeed(e.App, collection, info, e.Request.URL.Query().Get("since"), FeedOptions{})
	if err != nil {
		return e.BadRequestError("", err)
	}
	return e.JSON(http.StatusOK, page)
}

// feedColumns are the index columns of a collection that has a feed: those
// of the sync index, and for accounts their id and change mark (an account
// itself is fetched through the records list, which hides what the
// requester may not read, such as a hidden e-mail address).
func feedColumns(name string) ([]string, bool) {
	if name == "users" {
		return []string{"id", "updated"}, true
	}
	columns, ok := syncIndexColumns[name]
	return columns, ok
}

// feedViewKey names what decides which records the account sees: the
// collection's list rule and the account's fields that rules read.
func feedViewKey(collection *core.Collection, info *core.RequestInfo) string {
	if info.HasSuperuserAuth() {
		return "su"
	}
	h := sha256.New()
	rule := ""
	if collection.ListRule != nil {
		rule = *collection.ListRule
	}
	fmt.Fprintf(h, "%s\x00%s\x00", collection.Name, rule)
	if a := info.Auth; a != nil {
		fmt.Fprintf(h, "%s\x00%s\x00%s\x00%s\x00%s\x00%t", a.Collection().Name, a.Id, a.GetString("role"),
			a.GetString("id_upt"), a.GetString("id_regional"), a.GetBool("is_active"))
	}
	return hex.EncodeToString(h.Sum(nil))[:16]
}

type feedCursor struct {
	epoch string
	seq   int64
	view  string
}

func (c feedCursor) String() string {
	return c.epoch + "." + strconv.FormatInt(c.seq, 10) + "." + c.view
}

func parseFeedCursor(s string) (feedCursor, bool) {
	parts := strings.Split(s, ".")
	if len(parts) != 3 {
		return feedCursor{}, false
	}
	seq, err := strconv.ParseInt(parts[1], 10, 64)
	if err != nil || seq < 0 {
		return feedCursor{}, false
	}
	return feedCursor{parts[0], seq, parts[2]}, true
}

// ReadFeed reads one page of the feed of `collection` for the requester of
// `info` from cursor `since` (empty: none). Everything is read in one read
// transaction, so the answer and its cursor describe one state of the data.
func ReadFeed(app core.App, collection *core.Collection, info *core.RequestInfo, since string, opts FeedOptions) (*FeedPage, error) {
	pageSize := opts.PageSize
	if pageSize <= 0 {
		pageSize = FeedPageSize
	}
	columns, ok := feedColumns(collection.Name)
	if !ok {
		return nil, fmt.Errorf("%s has no feed", collection.Name)
	}
	var reader dbx.Builder
	switch db := app.ConcurrentDB().(type) {
	case *dbx.DB:
		tx, err := db.Begin()
		if err != nil {
			return nil, err
		}
		defer tx.Rollback()
		reader = tx
	default:
		reader = db // already inside a transaction
	}

	// The snapshot begins with this first read.
	state := []struct {
		Key   string `db:"key"`
		Value string `db:"value"`
	}{}
	if err := reader.NewQuery("SELECT key, value FROM " + feedState).All(&state); err != nil {
		return nil, err
	}
	var epoch string
	var prunedThrough int64
	for _, s := range state {
		switch s.Key {
		case "epoch":
			epoch = s.Value
		case "pruned_through":
			prunedThrough, _ = strconv.ParseInt(s.Value, 10, 64)
		}
	}
	if epoch == "" {
		return nil, errors.New("the change feed is not set up")
	}
	var current int64
	if err := reader.NewQuery("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = {:t}), 0)").
		Bind(dbx.Params{"t": feedChanges}).Row(&current); err != nil {
		return nil, err
	}
	if opts.AfterCursor != nil {
		opts.AfterCursor()
	}

	view := feedViewKey(collection, info)
	page := &FeedPage{
		Cursor:        feedCursor{epoch, current, view}.String(),
		RetentionDays: int(FeedRetention / (24 * time.Hour)),
		Columns:       columns,
		Items:         [][]string{},
		Deleted:       []string{},
	}
	from, ok := parseFeedCursor(since)
	if !ok || from.epoch != epoch || from.view != view || from.seq < prunedThrough || from.seq > current {
		page.Reset = true
		return page, nil
	}

	changes := []struct {
		Seq      int64  `db:"seq"`
		RecordId string `db:"record_id"`
		Deleted  bool   `db:"deleted"`
	}{}
	err := reader.NewQuery("SELECT seq, record_id, deleted FROM " + feedChanges +
		" WHERE collection = {:c} AND seq > {:since} AND seq <= {:current} ORDER BY seq LIMIT {:limit}").
		Bind(dbx.Params{"c": collection.Name, "since": from.seq, "current": current, "limit": pageSize + 1}).
		All(&changes)
	if err != nil {
		return nil, err
	}
	if len(changes) > pageSize {
		changes = changes[:pageSize]
		page.More = true
		page.Cursor = feedCursor{epoch, changes[len(changes)-1].Seq, view}.String()
	}

	changed, gone := []any{}, []any{}
	for _, c := range changes {
		if c.Deleted {
			gone = append(gone, c.RecordId)
		} else {
			changed = append(changed, c.RecordId)
		}
	}
	visible := map[string]bool{}
	const batch = 500
	for start := 0; start < len(changed); start += batch {
		ids := changed[start:min(start+batch, len(changed))]
		rows, err := visibleIndexRows(app, reader, collection, info, columns, ids)
		if err != nil {
			return nil, err
		}
		for _, row := range rows {
			visible[row[0]] = true
			page.Items = append(page.Items, row)
		}
	}
	for _, id := range changed {
		if !visible[id.(string)] {
			gone = append(gone, id)
		}
	}
	// A record deleted or out of the view is reported only to an account
	// that could list it at the cursor or at some time since (its client
	// may have read it then, in the full index that follows a reset): any
	// other would learn the ids of records it may not see, and of their
	// every later change.
	for start := 0; start < len(gone); start += batch {
		ids := gone[start:min(start+batch, len(gone))]
		shown, err := listedSinceCursor(app, reader, collection, info, from.seq, ids)
		if err != nil {
			return nil, err
		}
		for _, id := range ids {
			if shown[id.(string)] {
				page.Deleted = append(page.Deleted, id.(string))
			}
		}
	}
	return page, nil
}

// sinceCursor is the name under which listedSinceCursor's query sees the
// records as they stood since the cursor.
const sinceCursor = "_torvela_since_cursor"

// listedSinceCursor tells which of `ids` the requester could list at cursor
// `since` or at some time after it, before their last change: the records
// as each change after the cursor found them (a change that created one
// found nothing), judged by the collection's list rule as the records list
// judges. A record's placing fields (owner, unit, region, parent record)
// are those of that time; its other fields, and records a rule reaches
// through relations, are judged as they are now.
func listedSinceCursor(app core.App, reader dbx.Builder, collection *core.Collection, info *core.RequestInfo,
	since int64, ids []any) (map[string]bool, error) {
	if !info.HasSuperuserAuth() && collection.ListRule == nil {
		return nil, nil
	}
	params := dbx.Params{"feed_c": collection.Name, "feed_since": since}
	placeholders := make([]string, len(ids))
	for i, id := range ids {
		name := "feed_id" + strconv.Itoa(i)
		params[name] = id
		placeholders[i] = "{:" + name + "}"
	}
	columns := []string{"b.record_id AS [[id]]"}
	for _, f := range collection.Fields {
		name := f.GetName()
		if name == "id" {
			continue
		}
		path := `'$."` + name + `"'`
		columns = append(columns, "CASE WHEN json_type(b.before_image, "+path+") IS NULL THEN live.[["+name+"]]"+
			" ELSE json_extract(b.before_image, "+path+") END AS [["+name+"]]")
	}
	cte := "WITH " + sinceCursor + " AS (SELECT " + strings.Join(columns, ", ") +
		" FROM " + feedBefore + " b LEFT JOIN main.{{" + collection.Name + "}} live ON live.id = b.record_id" +
		" WHERE b.collection = {:feed_c} AND b.seq > {:feed_since} AND b.before_image IS NOT NULL" +
		" AND b.record_id IN (" + strings.Join(placeholders, ", ") + ")) "

	query := reader.Select("[[" + collection.Name + ".id]]").Distinct(true).From(sinceCursor + " " + collection.Name)
	if !info.HasSuperuserAuth() {
		resolver := core.NewRecordFieldResolver(app, collection, info, true)
		if *collection.ListRule != "" {
			expr, err := search.FilterData(*collection.ListRule).BuildExpr(resolver)
			if err != nil {
				return nil, err
			}
			query.AndWhere(expr)
		}
		if err := resolver.UpdateQuery(query); err != nil {
			return nil, err
		}
	}
	built := query.Build()
	for k, v := range built.Params() {
		params[k] = v
	}
	var listed []string
	if err := reader.NewQuery(cte + built.SQL()).Bind(params).Column(&listed); err != nil {
		return nil, err
	}
	shown := make(map[string]bool, len(listed))
	for _, id := range listed {
		shown[id] = true
	}
	return shown, nil
}

// visibleIndexRows are the index rows of those of `ids` that the requester
// may list (the collection's list rule, as for the records list).
func visibleIndexRows(app core.App, reader dbx.Builder, collection *core.Collection, info *core.RequestInfo,
	columns []string, ids []any) ([][]string, error) {
	selected := make([]string, len(columns))
	for i, c := range columns {
		selected[i] = "[[" + collection.Name + "." + c + "]]"
	}
	query := reader.Select(selected...).From(collection.Name).
		AndWhere(dbx.In("[["+collection.Name+".id]]", ids...))
	if !info.HasSuperuserAuth() {
		if collection.ListRule == nil {
			return nil, nil
		}
		resolver := core.NewRecordFieldResolver(app, collection, info, true)
		if *collection.ListRule != "" {
			expr, err := search.FilterData(*collection.ListRule).BuildExpr(resolver)
			if err != nil {
				return nil, err
			}
			query.AndWhere(expr)
		}
		if err := resolver.UpdateQuery(query); err != nil {
			return nil, err
		}
	}
	rows := []dbx.NullStringMap{}
	if err := query.All(&rows); err != nil {
		return nil, err
	}
	items := make([][]string, len(rows))
	for i, row := range rows {
		item := make([]string, len(columns))
		for j, c := range columns {
			item[j] = row[c].String
		}
		items[i] = item
	}
	return items, nil
}

// PruneFeed removes tombstones and records' earlier places older than
// FeedRetention at `now` and remembers the newest sequence it removed:
// cursors before it get `reset`. Returns how many tombstones it removed.
func PruneFeed(app core.App, now time.Time) (int64, error) {
	cutoff := now.Add(-FeedRetention).UTC().Format("2006-01-02 15:04:05.000Z")
	var removed int64
	err := app.RunInTransaction(func(tx core.App) error {
		var newest, newestBefore int64
		if err := tx.DB().NewQuery("SELECT coalesce(max(seq), 0) FROM " + feedChanges +
			" WHERE deleted = 1 AND at < {:cutoff}").Bind(dbx.Params{"cutoff": cutoff}).Row(&newest); err != nil {
			return err
		}
		if err := tx.DB().NewQuery("SELECT coalesce(max(seq), 0) FROM " + feedBefore +
			" WHERE at < {:cutoff}").Bind(dbx.Params{"cutoff": cutoff}).Row(&newestBefore); err != nil {
			return err
		}
		if newest > 0 {
			res, err := tx.DB().NewQuery("DELETE FROM " + feedChanges + " WHERE deleted = 1 AND seq <= {:newest}").
				Bind(dbx.Params{"newest": newest}).Execute()
			if err != nil {
				return err
			}
			removed, _ = res.RowsAffected()
		}
		if newestBefore > 0 {
			if _, err := tx.DB().NewQuery("DELETE FROM " + feedBefore + " WHERE seq <= {:newest}").
				Bind(dbx.Params{"newest": newestBefore}).Execute(); err != nil {
				return err
			}
		}
		if newest = max(newest, newestBefore); newest == 0 {
			return nil
		}
		_, err := tx.DB().NewQuery("UPDATE " + feedState +
			" SET value = CAST(max(CAST(value AS INTEGER), {:newest}) AS TEXT) WHERE key = 'pruned_through'").
			Bind(dbx.Params{"newest": newest}).Execute()
		return err
	})
	return removed, err
}
