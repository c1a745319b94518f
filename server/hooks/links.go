package hooks

import (
	"net/url"
	"strings"

	validation "github.com/pocketbase/ozzo-validation/v4"
	"github.com/pocketbase/pocketbase/core"
)

// webLinkFields are the link fields of our collections: each holds a web
// address the desktop opens in the browser.
var webLinkFields = map[string][]string{
	"fit_data_laboratorium":  {"link_lhu"},
	"fit_arahan":             {"link"},
	"fit_rumusan":            {"link"},
	"fit_metoda":             {"link"},
	"fit_laporan_pemantauan": {"link"},
}

const webLinkMessage = "Only web addresses (http:// or https://) are allowed."

// IsWebLink tells whether s is an absolute http or https address with a
// host name. The host part alone is not enough: in "http://:" or
// "http://:8080/x" it holds only a port, and no browser can open that.
func IsWebLink(s string) bool {
	u, err := url.Parse(s)
	if err != nil {
		return false
	}
	scheme := strings.ToLower(u.Scheme)
	return (scheme == "http" || scheme == "https") && u.Hostname() != "" && u.Opaque == ""
}

// registerWebLinks refuses a link that is not a web address, for every
// writer (superusers and the server's own code included). PocketBase's URL
// check lets any scheme through (file:, javascript:, smb:). A link that is
// stored already is checked again only when it changes, so older records
// stay editable.
func registerWebLinks(app core.App) {
	for collection, fields := range webLinkFields {
		app.OnRecordValidate(collection).BindFunc(func(e *core.RecordEvent) error {
			errs := validation.Errors{}
			original := e.Record.Original()
			for _, name := range fields {
				value := e.Record.GetString(name)
				if value == "" || (!e.Record.IsNew() && value == original.GetString(name)) {
					continue
				}
				if !IsWebLink(value) {
					errs[name] = validation.NewError("validation_not_web_link", webLinkMessage)
				}
			}
			return withFieldErrors(e.Next(), errs)
		})
	}
}

// withFieldErrors adds the field errors of our own checks to err, the
// result of the framework's validation, so one answer names every field.
func withFieldErrors(err error, ours validation.Errors) error {
	if len(ours) == 0 {
		return err
	}
	if err == nil {
		return ours
	}
	if theirs, ok := err.(validation.Errors); ok {
		for k, v := range ours {
			if _, taken := theirs[k]; !taken {
				theirs[k] = v
			}
		}
		return theirs
	}
	return err
}
