package migrations

import (
	"errors"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// Roles of a user account, from the most to the least privileged.
var userRoles = []string{"Superuser", "Pusat", "Regional", "UPT", "User"}

var userExtraFields = []string{"hp", "id_upt", "id_regional", "role", "is_active", "fcm_token", "profile_locked"}

func init() {
	m.Register(func(app core.App) error {
		users, err := app.FindCollectionByNameOrId("users")
		if err != nil {
			return err
		}
		rel := &relations{app: app}
		users.Fields.Add(
			&core.NumberField{Name: "hp", OnlyInt: true, Min: ptr(0)},
			rel.to("id_upt", "fit_upt", false, false),
			rel.to("id_regional", "fit_regional", false, false),
			selectField("role", true, userRoles...),
			boolField("is_active"),
			textField("fcm_token", false, 4096),
			boolField("profile_locked"),
		)
		if rel.err != nil {
			return rel.err
		}
		// The profile page accepts new passwords from 6 characters on.
		if pw, ok := users.Fields.GetByName("password").(*core.PasswordField); ok {
			pw.Min = 6
		} else {
			return errors.New("users: missing password field")
		}
		users.AddIndex("idx_users_id_upt", false, "id_upt", "")
		users.AddIndex("idx_users_id_regional", false, "id_regional", "")
		users.AddIndex("idx_users_role", false, "role", "")
		if err := app.Save(users); err != nil {
			return err
		}

		// One record per password sign-in; `token` holds the SHA-256 hex
		// digest of the issued token, never the token itself.
		tokens := core.NewBaseCollection("fit_personal_acces_tokens")
		tokens.Fields.Add(
			textField("tokenable_type", true, maxShort),
			rel.to("tokenable_id", "users", true, true),
			textField("name", true, maxName),
			&core.TextField{Name: "token", Required: true, Min: 64, Max: 64, Pattern: `^[a-f0-9]{64}$`},
			textField("abilities", false, 1000),
		)
		if rel.err != nil {
			return rel.err
		}
		addTimestamps(tokens)
		tokens.AddIndex("idx_fit_personal_acces_tokens_tokenable_id", false, "tokenable_id", "")
		tokens.AddIndex("idx_fit_personal_acces_tokens_token", true, "token", "")
		return app.Save(tokens)
	}, func(app core.App) error {
		if err := deleteCollections(app, "fit_personal_acces_tokens"); err != nil {
			return err
		}
		users, err := app.FindCollectionByNameOrId("users")
		if err != nil {
			return err
		}
		for _, name := range []string{"idx_users_id_upt", "idx_users_id_regional", "idx_users_role"} {
			users.RemoveIndex(name)
		}
		for _, name := range userExtraFields {
			users.Fields.RemoveByName(name)
		}
		return app.Save(users)
	})
}
