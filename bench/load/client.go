package main

import (
	"bytes"
	"compress/gzip"
	"context"
	"encoding/json"
	"errors"
	"fmt"
	"io"
	"net"
	"net/http"
	"net/url"
	"strings"
	"time"
)

// client sends the requests of the simulated accounts and records each one
// in the level's stats: latency until the last byte of the answer, bytes
// both ways, and an error for a failed request or a status other than 2xx.
type client struct {
	base    string
	http    *http.Client
	stats   *stats
	timeout time.Duration
}

func newHTTPClient(conns int) *http.Client {
	tr := &http.Transport{
		DialContext:         (&net.Dialer{Timeout: 10 * time.Second}).DialContext,
		MaxIdleConns:        conns,
		MaxIdleConnsPerHost: conns,
		IdleConnTimeout:     90 * time.Second,
		// the client asks for compressed answers itself (see do), so that
		// the bytes counted are the bytes on the wire
		DisableCompression: true,
	}
	return &http.Client{Transport: tr}
}

type httpError struct {
	status int
	body   string
}

func (e *httpError) Error() string { return fmt.Sprintf("status %d: %s", e.status, e.body) }

// countingReader counts the bytes of a request body as they are sent.
type countingReader struct {
	r io.Reader
	n int64
}

func (c *countingReader) Read(p []byte) (int, error) {
	n, err := c.r.Read(p)
	c.n += int64(n)
	return n, err
}

// do sends one request. With sink set the answer is streamed through it
// (and not kept); otherwise a JSON answer is decoded into out (when not nil).
func (c *client) do(kind, method, path, token, contentType string, body []byte, out any, sink func([]byte)) error {
	return c.send(kind, method, path, token, contentType, body, out, sink, true)
}

// getRaw reads an answer as it comes, compressed or not, without looking
// at it (a client on its own machine inflates it there).
func (c *client) getRaw(kind, path, token string) error {
	return c.send(kind, http.MethodGet, path, token, "", nil, nil, func([]byte) {}, false)
}

func (c *client) send(kind, method, path, token, contentType string, body []byte, out any, sink func([]byte), inflate bool) error {
	ctx, cancel := context.WithTimeout(context.Background(), c.timeout)
	defer cancel()
	var reader *countingReader
	var bodyReader io.Reader
	if body != nil {
		reader = &countingReader{r: bytes.NewReader(body)}
		bodyReader = reader
	}
	req, err := http.NewRequestWithContext(ctx, method, c.base+path, bodyReader)
	if err != nil {
		return err
	}
	if body != nil {
		req.ContentLength = int64(len(body))
	}
	if contentType != "" {
		req.Header.Set("Content-Type", contentType)
	}
	if token != "" {
		req.Header.Set("Authorization", token)
	}
	// as the desktop's network layer does: it asks for gzip and inflates
	// the answer itself
	req.Header.Set("Accept-Encoding", "gzip")
	start := time.Now()
	resp, err := c.http.Do(req)
	var got int64
	if err == nil {
		got, err = readBody(resp, out, sink, inflate)
	}
	elapsed := time.Since(start)
	var sent int64
	if reader != nil {
		sent = reader.n
	}
	c.stats.add(kind, elapsed, sent, got, err)
	return err
}

// readBody reads an answer, inflating a compressed one unless told not to;
// the count is of the bytes received (compressed where the answer was).
func readBody(resp *http.Response, out any, sink func([]byte), inflate bool) (int64, error) {
	defer resp.Body.Close()
	wire := &countingReader{r: resp.Body}
	if resp.StatusCode < 200 || resp.StatusCode > 299 {
		b, _ := io.ReadAll(io.LimitReader(wire, 512))
		io.Copy(io.Discard, wire)
		return wire.n, &httpError{resp.StatusCode, strings.TrimSpace(string(b))}
	}
	var body io.Reader = wire
	if inflate && strings.EqualFold(resp.Header.Get("Content-Encoding"), "gzip") {
		zr, err := gzip.NewReader(wire)
		if err != nil {
			return wire.n, fmt.Errorf("gzip: %w", err)
		}
		defer zr.Close()
		body = zr
	}
	if sink != nil {
		buf := make([]byte, 32<<10)
		for {
			k, err := body.Read(buf)
			if k > 0 {
				sink(buf[:k])
			}
			if errors.Is(err, io.EOF) {
				return wire.n, nil
			}
			if err != nil {
				return wire.n, err
			}
		}
	}
	b, err := io.ReadAll(body)
	if err != nil {
		return wire.n, err
	}
	if out != nil {
		if err := json.Unmarshal(b, out); err != nil {
			return wire.n, fmt.Errorf("decode: %w", err)
		}
	}
	return wire.n, nil
}

func (c *client) getJSON(kind, path, token string, out any) error {
	return c.do(kind, http.MethodGet, path, token, "", nil, out, nil)
}

func (c *client) postJSON(kind, path, token string, body any, out any) error {
	b, err := json.Marshal(body)
	if err != nil {
		return err
	}
	return c.do(kind, http.MethodPost, path, token, "application/json", b, out, nil)
}

// listQuery is the query of a records list request.
type listQuery struct {
	Page, PerPage        int
	Sort, Filter, Expand string
	Fields               string
	SkipTotal            bool
}

func (q listQuery) encode() string {
	v := url.Values{}
	if q.Page > 0 {
		v.Set("page", fmt.Sprint(q.Page))
	}
	if q.PerPage > 0 {
		v.Set("perPage", fmt.Sprint(q.PerPage))
	}
	if q.Sort != "" {
		v.Set("sort", q.Sort)
	}
	if q.Filter != "" {
		v.Set("filter", q.Filter)
	}
	if q.Expand != "" {
		v.Set("expand", q.Expand)
	}
	if q.Fields != "" {
		v.Set("fields", q.Fields)
	}
	if q.SkipTotal {
		v.Set("skipTotal", "1")
	}
	return v.Encode()
}

type listResult struct {
	Page       int              `json:"page"`
	PerPage    int              `json:"perPage"`
	TotalItems int              `json:"totalItems"`
	TotalPages int              `json:"totalPages"`
	Items      []map[string]any `json:"items"`
}

func (c *client) list(kind, collection, token string, q listQuery) (*listResult, error) {
	var out listResult
	err := c.getJSON(kind, "/api/collections/"+collection+"/records?"+q.encode(), token, &out)
	return &out, err
}

// quote makes a filter literal of s as the client's filter builder does.
func quote(s string) string {
	return `"` + strings.ReplaceAll(strings.ReplaceAll(s, `\`, `\\`), `"`, `\"`) + `"`
}
