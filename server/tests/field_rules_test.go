package tests

import (
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/tests"
)

// newFieldRecord is the body the capture form sends, for an account of
// unit U1 / region R1 unless changed.
func newFieldRecord(user string, changes map[string]any) map[string]any {
	body := map[string]any{
		"kode_sampel_lapangan": "18062026-SIM-PAD-004",
		"latitude":             0.5, "longitude": 101.4,
		"id_user": id(user), "id_upt": id("U1"), "id_regional": id("R1"),
		"id_provinsi": "11", "nama_provinsi": "Aceh", "id_kabupaten": "1101", "nama_kabupaten": "Simeulue",
		"id_kecamatan": "110101", "nama_kecamatan": "Teupah Selatan", "id_kelurahan": "1101012001", "nama_kelurahan": "Latiung",
		"id_ekosistem": id("E"), "nama_ekosistem": "Sawah", "id_tanaman": id("TAN"), "nama_tanaman": "Padi",
		"id_bagian_sampel": id("BAG"), "nama_bagian_sampel": "Daun",
		"suhu": nil, "kelembaban": 75,
	}
	for k, v := range changes {
		body[k] = v
	}
	return body
}

// Field records: every signed-in account reads them; an officer writes
// records in their own name and unit; the officer and the head of the
// officer's unit change and remove them.
func TestFieldRecordRules(t *testing.T) {
	lap := "fit_data_lapangan"
	run(t, []apiCase{
		{name: "list: a User sees records of another unit", method: http.MethodGet, url: records(lap), as: "A",
			status: 200, want: []string{quoted("F1"), quoted("F2")}},
		{name: "list: signed out sees nothing", method: http.MethodGet, url: records(lap), status: 200,
			want: []string{`"totalItems":0`}},
		{name: "view: signed in", method: http.MethodGet, url: record(lap, "F1") + "?expand=id_tanaman,id_ekosistem,id_bagian_sampel",
			as: "C", status: 200, want: []string{quoted("F1"), `"nama_umum":"Padi"`}},
		{name: "view: signed out", method: http.MethodGet, url: record(lap, "F1"), status: 404},

		{name: "create: own record in own unit", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", nil), status: 200, want: []string{`"id_user":"` + id("A") + `"`, `"kode_sampel_lapangan":"18062026-SIM-PAD-004"`}},
		{name: "create: in another officer's name refused", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("B", nil), status: 400},
		{name: "create: in another unit refused", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", map[string]any{"id_upt": id("U2"), "id_regional": id("R2")}), status: 400},
		{name: "create: signed out refused", method: http.MethodPost, url: records(lap),
			body: newFieldRecord("A", nil), status: 400},
		{name: "create: unknown plant refused", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", map[string]any{"id_tanaman": "nosuchplant0001"}), status: 400, want: []string{`"id_tanaman"`}},

		{name: "update: the officer", method: http.MethodPatch, url: record(lap, "F1"), as: "A",
			body: map[string]any{"suhu": 30.5}, status: 200, want: []string{`"suhu":30.5`}},
		{name: "update: the head of the officer's unit", method: http.MethodPatch, url: record(lap, "F1"), as: "H1",
			body: map[string]any{"kelembaban": 60}, status: 200, want: []string{`"kelembaban":60`}},
		{name: "update: a User of another unit refused", method: http.MethodPatch, url: record(lap, "F1"), as: "C",
			body: map[string]any{"suhu": 31}, status: 404},
		{name: "update: the head of another unit refused", method: http.MethodPatch, url: record(lap, "F1"), as: "H2",
			body: map[string]any{"suhu": 31}, status: 404},
		{name: "update: moving the record to another unit refused", method: http.MethodPatch, url: record(lap, "F1"), as: "A",
			body: map[string]any{"id_upt": id("U2")}, status: 404},

		{name: "delete: the officer", method: http.MethodDelete, url: record(lap, "F3"), as: "A", status: 204},
		{name: "delete: another officer of the unit refused", method: http.MethodDelete, url: record(lap, "F3"), as: "B", status: 404},
		{name: "delete: a record with lab results is kept", method: http.MethodDelete, url: record(lap, "F1"), as: "A", status: 400,
			check: func(t testing.TB, app *tests.TestApp) {
				if !exists(app, lap, id("F1")) {
					t.Error("F1 was deleted")
				}
			}},
	})
}

// Photos and target-pest links belong to their field record: whoever may
// change the record may add, change and remove them.
func TestPhotoAndLinkRules(t *testing.T) {
	jpeg := tinyJPEG()
	run(t, []apiCase{
		{name: "photo list: signed in", method: http.MethodGet, url: records("fit_foto") + "?filter=" + urlFilter(`id_data_lapangan = "`+id("F1")+`"`),
			as: "C", status: 200, want: []string{quoted("PH")}},
		{name: "photo list: signed out", method: http.MethodGet, url: records("fit_foto"), status: 200, want: []string{`"totalItems":0`}},
		{name: "photo view: signed in", method: http.MethodGet, url: record("fit_foto", "PH"), as: "G", status: 200, want: []string{quoted("PH")}},
		{name: "photo view: signed out", method: http.MethodGet, url: record("fit_foto", "PH"), status: 404},
		{name: "photo create: the officer", method: http.MethodPost, url: records("fit_foto"), as: "A",
			body: multipartBody{fields: map[string]string{"id_data_lapangan": id("F1"), "latitude": "-6.2", "longitude": "106.8"},
				files: map[string][]byte{"file": jpeg}},
			status: 200, want: []string{`"id_data_lapangan":"` + id("F1") + `"`, `"file":"file_`}},
		{name: "photo create: another unit refused", method: http.MethodPost, url: records("fit_foto"), as: "C",
			body:   multipartBody{fields: map[string]string{"id_data_lapangan": id("F1")}, files: map[string][]byte{"file": jpeg}},
			status: 400},
		{name: "photo create: unknown field record refused", method: http.MethodPost, url: records("fit_foto"), as: "A",
			body:   multipartBody{fields: map[string]string{"id_data_lapangan": "localrow0000001"}, files: map[string][]byte{"file": jpeg}},
			status: 400},
		{name: "photo create: not a picture refused", method: http.MethodPost, url: records("fit_foto"), as: "A",
			body:   multipartBody{fields: map[string]string{"id_data_lapangan": id("F1")}, files: map[string][]byte{"file": []byte("plain text")}},
			status: 400, want: []string{`"file"`}},
		{name: "photo update: the head of the unit", method: http.MethodPatch, url: record("fit_foto", "PH"), as: "H1",
			body: map[string]any{"latitude": -6.3}, status: 200, want: []string{`"latitude":-6.3`}},
		{name: "photo update: another unit refused", method: http.MethodPatch, url: record("fit_foto", "PH"), as: "C",
			body: map[string]any{"latitude": -6.3}, status: 404},
		{name: "photo update: moving it to another record refused", method: http.MethodPatch, url: record("fit_foto", "PH"), as: "A",
			body: map[string]any{"id_data_lapangan": id("F3")}, status: 404},
		{name: "photo delete: the officer", method: http.MethodDelete, url: record("fit_foto", "PH"), as: "A", status: 204},
		{name: "photo delete: another unit refused", method: http.MethodDelete, url: record("fit_foto", "PH"), as: "H2", status: 404},

		{name: "link list: signed in", method: http.MethodGet, url: records("fit_data_opt_target") + "?expand=id_opt_target", as: "C",
			status: 200, want: []string{quoted("T1"), `"name":"Xanthomonas oryzae"`}},
		{name: "link list: signed out", method: http.MethodGet, url: records("fit_data_opt_target"), status: 200, want: []string{`"totalItems":0`}},
		{name: "link view: signed in", method: http.MethodGet, url: record("fit_data_opt_target", "T1"), as: "B", status: 200, want: []string{quoted("T1")}},
		{name: "link view: signed out", method: http.MethodGet, url: record("fit_data_opt_target", "T1"), status: 404},
		{name: "link create: the officer", method: http.MethodPost, url: records("fit_data_opt_target"), as: "A",
			body: map[string]any{"id_data_lapangan": id("F3"), "id_opt_target": id("O2")}, status: 200, want: []string{`"id_opt_target":"` + id("O2") + `"`}},
		{name: "link create: another officer's record refused", method: http.MethodPost, url: records("fit_data_opt_target"), as: "C",
			body: map[string]any{"id_data_lapangan": id("F3"), "id_opt_target": id("O2")}, status: 400},
		{name: "link update: the officer", method: http.MethodPatch, url: record("fit_data_opt_target", "T2"), as: "A",
			body: map[string]any{"id_opt_target": id("O1")}, status: 200, want: []string{`"id_opt_target":"` + id("O1") + `"`}},
		{name: "link update: another unit refused", method: http.MethodPatch, url: record("fit_data_opt_target", "T2"), as: "C",
			body: map[string]any{"id_opt_target": id("O1")}, status: 404},
		{name: "link delete: the head of the unit", method: http.MethodDelete, url: record("fit_data_opt_target", "T2"), as: "H1", status: 204},
		{name: "link delete: another unit refused", method: http.MethodDelete, url: record("fit_data_opt_target", "T2"), as: "C", status: 404},
	})
}

// The client chooses the id of a new field record, photo or link, so that a
// create repeated after a lost answer cannot make a second copy: the id is
// taken as sent, and a create under an id that exists already is refused
// without touching the stored record, whoever sends it.
func TestClientChosenIds(t *testing.T) {
	lap, foto, link := "fit_data_lapangan", "fit_foto", "fit_data_opt_target"
	jpeg := tinyJPEG()
	const newId = "c1ientchosen001"
	// What the client reads as "this id exists already".
	const dupId = `"id":{"code":"validation_not_unique"`
	unchanged := func(collection, key, name string, want any) func(t testing.TB, app *tests.TestApp) {
		return func(t testing.TB, app *tests.TestApp) {
			if got := field(t, app, collection, id(key), name); got != want {
				t.Errorf("%s %s %s = %v, want %v", collection, key, name, got, want)
			}
		}
	}
	var photoFile string
	keepPhotoFile := func(t testing.TB, app *tests.TestApp) {
		photoFile = field(t, app, foto, id("PH"), "file").(string)
	}
	photoFileKept := func(t testing.TB, app *tests.TestApp) {
		r, err := app.FindRecordById(foto, id("PH"))
		if err != nil {
			t.Fatal(err)
		}
		if got := r.GetString("file"); got != photoFile || r.GetString("id_data_lapangan") != id("F1") {
			t.Errorf("photo changed: file %q (was %q), record %q", got, photoFile, r.GetString("id_data_lapangan"))
		}
		fsys, err := app.NewFilesystem()
		if err != nil {
			t.Fatal(err)
		}
		defer fsys.Close()
		files, err := fsys.List(r.BaseFilesPath() + "/")
		if err != nil {
			t.Fatal(err)
		}
		if len(files) != 1 {
			t.Errorf("the photo's folder holds %d files, want 1", len(files))
		}
	}
	run(t, []apiCase{
		{name: "record: the sent id is kept", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", map[string]any{"id": newId}), status: 200, want: []string{`"id":"` + newId + `"`}},
		{name: "link: the sent id is kept", method: http.MethodPost, url: records(link), as: "A",
			body:   map[string]any{"id": newId, "id_data_lapangan": id("F3"), "id_opt_target": id("O2")},
			status: 200, want: []string{`"id":"` + newId + `"`}},
		{name: "photo: the sent id is kept", method: http.MethodPost, url: records(foto), as: "A",
			body: multipartBody{fields: map[string]string{"id": newId, "id_data_lapangan": id("F1"), "latitude": "-6.2", "longitude": "106.8"},
				files: map[string][]byte{"file": jpeg}},
			status: 200, want: []string{`"id":"` + newId + `"`}},
		{name: "record: an id not of the id alphabet refused", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", map[string]any{"id": "Local-0001-abcd"}), status: 400, want: []string{`"id"`}},

		{name: "record: an existing id refused, the owner's record unchanged", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", map[string]any{"id": id("F1"), "kode_sampel_lapangan": "OVERWRITTEN"}), status: 400,
			want: []string{dupId}, notWant: []string{"15062026-SIM-PAD-001"},
			check: unchanged(lap, "F1", "kode_sampel_lapangan", "15062026-SIM-PAD-001")},
		{name: "record: another unit's id refused, that record unchanged", method: http.MethodPost, url: records(lap), as: "A",
			body: newFieldRecord("A", map[string]any{"id": id("F2")}), status: 400,
			want: []string{dupId}, notWant: []string{"16062026-SIM-PAD-002"},
			check: unchanged(lap, "F2", "id_user", id("C"))},
		{name: "link: an existing id refused, the link unchanged", method: http.MethodPost, url: records(link), as: "A",
			body: map[string]any{"id": id("T1"), "id_data_lapangan": id("F3"), "id_opt_target": id("O2")}, status: 400,
			want: []string{dupId}, check: unchanged(link, "T1", "id_data_lapangan", id("F1"))},
		{name: "photo: an existing id refused, the photo and its file unchanged", method: http.MethodPost, url: records(foto), as: "A",
			body: multipartBody{fields: map[string]string{"id": id("PH"), "id_data_lapangan": id("F3"), "latitude": "1", "longitude": "2"},
				files: map[string][]byte{"file": jpeg}},
			status: 400, want: []string{dupId}, before: keepPhotoFile, check: photoFileKept},
	})
}
