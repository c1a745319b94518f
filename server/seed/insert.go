package seed

import (
	"errors"
	"fmt"
	"regexp"
	"strings"
	"time"
	"unicode/utf8"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/types"
)

// bulkInserter writes plain records straight into a collection's table with
// one prepared statement. It skips the framework's per-record hooks and
// validation, which is what makes seeding a hundred thousand rows quick;
// values still go through the collection's own fields (Record.Set and
// DBExport), so they land in the columns exactly as a normal save would put
// them. Rows whose id already exists are left alone.
type bulkInserter struct {
	app        core.App
	collection *core.Collection
	columns    []string
	dateFields map[string]bool
	// plain[name] is the kind of a field whose column takes a Go value as
	// it is; rows with only such fields skip the Record round trip
	plain    map[string]plainKind
	checks   map[string]func(string) error // cheap checks of plain text values
	defaults dbx.Params                    // column values of an empty record
	query    *dbx.Query
	count    int
}

type plainKind int

const (
	plainText plainKind = iota + 1
	plainNumber
	plainBool
	plainDate
)

func newBulkInserter(app core.App, collectionName string) (*bulkInserter, error) {
	col, err := app.FindCollectionByNameOrId(collectionName)
	if err != nil {
		return nil, fmt.Errorf("collection %s: %w", collectionName, err)
	}
	if col.IsView() {
		return nil, fmt.Errorf("collection %s is a view", collectionName)
	}
	in := &bulkInserter{app: app, collection: col, dateFields: map[string]bool{},
		plain: map[string]plainKind{}, checks: map[string]func(string) error{}}
	var placeholders []string
	for _, f := range col.Fields {
		name := f.GetName()
		switch ff := f.(type) {
		case *core.AutodateField, *core.DateField:
			in.dateFields[name] = true
			in.plain[name] = plainDate
		case *core.TextField:
			in.plain[name] = plainText
			in.checks[name] = textCheck(ff)
		case *core.EmailField, *core.URLField, *core.EditorField:
			in.plain[name] = plainText
		case *core.RelationField:
			if !ff.IsMultiple() {
				in.plain[name] = plainText
			}
		case *core.SelectField:
			if !ff.IsMultiple() {
				in.plain[name] = plainText
				in.checks[name] = selectCheck(ff)
			}
		case *core.NumberField:
			in.plain[name] = plainNumber
		case *core.BoolField:
			in.plain[name] = plainBool
		}
		in.columns = append(in.columns, name)
		placeholders = append(placeholders, "{:"+name+"}")
	}
	quoted := make([]string, len(in.columns))
	for i, c := range in.columns {
		quoted[i] = "[[" + c + "]]"
	}
	sql := fmt.Sprintf("INSERT OR IGNORE INTO {{%s}} (%s) VALUES (%s)",
		col.Name, strings.Join(quoted, ", "), strings.Join(placeholders, ", "))
	blank := core.NewRecord(col)
	blank.Id = "blank"
	exported, err := blank.DBExport(app)
	if err != nil {
		return nil, err
	}
	in.defaults = dbx.Params{}
	for _, c := range in.columns {
		in.defaults[c] = exported[c]
	}
	in.query = app.DB().NewQuery(sql).Prepare()
	return in, nil
}

// plainParams converts a row whose values all have the Go type their
// column stores; ok is false when the row needs the Record round trip
// (which also reports values the checks refuse, with their field).
func (in *bulkInserter) plainParams(values row) (dbx.Params, bool) {
	params := make(dbx.Params, len(in.columns))
	for k, v := range in.defaults {
		params[k] = v
	}
	for k, v := range values {
		kind, known := in.plain[k]
		if !known {
			if _, isField := params[k]; isField {
				return nil, false
			}
			continue // not a field of this collection
		}
		switch x := v.(type) {
		case nil:
			continue
		case string:
			if kind != plainText {
				return nil, false
			}
			params[k] = x
		case float64:
			if kind != plainNumber {
				return nil, false
			}
			params[k] = x
		case int:
			if kind != plainNumber {
				return nil, false
			}
			params[k] = float64(x)
		case bool:
			if kind != plainBool {
				return nil, false
			}
			params[k] = x
		case time.Time:
			if kind != plainDate {
				return nil, false
			}
			dt, err := types.ParseDateTime(x.UTC())
			if err != nil {
				return nil, false
			}
			params[k] = dt
		default:
			return nil, false
		}
	}
	for k, check := range in.checks {
		if v, ok := params[k].(string); ok && check(v) != nil {
			return nil, false
		}
	}
	return params, params["id"] != ""
}

// add inserts one row; keys that are not fields of the collection are
// ignored, fields that are not given keep their zero value.
func (in *bulkInserter) add(values row) error {
	if params, ok := in.plainParams(values); ok {
		return in.exec(params, params["id"])
	}
	rec := core.NewRecord(in.collection)
	for k, v := range values {
		if v == nil {
			continue
		}
		if in.dateFields[k] {
			dt, err := toDateTime(v)
			if err != nil {
				return fmt.Errorf("%s.%s: %w", in.collection.Name, k, err)
			}
			// autodate fields ignore Set; SetRaw keeps the given moment
			rec.SetRaw(k, dt)
			continue
		}
		rec.SetIfFieldExists(k, v)
	}
	if rec.Id == "" {
		return fmt.Errorf("%s: row without id", in.collection.Name)
	}
	for k, check := range in.checks {
		if err := check(rec.GetString(k)); err != nil {
			return fmt.Errorf("%s %s: %s: %w", in.collection.Name, rec.Id, k, err)
		}
	}
	exported, err := rec.DBExport(in.app)
	if err != nil {
		return fmt.Errorf("%s %s: %w", in.collection.Name, rec.Id, err)
	}
	params := make(dbx.Params, len(in.columns))
	for _, c := range in.columns {
		params[c] = exported[c]
	}
	return in.exec(params, rec.Id)
}

func (in *bulkInserter) exec(params dbx.Params, id any) error {
	res, err := in.query.Bind(params).Execute()
	if err != nil {
		return fmt.Errorf("%s %v: %w", in.collection.Name, id, err)
	}
	if n, _ := res.RowsAffected(); n > 0 {
		in.count++
	}
	return nil
}

func (in *bulkInserter) close() error {
	return in.query.Close()
}

func toDateTime(v any) (types.DateTime, error) {
	switch t := v.(type) {
	case time.Time:
		return types.ParseDateTime(t.UTC())
	case types.DateTime:
		return t, nil
	default:
		return types.ParseDateTime(v)
	}
}

// insertRows writes rows into one collection and returns how many were new.
func insertRows(app core.App, collectionName string, rows []row) (int, error) {
	in, err := newBulkInserter(app, collectionName)
	if err != nil {
		return 0, err
	}
	defer in.close()
	for _, r := range rows {
		if err := in.add(r); err != nil {
			return in.count, err
		}
	}
	return in.count, nil
}

// textCheck covers what a text field's validation would refuse of a seeded
// value: too long, or not matching the field's pattern.
func textCheck(f *core.TextField) func(string) error {
	var re *regexp.Regexp
	if f.Pattern != "" {
		re = regexp.MustCompile(f.Pattern)
	}
	return func(v string) error {
		if f.Max > 0 && utf8.RuneCountInString(v) > f.Max {
			return fmt.Errorf("longer than %d characters", f.Max)
		}
		if v != "" && re != nil && !re.MatchString(v) {
			return fmt.Errorf("%q does not match %s", v, f.Pattern)
		}
		if v == "" && f.Required {
			return errors.New("missing")
		}
		return nil
	}
}

// selectCheck refuses a value that is not one of the field's choices.
func selectCheck(f *core.SelectField) func(string) error {
	allowed := map[string]bool{}
	for _, v := range f.Values {
		allowed[v] = true
	}
	return func(v string) error {
		if v == "" {
			if f.Required {
				return errors.New("missing")
			}
			return nil
		}
		if !allowed[v] {
			return fmt.Errorf("%q is not one of %v", v, f.Values)
		}
		return nil
	}
}
