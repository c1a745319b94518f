package tests

import (
	"bytes"
	"crypto/sha256"
	"encoding/hex"
	"encoding/json"
	"fmt"
	"io"
	"mime/multipart"
	"net/http"
	"net/http/httptest"
	"net/url"
	"strings"
	"testing"

	"github.com/pocketbase/pocketbase/apis"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tests"
)

func sha256Hex(s string) string {
	sum := sha256.Sum256([]byte(s))
	return hex.EncodeToString(sum[:])
}

// multipartBody is a create/update body with file parts.
type multipartBody struct {
	fields map[string]string
	files  map[string][]byte // field name -> content (file name "<field>.jpg")
}

// apiCase is one request against a fresh copy of the fixture.
type apiCase struct {
	name    string
	method  string
	url     string
	as      string // fixture account, "" for a signed-out request
	body    any    // map (sent as JSON), string (raw JSON) or multipartBody
	status  int
	want    []string
	notWant []string
	// before prepares the app right before the request
	before func(t testing.TB, app *tests.TestApp)
	// check runs after the request against the same app
	check func(t testing.TB, app *tests.TestApp)
	// checkJSON runs after the request on the decoded answer
	checkJSON func(t testing.TB, answer map[string]any)
	// factory replaces newApp
	factory func(t testing.TB) *tests.TestApp
}

func run(t *testing.T, cases []apiCase) {
	t.Helper()
	for _, c := range cases {
		s := tests.ApiScenario{
			Name:               c.name,
			Method:             c.method,
			URL:                c.url,
			ExpectedStatus:     c.status,
			ExpectedContent:    c.want,
			NotExpectedContent: c.notWant,
			TestAppFactory:     newApp,
			Headers:            map[string]string{},
		}
		if c.as != "" {
			token, ok := fx.token[c.as]
			if !ok {
				t.Fatalf("%s: unknown account %q", c.name, c.as)
			}
			s.Headers["Authorization"] = token
		}
		switch body := c.body.(type) {
		case nil:
		case string:
			s.Body = strings.NewReader(body)
		case map[string]any:
			raw, err := json.Marshal(body)
			if err != nil {
				t.Fatal(err)
			}
			s.Body = bytes.NewReader(raw)
		case multipartBody:
			var buf bytes.Buffer
			w := multipart.NewWriter(&buf)
			for k, v := range body.fields {
				if err := w.WriteField(k, v); err != nil {
					t.Fatal(err)
				}
			}
			for k, content := range body.files {
				part, err := w.CreateFormFile(k, k+".jpg")
				if err != nil {
					t.Fatal(err)
				}
				if _, err := io.Copy(part, bytes.NewReader(content)); err != nil {
					t.Fatal(err)
				}
			}
			if err := w.Close(); err != nil {
				t.Fatal(err)
			}
			s.Body = &buf
			s.Headers["Content-Type"] = w.FormDataContentType()
		default:
			t.Fatalf("%s: unsupported body %T", c.name, c.body)
		}
		if len(s.ExpectedContent) == 0 && len(s.NotExpectedContent) == 0 {
			switch {
			case c.status == http.StatusNoContent:
			case c.status >= 400:
				s.ExpectedContent = []string{fmt.Sprintf(`"status":%d`, c.status)}
			default:
				t.Fatalf("%s: a successful answer needs an expectation about its content", c.name)
			}
		}
		if c.factory != nil {
			s.TestAppFactory = c.factory
		}
		if c.before != nil {
			before := c.before
			s.BeforeTestFunc = func(t testing.TB, app *tests.TestApp, _ *core.ServeEvent) { before(t, app) }
		}
		check, checkJSON := c.check, c.checkJSON
		if check != nil || checkJSON != nil {
			s.AfterTestFunc = func(t testing.TB, app *tests.TestApp, res *http.Response) {
				if check != nil {
					check(t, app)
				}
				if checkJSON != nil {
					var answer map[string]any
					if err := json.NewDecoder(res.Body).Decode(&answer); err != nil {
						t.Fatalf("answer is not a JSON object: %v", err)
					}
					checkJSON(t, answer)
				}
			}
		}
		s.Test(t)
	}
}

func records(collection string) string { return "/api/collections/" + collection + "/records" }

func record(collection, key string) string {
	id, ok := fx.ids[key]
	if !ok {
		id = key // a literal id
	}
	return records(collection) + "/" + id
}

func id(key string) string { return fx.ids[key] }

func quoted(key string) string { return fmt.Sprintf(`"id":"%s"`, fx.ids[key]) }

// field reads one stored field of a record, failing the test when the
// record is missing.
func field(t testing.TB, app *tests.TestApp, collection, recordId, name string) any {
	t.Helper()
	r, err := app.FindRecordById(collection, recordId)
	if err != nil {
		t.Fatalf("%s/%s: %v", collection, recordId, err)
	}
	return r.Get(name)
}

func exists(app *tests.TestApp, collection, recordId string) bool {
	_, err := app.FindRecordById(collection, recordId)
	return err == nil
}

func urlFilter(f string) string { return url.QueryEscape(f) }

// requestSeries serves requests one after another against the same app,
// for behaviour that only shows over several requests. Each call answers
// the status and the body.
func requestSeries(t testing.TB, app *tests.TestApp) func(method, url, as string, body map[string]any) (int, string) {
	t.Helper()
	router, err := apis.NewRouter(app)
	if err != nil {
		t.Fatal(err)
	}
	var mux http.Handler
	serve := &core.ServeEvent{App: app, Router: router}
	if err := app.OnServe().Trigger(serve, func(e *core.ServeEvent) error {
		m, err := e.Router.BuildMux()
		mux = m
		return err
	}); err != nil {
		t.Fatal(err)
	}
	return func(method, url, as string, body map[string]any) (int, string) {
		t.Helper()
		raw, err := json.Marshal(body)
		if err != nil {
			t.Fatal(err)
		}
		req := httptest.NewRequest(method, url, bytes.NewReader(raw))
		req.Header.Set("Content-Type", "application/json")
		if as != "" {
			req.Header.Set("Authorization", fx.token[as])
		}
		rec := httptest.NewRecorder()
		mux.ServeHTTP(rec, req)
		return rec.Code, rec.Body.String()
	}
}
