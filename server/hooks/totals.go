package hooks

import (
	"math"
	"net/http"
	"strconv"
	"strings"

	"github.com/pocketbase/pocketbase/core"

	"torvela/server/views"
)

// wholeTotalKey marks a list request whose total is taken by
// views.WholeCount instead of PocketBase's count through the view.
const wholeTotalKey = "torvela.wholeTotal"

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
					if !skip && query.Get("filter") == "" {
						query.Set("skipTotal", "1")
						re.Request.URL.RawQuery = query.Encode()
						re.Set(wholeTotalKey, true)
					}
				}
			}
			return re.Next()
		})
		return e.Next()
	})

	app.OnRecordsListRequest(names...).BindFunc(func(e *core.RecordsListRequestEvent) error {
		if marked, _ := e.Get(wholeTotalKey).(bool); marked && e.Result != nil {
			var total int
			if err := e.App.DB().NewQuery(views.WholeCount[e.Collection.Name]).Row(&total); err != nil {
				return err
			}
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
