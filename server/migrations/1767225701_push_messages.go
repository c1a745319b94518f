package migrations

import (
	"github.com/pocketbase/pocketbase/core"
	m "github.com/pocketbase/pocketbase/migrations"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Push messages: written by the server's own hooks only, read by the
// signed-in clients of one role each (topic "role_{role}") through the list
// API and realtime subscriptions.

const pushMessagesCollection = "push_messages"

// pushTopicRule1767225701 lets a signed-in account read only the messages
// of its own role's topic (frozen here, as every migration's rules are).
const pushTopicRule1767225701 = `(@request.auth.id != "" && @request.auth.collectionName = "users" && (` +
	`(@request.auth.role = "Superuser" && topic = "role_Superuser")` +
	` || (@request.auth.role = "Pusat" && topic = "role_Pusat")` +
	` || (@request.auth.role = "Regional" && topic = "role_Regional")` +
	` || (@request.auth.role = "UPT" && topic = "role_UPT")` +
	` || (@request.auth.role = "User" && topic = "role_User")))`

func init() {
	m.Register(func(app core.App) error {
		if _, err := app.FindCollectionByNameOrId(pushMessagesCollection); err == nil {
			return nil
		}
		col := core.NewBaseCollection(pushMessagesCollection)
		col.Fields.Add(
			textField("topic", true, maxShort),
			textField("title", false, maxName),
			textField("body", false, maxNote),
			&core.JSONField{Name: "data", MaxSize: 64 * 1024},
		)
		addTimestamps(col)
		col.AddIndex("idx_push_messages_topic_created", false, "topic, created", "")
		col.AddIndex("idx_push_messages_created", false, "created", "")
		rule := pushTopicRule1767225701
		col.ListRule = types.Pointer(rule)
		col.ViewRule = types.Pointer(rule)
		col.CreateRule, col.UpdateRule, col.DeleteRule = nil, nil, nil
		return app.Save(col)
	}, func(app core.App) error {
		return deleteCollections(app, pushMessagesCollection)
	})
}
