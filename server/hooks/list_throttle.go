package hooks

import (
	"net/http"
	"regexp"
	"strings"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/hook"

	"torvela/server/views"
)

// PocketBase slows down a filtered list request that finds nothing (a
// random wait of up to half a second) once a client address made three such
// requests to a collection within three seconds: a precaution against
// guessing, from the answer's timing, rows that the list rule hides. A
// resync asks every reference table for rows changed since the copy's
// newest, which is nearly always nothing; officers of one office share an
// address, so their resyncs waited for nothing.
//
// Where the list rule is "signed in", a signed-in account may list every
// row: there is nothing hidden to guess, so such an answer goes out without
// the wait, when the filter names only the collection's own fields (no
// relation path, no @request or @collection). Every other list keeps it.
func registerOpenListAnswers(app core.App) {
	app.OnRecordsListRequest().Bind(&hook.Handler[*core.RecordsListRequestEvent]{
		Id: "torvelaOpenListAnswers",
		// after every other handler, right before PocketBase's own answer
		Priority: 1 << 20,
		Func: func(e *core.RecordsListRequestEvent) error {
			if len(e.Records) != 0 || e.Auth == nil || e.HasSuperuserAuth() || e.Collection.IsAuth() {
				return e.Next()
			}
			if e.Collection.ListRule == nil || *e.Collection.ListRule != views.SignedIn {
				return e.Next()
			}
			filter := e.Request.URL.Query().Get("filter")
			if filter == "" || !ownFieldsOnly(filter) {
				return e.Next()
			}
			return e.JSON(http.StatusOK, e.Result)
		},
	})
}

// quotedLiteral matches a filter's text literals.
var quotedLiteral = regexp.MustCompile(`"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'`)

// ownFieldsOnly tells whether a filter, outside its text literals, has no
// field path ("a.b") and no @ macro.
func ownFieldsOnly(filter string) bool {
	rest := quotedLiteral.ReplaceAllString(filter, "0")
	if strings.ContainsAny(rest, "\"'") {
		return false // an unterminated literal
	}
	for i := 0; i < len(rest); i++ {
		c := rest[i]
		if c == '@' {
			return false
		}
		// a dot between letters is a path; a dot in a number is not
		if c == '.' && i+1 < len(rest) && !isDigit(rest[i+1]) {
			return false
		}
	}
	return true
}

func isDigit(c byte) bool { return c >= '0' && c <= '9' }
