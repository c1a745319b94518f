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
			n, err := RangeTotal(e.App.DB(), bounds[0], bounds[1])
			if err != nil {
				return err
			}
			total = n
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

// RangeTotal counts the links of the field records created in [from, to)
// (the rows of the views in views.RangeCount in that range). The days
// strictly between the bounds' days come from the links per day
// (`_torvela_link_days`, kept by triggers); the bounds' own days, which the
// range may cut, are counted from the records and links. One statement, so
// one state of the data. A bound that is not a full day and time (at least
// the ten characters of the day), a range within one day, or an empty one
// is counted from the records and links alone.
func RangeTotal(db dbx.Builder, from, to string) (int, error) {
	var total int
	if len(from) < 10 || len(to) < 10 || from >= to || from[:10] == to[:10] {
		err := db.NewQuery(views.RangeCountSQL).Bind(dbx.Params{"from": from, "to": to}).Row(&total)
		return total, err
	}
	// A record of the first day is below that day's successor as text (the
	// day with its last character raised), a record of the last day is at or
	// above that day; every other record of the range has a day in between.
	firstDay, lastDay := from[:10], to[:10]
	afterFirstDay := firstDay[:9] + string(firstDay[9]+1)
	err := db.NewQuery(`SELECT
  (SELECT coalesce(sum(links), 0) FROM _torvela_link_days WHERE day > {:firstDay} AND day < {:lastDay})
  + (SELECT count(*) FROM fit_data_lapangan l CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
     WHERE l.created >= {:from} AND l.created < {:firstEnd})
  + (SELECT count(*) FROM fit_data_lapangan l CROSS JOIN fit_data_opt_target t ON t.id_data_lapangan = l.id
     WHERE l.created >= {:lastStart} AND l.created < {:to})`).
		Bind(dbx.Params{"firstDay": firstDay, "lastDay": lastDay, "from": from, "to": to,
			"firstEnd": min(to, afterFirstDay), "lastStart": max(from, lastDay)}).Row(&total)
	return total, err
}
