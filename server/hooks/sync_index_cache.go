package hooks

import (
	"bytes"
	"compress/gzip"
	"io"
	"sync"

	"github.com/pocketbase/pocketbase/core"
)

// sharedIndexes keeps the last sync index of each mirrored collection whose
// rows every signed-in account lists alike. At national scale an index is
// tens of megabytes and about a second of the server to write, and many
// officers without a cursor ask for it in the same minutes: they are served
// one answer, compressed once (gzip) and kept so: ids and dates shrink to
// well under half, which is both the memory kept and the bytes each
// officer receives.
//
// An answer is served to a request only when it was read after the last
// change the database had when the request came: the client took its feed
// cursor before asking, so the index it gets is never older than its cursor.
// The change mark is the feed's change counter (AUTOINCREMENT of
// _torvela_changes, raised by every insert, update and delete of the mirrored
// collections and never lowered). Requests that find the answer out of date
// share one new read.
//
// Kept per app (its store), as each app has its own database.
func sharedIndexes(app core.App) *indexCache {
	return app.Store().GetOrSet(sharedIndexesKey, func() any {
		return &indexCache{entries: map[string]*indexEntry{}}
	}).(*indexCache)
}

const sharedIndexesKey = "torvela.sharedIndexes"

type indexCache struct {
	mu      sync.Mutex
	entries map[string]*indexEntry
}

type indexEntry struct {
	mark    int64  // change mark the body was read at (or after)
	body    []byte // the answer, gzip-compressed; nil until a first read
	reading *indexRead
}

type indexRead struct {
	mark int64
	done chan struct{}
	body []byte
	err  error
}

// changeMark is the feed's change counter.
func changeMark(app core.App) (int64, error) {
	var mark int64
	err := app.DB().NewQuery("SELECT coalesce(max(seq), 0) FROM sqlite_sequence WHERE name = {:t}").
		Bind(map[string]any{"t": feedChanges}).Row(&mark)
	return mark, err
}

// get returns the index of collection, gzip-compressed, as of at least the
// change mark at the call; when no kept or running read is that recent,
// write writes a new one (uncompressed) to the writer it is given.
func (c *indexCache) get(app core.App, collection string, write func(io.Writer) error) ([]byte, error) {
	asked, err := changeMark(app)
	if err != nil {
		return nil, err
	}
	for {
		c.mu.Lock()
		e := c.entries[collection]
		if e == nil {
			e = &indexEntry{mark: -1}
			c.entries[collection] = e
		}
		if e.body != nil && e.mark >= asked {
			body := e.body
			c.mu.Unlock()
			return body, nil
		}
		if r := e.reading; r != nil {
			c.mu.Unlock()
			<-r.done
			if r.mark >= asked {
				return r.body, r.err
			}
			continue // read before this request's mark: start (or join) a newer one
		}
		// a new read; its mark is taken before it starts, so its rows are
		// at least that recent
		mark, err := changeMark(app)
		if err != nil {
			c.mu.Unlock()
			return nil, err
		}
		r := &indexRead{mark: mark, done: make(chan struct{})}
		e.reading = r
		c.mu.Unlock()

		r.body, r.err = compressed(write)

		c.mu.Lock()
		if r.err == nil && r.mark > e.mark {
			e.mark, e.body = r.mark, r.body
		}
		e.reading = nil
		c.mu.Unlock()
		close(r.done)
		return r.body, r.err
	}
}

// indexCompression trades a little ratio for time: a whole index is read
// and compressed once per change, but while officers wait for it.
const indexCompression = gzip.BestSpeed

// compressed is what write writes, gzip-compressed. The rows are read
// and compressed at the same time (on two cores when there are two).
func compressed(write func(io.Writer) error) ([]byte, error) {
	pr, pw := io.Pipe()
	type result struct {
		body []byte
		err  error
	}
	done := make(chan result, 1)
	go func() {
		var buf bytes.Buffer
		zw, err := gzip.NewWriterLevel(&buf, indexCompression)
		if err == nil {
			_, err = io.Copy(zw, pr)
		}
		if err == nil {
			err = zw.Close()
		}
		pr.CloseWithError(err) // a failed compression ends the writing too
		done <- result{buf.Bytes(), err}
	}()
	werr := write(pw)
	pw.CloseWithError(werr)
	r := <-done
	if werr != nil {
		return nil, werr
	}
	return r.body, r.err
}
