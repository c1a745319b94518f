package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Small builders shared by the schema migrations, so that every collection
// reads as a plain list of its fields.

const (
	maxName  = 255
	maxNote  = 5000
	maxShort = 100
)

func textField(name string, required bool, max int) *core.TextField {
	return &core.TextField{Name: name, Required: required, Max: max}
}

func numberField(name string, min, max *float64) *core.NumberField {
	return &core.NumberField{Name: name, Min: min, Max: max}
}

func boolField(name string) *core.BoolField {
	return &core.BoolField{Name: name}
}

func dateField(name string) *core.DateField {
	return &core.DateField{Name: name}
}

func urlField(name string, required bool) *core.URLField {
	return &core.URLField{Name: name, Required: required}
}

func selectField(name string, required bool, values ...string) *core.SelectField {
	return &core.SelectField{Name: name, Required: required, MaxSelect: 1, Values: values}
}

func fileField(name string, required bool, maxBytes int64, mimeTypes ...string) *core.FileField {
	return &core.FileField{
		Name:      name,
		Required:  required,
		MaxSelect: 1,
		MaxSize:   maxBytes,
		MimeTypes: mimeTypes,
	}
}

// relations resolves relation targets by collection name and remembers the
// first failure, so a schema step can add many relation fields and check
// once.
type relations struct {
	app core.App
	err error
}

// to returns a single-record relation field pointing to the named
// collection, which must already exist.
func (r *relations) to(name, target string, required, cascade bool) *core.RelationField {
	field := &core.RelationField{Name: name, Required: required, CascadeDelete: cascade, MaxSelect: 1}
	col, err := r.app.FindCollectionByNameOrId(target)
	if err != nil {
		if r.err == nil {
			r.err = fmt.Errorf("relation %s -> %s: %w", name, target, err)
		}
		return field
	}
	field.CollectionId = col.Id
	return field
}

func addTimestamps(c *core.Collection) {
	c.Fields.Add(
		&core.AutodateField{Name: "created", OnCreate: true},
		&core.AutodateField{Name: "updated", OnCreate: true, OnUpdate: true},
	)
}

func ptr(v float64) *float64 { return &v }

func deleteCollections(app core.App, names ...string) error {
	for _, name := range names {
		col, err := app.FindCollectionByNameOrId(name)
		if err != nil {
			continue // already gone
		}
		if err := app.Delete(col); err != nil {
			return fmt.Errorf("delete %s: %w", name, err)
		}
	}
	return nil
}

// ruleSet holds the five API rules of a collection.
type ruleSet struct {
	list, view, create, update, delete string
}

// applyTo sets the rules on c (not saved).
func (r ruleSet) applyTo(c *core.Collection) {
	c.ListRule = types.Pointer(r.list)
	c.ViewRule = types.Pointer(r.view)
	c.CreateRule = types.Pointer(r.create)
	c.UpdateRule = types.Pointer(r.update)
	c.DeleteRule = types.Pointer(r.delete)
}
