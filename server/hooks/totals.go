package hooks

import (
	"math"
	"net/http"
	"regexp"
	"strconv"
	"strings"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"

	"torvela/server/views"
)

// wholeTotalKey marks a list request whose total is taken by
// views.WholeCount instead of PocketBase's count through the view.
const wholeTotalKey = "torvela.wholeTotal"

// rangeTotalKey marks a list request filtered to a time range only, whose
// total is taken by views.RangeCount.
const rangeTotalKey = "torvela.rangeTotal"

// rangeFilter is a filter of nothing but a half-open range of one column:
// `COLUMN >= "FROM" && COLUMN < "TO"` (the monitoring table's year), with
// either quote and spaces as the client's filter builder writes them.
var rangeFilter = regexp.MustCompile(`^\s*(\w+)\s*>=\s*(?:"([0-9 :.TZ-]+)"|'([0-9 :.TZ-]+)')\s*&&\s*(\w+)\s*<\s*(?:"([0-9 :.TZ-]+)"|'([0-9 :.TZ-]+)')\s*$`)

// timeRange returns the bounds of a filter that is only a range of column.
func timeRange(filter, column string) (from, to string, ok bool) {
	m := rangeFilter.FindStringSubmatch(filter)
	if m == nil || m[1] != column || m[4] != column {
		return "", "", false
	}
	return m[2] + m[3], m[5] + m[6], true
}

// bindWholeTotals makes the total of an unfiltered page of the views in
// views.WholeCount cheap: the request is answered without PocketBase's
// count (which joins every row of the view again) and the total is filled
// in from the base table. A filtered request, a signed-out one, or a view
// whose list rule is no longer "signed in" is left to PocketBase.
func bindWholeTotals(app core.App) {
	names := make([]string, 0, len(views.WholeCount))
	for name := range views.WholeCount {
		names = append(names, name)
	}

	app.OnServe().BindFunc(func(e *core.ServeEvent) error {
		e.Router.BindFunc(func(re *core.RequestEvent) error {
			if re.Request.Method == http.MethodGet && re.Auth != nil {
				if col := wholeTotalCollection(re.App, re.Request.URL.Path); col != nil {
					query := re.Request.URL.Query()
					skip, _ := strconv.ParseBool(query.Get("skipTotal"))
					filter := query.Get("filter")
					if !skip && filter == "" {
						query.Set("skipTotal", "1")
						re.Request.URL.RawQuery = query.Encode()
						re.Set(wholeTotalKey, true)
					} else if r, ok := views.RangeCount[col.Name]; ok && !skip {
						if from, to, ok := timeRange(filter, r.Column); ok {
							query.Set("skipTotal", "1")
							re.Request.URL.RawQuery = query.Encode()
							re.Set(rangeTotalKey, [2]string{from, to})
						}
					}
				}
			}
			return re.Next()
		})
		return e.Next()
	})

	app.OnRecordsListRequest(names...).BindFunc(func(e *core.RecordsListRequestEvent) error {
		var total int
		if marked, _ := e.Get(wholeTotalKey).(bool); marked && e.Result != nil {
			if err := e.App.DB().NewQuery(views.WholeCount[e.Collection.Name]).Row(&total); err != nil {
				return err
			}
		} else if bounds, ok := e.Get(rangeTotalKey).([2]string); ok && e.Result != nil {
			err := e.App.DB().NewQuery(views.RangeCount[e.Collection.Name].SQL).
				Bind(dbx.Params{"from": bounds[0], "to": bounds[1]}).Row(&total)
			if err != nil {
				return err
			}
		} else {
			return e.Next()
		}
		{
			e.Result.TotalItems = total
			e.Result.TotalPages = int(math.Ceil(float64(total) / float64(max(e.Result.PerPage, 1))))
		}
		return e.Next()
	})
}

// wholeTotalCollection returns the view of a records list path
// (/api/collections/NAME/records) when its total may be taken whole.
func wholeTotalCollection(app core.App, path string) *core.Collection {
	rest, ok := strings.CutPrefix(path, "/api/collections/")
	if !ok {
		return nil
	}
	name, ok := strings.CutSuffix(strings.TrimSuffix(rest, "/"), "/records")
	if !ok || strings.Contains(name, "/") {
		return nil
	}
	col, err := app.FindCachedCollectionByNameOrId(name)
	if err != nil || views.WholeCount[col.Name] == "" {
		return nil
	}
	if col.ListRule == nil || (*col.ListRule != views.SignedIn && *col.ListRule != "") {
		return nil
	}
	return col
}
