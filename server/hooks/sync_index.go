package hooks

import (
	"bufio"
	"bytes"
	"compress/gzip"
	"database/sql"
	"encoding/json"
	"errors"
	"io"
	"net/http"
	"strconv"
	"strings"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/search"

	"torvela/server/views"
)

// syncIndexColumns are the columns a client compares with its local copy of
// each mirrored collection: enough to tell a new or changed record from one
// it already holds. A link is its columns, so its index is the link itself.
var syncIndexColumns = map[string][]string{
	"fit_data_lapangan":   {"id", "updated", "id_ekosistem", "id_tanaman", "id_bagian_sampel"},
	"fit_data_opt_target": {"id", "id_data_lapangan", "id_opt_target"},
	"fit_foto":            {"id", "updated"},
}

// SyncIndexColumns returns the columns of a mirrored collection's index
// (nil for any other collection).
func SyncIndexColumns(collection string) []string {
	return append([]string(nil), syncIndexColumns[collection]...)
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

	// Every signed-in account lists the same rows: one answer serves all
	// (see sharedIndexes), kept compressed; any other rule is answered per
	// request.
	if collection.ListRule != nil && *collection.ListRule == views.SignedIn && (info.Auth != nil || info.HasSuperuserAuth()) {
		gz, err := sharedIndexes(e.App).get(e.App, collection.Name, columns)
		if err != nil {
			return e.BadRequestError("", err)
		}
		return writeGzipped(e, gz)
	}
	return writeSyncIndex(e, query, columns)
}

// writeGzipped answers with the JSON document whose gzip form is gz: as it
// is when the client accepts gzip (every client of ours does), inflated on
// the way out otherwise.
func writeGzipped(e *core.RequestEvent, gz []byte) error {
	h := e.Response.Header()
	h.Set("Content-Type", "application/json")
	h.Add("Vary", "Accept-Encoding")
	if acceptsGzip(e.Request.Header.Values("Accept-Encoding")) {
		h.Set("Content-Encoding", "gzip")
		h.Set("Content-Length", strconv.Itoa(len(gz)))
		e.Response.WriteHeader(http.StatusOK)
		_, err := e.Response.Write(gz)
		return err
	}
	zr, err := gzip.NewReader(bytes.NewReader(gz))
	if err != nil {
		return err
	}
	e.Response.WriteHeader(http.StatusOK)
	_, err = io.Copy(e.Response, zr)
	return err
}

// acceptsGzip tells whether Accept-Encoding header values allow a gzip
// answer: "gzip" (or "x-gzip", or "*") with a weight other than zero.
func acceptsGzip(values []string) bool {
	for _, v := range values {
		for _, part := range strings.Split(v, ",") {
			coding, params, _ := strings.Cut(part, ";")
			coding = strings.ToLower(strings.TrimSpace(coding))
			if coding != "gzip" && coding != "x-gzip" && coding != "*" {
				continue
			}
			q := 1.0
			for _, p := range strings.Split(params, ";") {
				k, val, ok := strings.Cut(strings.TrimSpace(p), "=")
				if ok && strings.EqualFold(strings.TrimSpace(k), "q") {
					if f, err := strconv.ParseFloat(strings.TrimSpace(val), 64); err == nil {
						q = f
					} else {
						q = 0
					}
				}
			}
			if q > 0 {
				return true
			}
		}
	}
	return false
}

// writeSyncIndex streams the rows of query as they are read: a whole index
// is tens of megabytes at national scale, and many officers ask for one at
// the start of the day, so no answer is held in memory at once.
func writeSyncIndex(e *core.RequestEvent, query *dbx.SelectQuery, columns []string) error {
	err := writeIndexRows(e.Response, query, columns, func() {
		e.Response.Header().Set("Content-Type", "application/json")
		e.Response.WriteHeader(http.StatusOK)
	})
	var q *queryError
	if errors.As(err, &q) {
		return e.BadRequestError("", q.err)
	}
	if err != nil {
		// the status is sent already: a cut answer is not valid JSON, so
		// the client sees the failure
		e.App.Logger().Error("sync index", "error", err)
	}
	return nil
}

// queryError is a failure before anything was written.
type queryError struct{ err error }

func (q *queryError) Error() string { return q.err.Error() }

// writeIndexRows writes the index answer of query to out, row by row;
// started (when given) runs once the query has its first answer, before
// anything is written.
func writeIndexRows(out io.Writer, query *dbx.SelectQuery, columns []string, started ...func()) error {
	rows, err := query.Build().Rows()
	if err != nil {
		return &queryError{err}
	}
	defer rows.Close()
	for _, f := range started {
		f()
	}
	w := bufio.NewWriterSize(out, 64<<10)
	head, _ := json.Marshal(columns)
	w.WriteString(`{"columns":`)
	w.Write(head)
	w.WriteString(`,"items":[`)
	values := make([]sql.NullString, len(columns))
	targets := make([]any, len(columns))
	for i := range values {
		targets[i] = &values[i]
	}
	buf := make([]byte, 0, 256)
	first := true
	for rows.Next() {
		if err := rows.Scan(targets...); err != nil {
			return err
		}
		buf = buf[:0]
		if !first {
			buf = append(buf, ',')
		}
		first = false
		buf = append(buf, '[')
		for i, v := range values {
			if i > 0 {
				buf = append(buf, ',')
			}
			buf = appendJSONString(buf, v.String)
		}
		buf = append(buf, ']')
		if _, err := w.Write(buf); err != nil {
			return err // the client went away
		}
	}
	if err := rows.Err(); err != nil {
		return err
	}
	w.WriteString("]}")
	return w.Flush()
}

// appendJSONString appends s as a JSON string. Ids and dates need no
// escapes; anything else goes through the JSON encoder.
func appendJSONString(buf []byte, s string) []byte {
	for i := 0; i < len(s); i++ {
		if c := s[i]; c < 0x20 || c >= 0x7f || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&' {
			b, _ := json.Marshal(s)
			return append(buf, b...)
		}
	}
	buf = append(buf, '"')
	buf = append(buf, s...)
	return append(buf, '"')
}
