package migrations

import (
	"fmt"

	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
)

// Avatars take the picture formats the server can check by decoding them,
// as the field photos do (JPEG, PNG, WebP): no SVG and no GIF any more.
// Avatars stored before keep their files.

var avatarTypes1767225711 = []string{"image/jpeg", "image/png", "image/webp"}

// PocketBase's own choice for the avatar of its users collection.
var avatarTypesBefore1767225711 = []string{"image/jpeg", "image/png", "image/svg+xml", "image/gif", "image/webp"}

func setAvatarTypes(app core.App, types []string) error {
	users, err := app.FindCollectionByNameOrId("users")
	if err != nil {
		return err
	}
	avatar, ok := users.Fields.GetByName("avatar").(*core.FileField)
	if !ok {
		return fmt.Errorf("users.avatar is not a file field")
	}
	avatar.MimeTypes = types
	return app.Save(users)
}

func init() {
	m.Register(func(app core.App) error {
		return setAvatarTypes(app, avatarTypes1767225711)
	}, func(app core.App) error {
		return setAvatarTypes(app, avatarTypesBefore1767225711)
	})
}
