package hooks

import (
	"net/http"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/search"
)

// syncIndexColumns are the columns a client compares with its local copy of
// each mirrored collection: enough to tell a new or changed record from one
// it already holds. A link is its columns, so its index is the link itself.
var syncIndexColumns = map[string][]string{
	"fit_data_lapangan":   {"id", "updated", "id_ekosistem", "id_tanaman", "id_bagian_sampel"},
	"fit_data_opt_target": {"id", "id_data_lapangan", "id_opt_target"},
	"fit_foto":            {"id", "updated"},
}

// SyncIndexPath answers GET {SyncIndexPath}/{collection}.
const SyncIndexPath = "/api/torvela/sync-index"

// registerSyncIndex adds the index of a mirrored collection: every record
// the caller may list (the collection's own list rule decides, exactly as
// for the records list), as rows of the index columns in id order, in one
// answer: {"columns": [...], "items": [[...], ...]}. A client that already
// holds a copy reads this instead of paging through the whole collection,
// and then fetches only what is new or changed.
func registerSyncIndex(app core.App) {
	app.OnServe().BindFunc(func(se *core.ServeEvent) error {
		se.Router.GET(SyncIndexPath+"/{collection}", syncIndex)
		return se.Next()
	})
}

func syncIndex(e *core.RequestEvent) error {
	name := e.Request.PathValue("collection")
	columns, ok := syncIndexColumns[name]
	if !ok {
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
	if collection.ListRule == nil && !info.HasSuperuserAuth() {
		return e.ForbiddenError("Only superusers can perform this action.", nil)
	}

	query := e.App.RecordQuery(collection)
	resolver := core.NewRecordFieldResolver(e.App, collection, info, true)
	if !info.HasSuperuserAuth() && *collection.ListRule != "" {
		expr, err := search.FilterData(*collection.ListRule).BuildExpr(resolver)
		if err != nil {
			return e.BadRequestError("", err)
		}
		query.AndWhere(expr)
	}
	// The joins the rule needs (and DISTINCT with them).
	if err := resolver.UpdateQuery(query); err != nil {
		return e.BadRequestError("", err)
	}
	selected := make([]string, len(columns))
	for i, c := range columns {
		selected[i] = "[[" + collection.Name + "." + c + "]]"
	}
	query.Select(selected...).OrderBy("[[" + collection.Name + ".id]]")

	rows := []dbx.NullStringMap{}
	if err := query.All(&rows); err != nil {
		return e.BadRequestError("", err)
	}
	items := make([][]string, len(rows))
	for i, row := range rows {
		item := make([]string, len(columns))
		for j, c := range columns {
			item[j] = row[c].String
		}
		items[i] = item
	}
	return e.JSON(http.StatusOK, map[string]any{"columns": columns, "items": items})
}
