package hooks

import (
	"fmt"
	"time"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/types"
)

// Push messages tell the signed-in clients of a role (topic "role_{role}")
// about events on the server. Clients receive them through realtime
// subscriptions on the collection and fetch what they missed with a list
// request; the collection's rules let each account read its own role's
// topic only, and nobody but the server writes it.

const (
	PushMessagesCollection = "push_messages"
	// PushMessageRetention is how long a message stays readable.
	PushMessageRetention = 30 * 24 * time.Hour
	// TopicPusat reaches central staff.
	TopicPusat = "role_Pusat"

	// LabResultAlertsCollection notes the alerts each lab result has raised.
	LabResultAlertsCollection = "lab_result_alerts"

	labResultsCollection = "fit_data_laboratorium"
	statusVerified       = "Verified"
	alertCritical        = "critical"
	alertVerified        = "verified"
)

// RegisterPushMessages binds the lab-result messages and the daily pruning
// of old messages. Call it once, before the app starts.
func RegisterPushMessages(app core.App) {
	// One critical and one verified alert per result, however often it
	// changes: a result raises its critical alert when it is critical on
	// creation or becomes critical, and its verified alert when it is
	// verified, each only once (lab_result_alerts remembers them). The state
	// before the change is read before the save; the save, the note of the
	// alert and the message are one transaction, so a refused or failed save
	// sends nothing and a message that cannot be stored fails the save.
	app.OnRecordCreate(labResultsCollection).BindFunc(func(e *core.RecordEvent) error {
		return inTransaction(e, func(tx core.App) error { return notifyLabChange(tx, e.Record, false, false) })
	})
	app.OnRecordUpdate(labResultsCollection).BindFunc(func(e *core.RecordEvent) error {
		before := e.Record.Original()
		wasCritical := IsCriticalLabResult(before)
		wasVerified := before.GetString("status_verifikasi") == statusVerified
		return inTransaction(e, func(tx core.App) error { return notifyLabChange(tx, e.Record, wasCritical, wasVerified) })
	})

	app.OnServe().BindFunc(func(e *core.ServeEvent) error {
		if _, err := PrunePushMessages(e.App, time.Now()); err != nil {
			e.App.Logger().Warn("push messages: pruning failed", "error", err)
		}
		return e.Next()
	})
	app.Cron().MustAdd("push_messages_prune", "17 3 * * *", func() {
		if _, err := PrunePushMessages(app, time.Now()); err != nil {
			app.Logger().Warn("push messages: pruning failed", "error", err)
		}
	})
}

// IsCriticalLabResult: a positive finding (`hasil_cek` or `optk`) of
// category "A1" or "A2 luar daerah sebar" - the rule the client uses.
func IsCriticalLabResult(r *core.Record) bool {
	if r == nil {
		return false
	}
	positive := r.GetBool("hasil_cek") || r.GetBool("optk")
	category := r.GetString("golongan_optk")
	return positive && (category == "A1" || category == "A2 luar daerah sebar")
}

// inTransaction runs the rest of the save of e and then after in one
// transaction (the one the save runs in already, if any).
func inTransaction(e *core.RecordEvent, after func(tx core.App) error) error {
	outer := e.App
	err := outer.RunInTransaction(func(tx core.App) error {
		e.App = tx
		if err := e.Next(); err != nil {
			return err
		}
		return after(tx)
	})
	// the hooks that follow the save see the application, not the
	// finished transaction
	e.App = outer
	return err
}

// claimAlert notes that lab has raised its alert of kind; false when it
// had raised it before.
func claimAlert(app core.App, lab *core.Record, kind string) (bool, error) {
	n, err := app.CountRecords(LabResultAlertsCollection, dbx.HashExp{"id_lab": lab.Id, "kind": kind})
	if err != nil || n > 0 {
		return false, err
	}
	col, err := app.FindCachedCollectionByNameOrId(LabResultAlertsCollection)
	if err != nil {
		return false, err
	}
	alert := core.NewRecord(col)
	alert.Set("id_lab", lab.Id)
	alert.Set("kind", kind)
	return true, app.Save(alert)
}

func notifyLabChange(app core.App, lab *core.Record, wasCritical, wasVerified bool) error {
	becameCritical := IsCriticalLabResult(lab) && !wasCritical
	becameVerified := lab.GetString("status_verifikasi") == statusVerified && !wasVerified
	if !becameCritical && !becameVerified {
		return nil
	}

	sampleCode := ""
	if fieldId := lab.GetString("id_data_lapangan"); fieldId != "" {
		if field, err := app.FindRecordById("fit_data_lapangan", fieldId); err == nil {
			sampleCode = field.GetString("kode_sampel_lapangan")
		}
	}
	shown := sampleCode
	if shown == "" {
		shown = "N/A"
	}
	data := map[string]any{
		"type":        "lab_result",
		"id_lab":      lab.Id,
		"sample_code": sampleCode,
	}

	if becameCritical {
		first, err := claimAlert(app, lab, alertCritical)
		if err != nil {
			return err
		}
		if first {
			body := fmt.Sprintf("Hasil Lab %s terdeteksi di luar wilayah.", lab.GetString("golongan_optk"))
			if err := CreatePushMessage(app, TopicPusat, "Hasil Lab Kritis: "+shown, body, data); err != nil {
				return err
			}
		}
	}
	if becameVerified {
		first, err := claimAlert(app, lab, alertVerified)
		if err != nil {
			return err
		}
		if first {
			body := fmt.Sprintf("Hasil lab untuk sampel %s telah diverifikasi", shown)
			if err := CreatePushMessage(app, TopicPusat, "Hasil Lab Diverifikasi: "+shown, body, data); err != nil {
				return err
			}
		}
	}
	return nil
}

// CreatePushMessage stores a message on topic.
func CreatePushMessage(app core.App, topic, title, body string, data map[string]any) error {
	col, err := app.FindCachedCollectionByNameOrId(PushMessagesCollection)
	if err != nil {
		return err
	}
	msg := core.NewRecord(col)
	msg.Set("topic", topic)
	msg.Set("title", title)
	msg.Set("body", body)
	msg.Set("data", data)
	return app.Save(msg)
}

// PrunePushMessages deletes the messages older than the retention period
// at now and returns how many went.
func PrunePushMessages(app core.App, now time.Time) (int, error) {
	cutoff, err := types.ParseDateTime(now.Add(-PushMessageRetention))
	if err != nil {
		return 0, err
	}
	old, err := app.FindRecordsByFilter(PushMessagesCollection, "created < {:cutoff}", "", 0, 0,
		map[string]any{"cutoff": cutoff.String()})
	if err != nil {
		return 0, err
	}
	for _, r := range old {
		if err := app.Delete(r); err != nil {
			return 0, err
		}
	}
	return len(old), nil
}
