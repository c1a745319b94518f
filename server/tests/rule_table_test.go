package tests

import (
	"bytes"
	"encoding/json"
	"flag"
	"os"
	"path/filepath"
	"strings"
	"testing"

	"github.com/pocketbase/pocketbase/core"
)

var updateGolden = flag.Bool("update", false, "rewrite the golden files of the tests from the current state")

// collectionRules is what the rule table records of one collection.
type collectionRules struct {
	List   *string `json:"list"`
	View   *string `json:"view"`
	Create *string `json:"create,omitempty"`
	Update *string `json:"update,omitempty"`
	Delete *string `json:"delete,omitempty"`
	Auth   *string `json:"auth,omitempty"`
	Manage *string `json:"manage,omitempty"`
}

// ruleTable reads the rules of every collection of ours (PocketBase's own
// system collections and the yearly report views, which share one rule, are
// left out).
func ruleTable(t testing.TB, app core.App) map[string]collectionRules {
	t.Helper()
	cols, err := app.FindAllCollections()
	if err != nil {
		t.Fatal(err)
	}
	table := map[string]collectionRules{}
	for _, c := range cols {
		if c.System && c.Name != "users" || strings.HasPrefix(c.Name, "_") {
			continue
		}
		r := collectionRules{List: c.ListRule, View: c.ViewRule}
		if !c.IsView() {
			r.Create, r.Update, r.Delete = c.CreateRule, c.UpdateRule, c.DeleteRule
		}
		if c.IsAuth() {
			r.Auth, r.Manage = c.AuthRule, c.ManageRule
		}
		name := c.Name
		if strings.HasPrefix(name, "view_report_") {
			name = "view_report_YYYY"
		}
		if prev, seen := table[name]; seen && !sameRules(prev, r) {
			t.Errorf("%s: rules differ from another yearly view", c.Name)
		}
		table[name] = r
	}
	return table
}

func sameRules(a, b collectionRules) bool {
	ja, _ := json.Marshal(a)
	jb, _ := json.Marshal(b)
	return string(ja) == string(jb)
}

// A freshly migrated database has exactly the rule table of
// testdata/rules.json: every rule change comes as a migration and shows up
// in that file's history (go test ./tests -run TestRuleTable -update
// rewrites it).
func TestRuleTable(t *testing.T) {
	app := newApp(t)
	defer app.Cleanup()

	got := ruleTable(t, app)
	golden := filepath.Join("testdata", "rules.json")
	if *updateGolden {
		var buf bytes.Buffer
		enc := json.NewEncoder(&buf)
		enc.SetEscapeHTML(false)
		enc.SetIndent("", "  ")
		if err := enc.Encode(got); err != nil {
			t.Fatal(err)
		}
		if err := os.WriteFile(golden, buf.Bytes(), 0o644); err != nil {
			t.Fatal(err)
		}
	}
	raw, err := os.ReadFile(golden)
	if err != nil {
		t.Fatal(err)
	}
	var want map[string]collectionRules
	if err := json.Unmarshal(raw, &want); err != nil {
		t.Fatal(err)
	}
	for name, w := range want {
		g, ok := got[name]
		if !ok {
			t.Errorf("%s: collection missing", name)
			continue
		}
		if !sameRules(g, w) {
			gj, _ := json.MarshalIndent(g, "", "  ")
			wj, _ := json.MarshalIndent(w, "", "  ")
			t.Errorf("%s: rules\n%s\nwant\n%s", name, gj, wj)
		}
	}
	for name := range got {
		if _, ok := want[name]; !ok {
			t.Errorf("%s: collection not in the rule table", name)
		}
	}
}
