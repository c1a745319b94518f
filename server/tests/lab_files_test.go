package tests

import (
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
	"github.com/pocketbase/pocketbase/tools/filesystem"
)

// The lab result reports (LHU) are protected files: neither a signed-out
// request nor an auth header opens them, only a file token of an account
// that may view the lab result.
func TestLabReportFilesAreProtected(t *testing.T) {
	prepared := newApp(t)
	lab, err := prepared.FindRecordById("fit_data_laboratorium", id("LA1"))
	if err != nil {
		t.Fatal(err)
	}
	for _, name := range []string{"lhu_mandiri_rujukan", "lhu_konfirmasi"} {
		file, err := filesystem.NewFileFromBytes(tinyJPEG(), name+".jpg")
		if err != nil {
			t.Fatal(err)
		}
		lab.Set(name, file)
	}
	if err := prepared.Save(lab); err != nil {
		t.Fatal(err)
	}
	reader, err := prepared.FindRecordById("users", id("C")) // a user of another unit: reading is agency-wide
	if err != nil {
		t.Fatal(err)
	}
	fileToken, err := reader.NewFileToken()
	if err != nil {
		t.Fatal(err)
	}
	dir := prepared.DataDir()
	if err := prepared.ResetBootstrapState(); err != nil {
		t.Fatal(err)
	}
	defer prepared.Cleanup()
	withFiles := func(t testing.TB) *tests.TestApp {
		app, err := tests.NewTestApp(dir)
		if err != nil {
			t.Fatal(err)
		}
		registerHooks(app)
		return app
	}

	var cases []apiCase
	for _, name := range []string{"lhu_mandiri_rujukan", "lhu_konfirmasi"} {
		url := "/api/files/fit_data_laboratorium/" + lab.Id + "/" + lab.GetString(name)
		jpegStart := string(tinyJPEG()[:4])
		cases = append(cases,
			apiCase{name: name + ": signed out", method: http.MethodGet, url: url, status: 404, factory: withFiles},
			apiCase{name: name + ": auth header without a file token", method: http.MethodGet, url: url, as: "C",
				status: 404, factory: withFiles},
			apiCase{name: name + ": an auth token in place of a file token", method: http.MethodGet,
				url: url + "?token=" + fx.token["C"], status: 404, factory: withFiles},
			apiCase{name: name + ": file token", method: http.MethodGet, url: url + "?token=" + fileToken,
				status: 200, want: []string{jpegStart}, factory: withFiles},
		)
	}
	cases = append(cases,
		apiCase{name: "file token for a signed-in account", method: http.MethodPost, url: "/api/files/token", as: "C",
			status: 200, want: []string{`"token":"`}, factory: withFiles},
		apiCase{name: "no file token for nobody", method: http.MethodPost, url: "/api/files/token", status: 401,
			factory: withFiles},
	)
	run(t, cases)

	// The other file fields stay as they were.
	check := withFiles(t)
	defer check.Cleanup()
	col, err := check.FindCollectionByNameOrId("fit_data_laboratorium")
	if err != nil {
		t.Fatal(err)
	}
	for _, f := range col.Fields {
		if file, ok := f.(*core.FileField); ok {
			want := file.Name == "lhu_mandiri_rujukan" || file.Name == "lhu_konfirmasi"
			if file.Protected != want {
				t.Errorf("%s: protected = %v, want %v", file.Name, file.Protected, want)
			}
		}
	}
}
