package tests

import (
	"net/http"
	"testing"
)

// validNew gives, per master collection, the body of a record that may be
// created.
var validNew = map[string]func() map[string]any{
	"fit_regional":     func() map[string]any { return map[string]any{"name": "Regional Baru"} },
	"fit_upt":          func() map[string]any { return map[string]any{"name": "UPT Baru", "id_regional": id("R1")} },
	"fit_laboratorium": func() map[string]any { return map[string]any{"name": "Lab Baru"} },
	"fit_ekosistem":    func() map[string]any { return map[string]any{"name": "Kebun"} },
	"fit_tanaman": func() map[string]any {
		return map[string]any{"nama_umum": "Cabai", "status_asal": "lokal", "tahun": []string{"2026", "2027"}}
	},
	"fit_bagian_sampel":      func() map[string]any { return map[string]any{"name": "Buah"} },
	"fit_golongan_komoditas": func() map[string]any { return map[string]any{"name": "Perkebunan"} },
	"fit_opt_target":         func() map[string]any { return map[string]any{"name": "Ralstonia solanacearum", "golongan": "Bakteri"} },
	"mst_provinsi":           func() map[string]any { return map[string]any{"id": "13", "code": "13", "name": "Sumatera Barat"} },
	"mst_kabupaten": func() map[string]any {
		return map[string]any{"id": "1103", "code": "11.03", "name": "Aceh Selatan", "id_provinsi": "11"}
	},
	"mst_kecamatan": func() map[string]any {
		return map[string]any{"id": "110103", "code": "11.01.03", "name": "Teluk Dalam", "id_kabupaten": "1101"}
	},
	"mst_kelurahan": func() map[string]any {
		return map[string]any{"id": "1101012003", "code": "11.01.01.2003", "name": "Pulau Bengkalak", "id_kecamatan": "110101"}
	},
}

// editable names the text field an update changes, per collection.
func editable(collection string) string {
	if collection == "fit_tanaman" {
		return "nama_umum"
	}
	return "name"
}

// Master data: readable by every signed-in account, written only by
// "Superuser" and "Pusat".
func TestMasterDataRules(t *testing.T) {
	var cases []apiCase
	for collection, body := range validNew {
		spare := fx.spare[collection]
		cases = append(cases,
			apiCase{name: collection + " list: signed in", method: http.MethodGet, url: records(collection) + "?perPage=500",
				as: "A", status: 200, want: []string{`"id":"` + spare + `"`}},
			apiCase{name: collection + " list: signed out sees nothing", method: http.MethodGet, url: records(collection),
				status: 200, want: []string{`"totalItems":0`}},
			apiCase{name: collection + " view: signed in", method: http.MethodGet, url: record(collection, spare),
				as: "C", status: 200, want: []string{`"id":"` + spare + `"`}},
			apiCase{name: collection + " view: signed out", method: http.MethodGet, url: record(collection, spare),
				status: 404},
			apiCase{name: collection + " create: Pusat", method: http.MethodPost, url: records(collection),
				as: "P", body: body(), status: 200, want: []string{`"collectionName":"` + collection + `"`}},
			apiCase{name: collection + " create: User refused", method: http.MethodPost, url: records(collection),
				as: "A", body: body(), status: 400},
			apiCase{name: collection + " update: Superuser", method: http.MethodPatch, url: record(collection, spare),
				as: "S", body: map[string]any{editable(collection): "Diubah"}, status: 200, want: []string{`"Diubah"`}},
			apiCase{name: collection + " update: UPT refused", method: http.MethodPatch, url: record(collection, spare),
				as: "H1", body: map[string]any{editable(collection): "Diubah"}, status: 404},
			apiCase{name: collection + " delete: Pusat", method: http.MethodDelete, url: record(collection, spare),
				as: "P", status: 204},
			apiCase{name: collection + " delete: Regional refused", method: http.MethodDelete, url: record(collection, spare),
				as: "G", status: 404},
		)
	}
	run(t, cases)
}

// Region rows keep the official code as id; master rows in use cannot be
// removed from under the records that point to them.
func TestMasterDataIntegrity(t *testing.T) {
	run(t, []apiCase{
		{name: "region id with a dot refused", method: http.MethodPost, url: records("mst_provinsi"), as: "P",
			body: map[string]any{"id": "11.5", "name": "X"}, status: 400, want: []string{`"id"`}},
		{name: "region code without dots refused as code", method: http.MethodPost, url: records("mst_kabupaten"), as: "P",
			body: map[string]any{"id": "1199", "code": "11-99", "name": "X", "id_provinsi": "11"}, status: 400, want: []string{`"code"`}},
		{name: "regency of an unknown province refused", method: http.MethodPost, url: records("mst_kabupaten"), as: "P",
			body: map[string]any{"id": "9901", "name": "X", "id_provinsi": "99"}, status: 400, want: []string{`"id_provinsi"`}},
		{name: "plant in use cannot be deleted", method: http.MethodDelete, url: record("fit_tanaman", "TAN"), as: "P", status: 400},
		{name: "target pest in use cannot be deleted", method: http.MethodDelete, url: record("fit_opt_target", "O1"), as: "P", status: 400},
		{name: "unknown pest group refused", method: http.MethodPost, url: records("fit_opt_target"), as: "P",
			body: map[string]any{"name": "X", "golongan": "Gulma"}, status: 400, want: []string{`"golongan"`}},
		{name: "plant years kept as a list of texts", method: http.MethodPost, url: records("fit_tanaman"), as: "P",
			body: map[string]any{"nama_umum": "Kopi", "tahun": []string{"2026"}}, status: 200, want: []string{`"tahun":["2026"]`}},
	})
}

// Documents: readable by every signed-in account, written by "Pusat" only.
func TestDocumentRules(t *testing.T) {
	var cases []apiCase
	for _, doc := range []string{"fit_arahan", "fit_rumusan", "fit_metoda", "fit_laporan_pemantauan"} {
		body := map[string]any{"tahun": "2027", "link": "https://drive.torvela.test/" + doc}
		if doc == "fit_metoda" {
			body["kategori"] = "manual"
		}
		if doc == "fit_laporan_pemantauan" {
			body["upt"] = id("U2")
		}
		cases = append(cases,
			apiCase{name: doc + " list: signed in", method: http.MethodGet, url: records(doc) + "?sort=-created", as: "C",
				status: 200, want: []string{quoted(doc)}},
			apiCase{name: doc + " list: signed out", method: http.MethodGet, url: records(doc), status: 200,
				want: []string{`"totalItems":0`}},
			apiCase{name: doc + " view: signed in", method: http.MethodGet, url: record(doc, doc), as: "G",
				status: 200, want: []string{quoted(doc)}},
			apiCase{name: doc + " view: signed out", method: http.MethodGet, url: record(doc, doc), status: 404},
			apiCase{name: doc + " create: Pusat", method: http.MethodPost, url: records(doc), as: "P", body: body,
				status: 200, want: []string{`"tahun":"2027"`}},
			apiCase{name: doc + " create: Superuser refused", method: http.MethodPost, url: records(doc), as: "S", body: body,
				status: 400},
			apiCase{name: doc + " update: Pusat", method: http.MethodPatch, url: record(doc, doc), as: "P",
				body: map[string]any{"tahun": "2028"}, status: 200, want: []string{`"tahun":"2028"`}},
			apiCase{name: doc + " update: Superuser refused", method: http.MethodPatch, url: record(doc, doc), as: "S",
				body: map[string]any{"tahun": "2028"}, status: 404},
			apiCase{name: doc + " delete: Pusat", method: http.MethodDelete, url: record(doc, doc), as: "P", status: 204},
			apiCase{name: doc + " delete: UPT refused", method: http.MethodDelete, url: record(doc, doc), as: "H1", status: 404},
		)
	}
	cases = append(cases,
		apiCase{name: "document link must be an address", method: http.MethodPost, url: records("fit_arahan"), as: "P",
			body: map[string]any{"tahun": "2027", "link": "not a link"}, status: 400, want: []string{`"link"`}},
		apiCase{name: "document year must have four digits", method: http.MethodPost, url: records("fit_rumusan"), as: "P",
			body: map[string]any{"tahun": "27", "link": "https://x.test/a"}, status: 400, want: []string{`"tahun"`}},
	)
	run(t, cases)
}
