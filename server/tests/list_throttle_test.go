package tests

import (
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/hook"
)

// A filtered list that finds nothing, by a signed-in account, of a
// collection every signed-in account may list whole, on its own fields
// only, is answered at once (PocketBase's answer, with its wait after
// repeated empty searches, is not reached); every other list goes the
// usual way. The cases see whether the usual way was reached.
func TestOpenListAnswers(t *testing.T) {
	var cases []apiCase
	for _, c := range []struct {
		name, url, as string
		usual         bool
		want          string
	}{
		{"reference rows changed since, none", records("fit_regional") + "?filter=" + urlFilter(`updated > "2999-01-01 00:00:00.000Z"`), "A", false, `"items":[]`},
		{"field records by id, gone", records("fit_data_lapangan") + "?filter=" + urlFilter(`id = "nothere12345678" || id = "nothere87654321"`), "A", false, `"items":[]`},
		{"a number with a decimal point", records("fit_data_lapangan") + "?filter=" + urlFilter(`latitude > 95.5`), "A", false, `"items":[]`},
		{"a relation path", records("fit_upt") + "?filter=" + urlFilter(`id_regional.name = "nothing"`), "A", true, `"items":[]`},
		{"a dot inside a literal only", records("fit_upt") + "?filter=" + urlFilter(`name = "a.b" && deskripsi = 'c.d'`), "A", false, `"items":[]`},
		{"accounts are scoped by role", records("users") + "?filter=" + urlFilter(`name = "nobody"`), "A", true, `"items":[]`},
		{"rows found", records("fit_regional") + "?filter=" + urlFilter(`updated > "2000-01-01 00:00:00.000Z"`), "A", true, `"totalItems":3`},
		{"no filter", records("fit_data_lapangan") + "?perPage=1", "A", true, `"items":[{`},
		{"signed out", records("fit_regional") + "?filter=" + urlFilter(`updated > "2999-01-01 00:00:00.000Z"`), "", true, `"items":[]`},
	} {
		c := c
		reached := false
		cases = append(cases, apiCase{name: c.name, method: http.MethodGet, url: c.url, as: c.as, status: 200, want: []string{c.want},
			factory: func(t testing.TB) *tests.TestApp {
				app := newApp(t)
				app.OnRecordsListRequest().Bind(&hook.Handler[*core.RecordsListRequestEvent]{
					Priority: 1 << 21,
					Func:     func(e *core.RecordsListRequestEvent) error { reached = true; return e.Next() },
				})
				return app
			},
			check: func(t testing.TB, app *tests.TestApp) {
				if reached != c.usual {
					t.Fatalf("the usual answer reached: %v, want %v", reached, c.usual)
				}
			}})
	}
	run(t, cases)
}
