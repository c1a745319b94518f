package hooks

import (
	"compress/gzip"
	"sync"

	"github.com/pocketbase/pocketbase/core"
)

// sharedIndexes keeps the last sync index of each mirrored collection whose
// rows every signed-in account lists alike. At national scale an index is
// tens of megabytes and about a second of the server to write, and many
// officers without a cursor ask for it in the same minutes: they are served
// one answer, compressed (gzip) and kept so: ids and dates shrink to well
// under half, which is the bytes each officer receives. The rows are kept
// too, in chunks compressed one by one (sync_index_chunks.go), so that a
// change costs the chunks it touches, not a whole read.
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
	mark    int64  // change mark the body is as of
	body    []byte // the answer, gzip-compressed; nil until a first read
	img     *indexImage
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
// change mark at the call; when no kept or running read is that recent, it
// brings the kept rows up to date (or reads them whole).
func (c *indexCache) get(app core.App, collection string, columns []string) ([]byte, error) {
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
			if r.err == nil && r.mark >= asked {
				return r.body, nil
			}
			if r.err != nil {
				return nil, r.err
			}
			continue // read before this request's mark: start (or join) a newer one
		}
		r := &indexRead{done: make(chan struct{})}
		e.reading = r
		img, since := e.img, e.mark
		c.mu.Unlock()

		// Only this read touches the kept rows until it ends.
		var mark int64
		if img != nil {
			var ok bool
			if mark, ok, err = img.update(app, collection, columns, since); err != nil || !ok {
				img = nil
			}
		}
		if img == nil && err == nil {
			img, mark, err = readIndexImage(app, collection, columns)
		}
		var body []byte
		if err == nil {
			body = img.gzip()
		}

		c.mu.Lock()
		e.img = img // nil after a failure: the next read is whole
		if err == nil && mark >= e.mark {
			e.mark, e.body = mark, body
		}
		e.reading = nil
		r.mark, r.body, r.err = mark, body, err
		c.mu.Unlock()
		close(r.done)
		return body, err
	}
}

// indexCompression trades a little ratio for time: a chunk is compressed
// again after each change of one of its rows.
const indexCompression = gzip.BestSpeed
