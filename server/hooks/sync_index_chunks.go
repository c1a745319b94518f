package hooks

import (
	"bytes"
	"compress/flate"
	"database/sql"
	"encoding/binary"
	"encoding/json"
	"errors"
	"hash/crc32"
	"sort"
	"strconv"

	"github.com/pocketbase/dbx"
	"github.com/pocketbase/pocketbase/core"
)

// indexImage is a shared sync index kept between changes: its rows in id
// order, in chunks of about indexChunkRows rows, each chunk compressed on
// its own (a deflate segment ending in a sync flush, so that segments
// follow each other in one stream). After a change only the chunks whose
// rows changed are read and compressed again, and the answer is the
// segments put together behind one gzip header; a whole read happens once,
// and again only when the changes since are too many to apply one by one.
type indexImage struct {
	head, tail indexPart // `{"columns":[...],"items":[` and `]}`
	chunks     []*indexChunk
}

type indexPart struct {
	plain []byte
	z     []byte
}

type indexChunk struct {
	low  string   // ids from this one on (to the next chunk's low) belong here; "" for the first
	ids  []string // sorted
	rows [][]byte // the JSON of each row
	lead bool     // rendered with the comma that separates it from the chunk before
	part indexPart
}

// indexChunkRows is the size a chunk is cut to; a chunk that grows to twice
// as many rows is cut in two.
const indexChunkRows = 2048

// indexMaxChanges bounds the changes applied one by one; more are read
// whole again.
const indexMaxChanges = 20000

// deflateSegment compresses plain into a deflate segment that ends in a
// sync flush (not final).
func deflateSegment(plain []byte) []byte {
	var buf bytes.Buffer
	zw, _ := flate.NewWriter(&buf, indexCompression)
	zw.Write(plain)
	zw.Flush()
	return bytes.Clone(buf.Bytes())
}

// deflateEnd is a final empty deflate block.
var deflateEnd = func() []byte {
	var buf bytes.Buffer
	zw, _ := flate.NewWriter(&buf, indexCompression)
	zw.Close()
	return buf.Bytes()
}()

func newIndexPart(plain []byte) indexPart { return indexPart{plain: plain, z: deflateSegment(plain)} }

// render makes the chunk's text and its compressed segment again.
func (c *indexChunk) render(lead bool) {
	n := 0
	for _, r := range c.rows {
		n += len(r) + 1
	}
	plain := make([]byte, 0, n+1)
	for i, r := range c.rows {
		if i > 0 || lead {
			plain = append(plain, ',')
		}
		plain = append(plain, r...)
	}
	c.lead = lead
	c.part = newIndexPart(plain)
}

// gzip puts the answer together: header, segments, final block, trailer.
func (img *indexImage) gzip() []byte {
	parts := make([]*indexPart, 0, len(img.chunks)+2)
	parts = append(parts, &img.head)
	for _, c := range img.chunks {
		parts = append(parts, &c.part)
	}
	parts = append(parts, &img.tail)
	size := 10 + len(deflateEnd) + 8
	for _, p := range parts {
		size += len(p.z)
	}
	out := make([]byte, 0, size)
	out = append(out, 0x1f, 0x8b, 8, 0, 0, 0, 0, 0, 0, 0xff)
	crc := uint32(0)
	plainSize := 0
	for _, p := range parts {
		out = append(out, p.z...)
		crc = crc32.Update(crc, crc32.IEEETable, p.plain)
		plainSize += len(p.plain)
	}
	out = append(out, deflateEnd...)
	out = binary.LittleEndian.AppendUint32(out, crc)
	return binary.LittleEndian.AppendUint32(out, uint32(plainSize))
}

// indexRow is the JSON of one index row.
func indexRow(values []string) []byte {
	buf := make([]byte, 0, 96)
	buf = append(buf, '[')
	for i, v := range values {
		if i > 0 {
			buf = append(buf, ',')
		}
		buf = appendJSONString(buf, v)
	}
	return append(buf, ']')
}

// readTx opens a read transaction: everything read through it is one state
// of the database.
func readTx(app core.App) (*dbx.Tx, error) {
	db, ok := app.ConcurrentDB().(*dbx.DB)
	if !ok {
		return nil, errors.New("no database to read from")
	}
	return db.Begin()
}

func currentChangeMark(reader dbx.Builder) (int64, error) {
	var mark int64
	err := reader.NewQuery("SELECT coalesce((SELECT seq FROM sqlite_sequence WHERE name = {:t}), 0)").
		Bind(dbx.Params{"t": feedChanges}).Row(&mark)
	return mark, err
}

func selectedColumns(collection string, columns []string) []string {
	selected := make([]string, len(columns))
	for i, c := range columns {
		selected[i] = "[[" + collection + "." + c + "]]"
	}
	return selected
}

// readIndexImage reads every row of collection (all of them: the shared
// index is for lists every signed-in account reads whole) and the change
// mark they are as of.
func readIndexImage(app core.App, collection string, columns []string) (*indexImage, int64, error) {
	tx, err := readTx(app)
	if err != nil {
		return nil, 0, err
	}
	defer tx.Rollback()
	mark, err := currentChangeMark(tx)
	if err != nil {
		return nil, 0, err
	}
	rows, err := tx.Select(selectedColumns(collection, columns)...).From(collection).
		OrderBy("[[" + collection + ".id]]").Build().Rows()
	if err != nil {
		return nil, 0, err
	}
	defer rows.Close()
	img := &indexImage{}
	values := make([]sql.NullString, len(columns))
	targets := make([]any, len(columns))
	for i := range values {
		targets[i] = &values[i]
	}
	row := make([]string, len(columns))
	chunk := &indexChunk{}
	for rows.Next() {
		if err := rows.Scan(targets...); err != nil {
			return nil, 0, err
		}
		for i, v := range values {
			row[i] = v.String
		}
		chunk.ids = append(chunk.ids, row[0])
		chunk.rows = append(chunk.rows, indexRow(row))
		if len(chunk.ids) == indexChunkRows {
			img.chunks = append(img.chunks, chunk)
			chunk = &indexChunk{}
		}
		if len(chunk.ids) == 1 && len(img.chunks) > 0 {
			chunk.low = row[0]
		}
	}
	if err := rows.Err(); err != nil {
		return nil, 0, err
	}
	if len(chunk.ids) > 0 {
		img.chunks = append(img.chunks, chunk)
	}
	head, _ := json.Marshal(columns)
	img.head = newIndexPart(append(append([]byte(`{"columns":`), head...), `,"items":[`...))
	img.tail = newIndexPart([]byte("]}"))
	for i, c := range img.chunks {
		c.render(i > 0)
	}
	return img, mark, nil
}

// update brings the image from mark since to the database's present state
// through the feed's change rows: the rows of records changed since are
// read again, those of records deleted since dropped. It changes nothing
// and answers false when that cannot be done (changes pruned since, or too
// many): the caller reads the index whole.
func (img *indexImage) update(app core.App, collection string, columns []string, since int64) (int64, bool, error) {
	tx, err := readTx(app)
	if err != nil {
		return 0, false, err
	}
	defer tx.Rollback()
	var pruned string
	if err := tx.NewQuery("SELECT value FROM " + feedState + " WHERE key = 'pruned_through'").Row(&pruned); err != nil {
		return 0, false, err
	}
	if p, err := strconv.ParseInt(pruned, 10, 64); err != nil || since < p {
		return 0, false, nil
	}
	mark, err := currentChangeMark(tx)
	if err != nil || mark < since {
		return 0, false, err
	}
	changes := []struct {
		RecordId string `db:"record_id"`
	}{}
	err = tx.NewQuery("SELECT record_id FROM " + feedChanges +
		" WHERE collection = {:c} AND seq > {:since} AND seq <= {:mark} LIMIT {:limit}").
		Bind(dbx.Params{"c": collection, "since": since, "mark": mark, "limit": indexMaxChanges + 1}).All(&changes)
	if err != nil {
		return 0, false, err
	}
	if len(changes) > indexMaxChanges {
		return 0, false, nil
	}
	// the present rows of the changed records; a record without one is gone
	present := map[string][]byte{}
	const batch = 500
	for start := 0; start < len(changes); start += batch {
		ids := make([]any, 0, batch)
		for _, c := range changes[start:min(start+batch, len(changes))] {
			ids = append(ids, c.RecordId)
		}
		rows := []dbx.NullStringMap{}
		err := tx.Select(selectedColumns(collection, columns)...).From(collection).
			AndWhere(dbx.In("[["+collection+".id]]", ids...)).All(&rows)
		if err != nil {
			return 0, false, err
		}
		for _, r := range rows {
			values := make([]string, len(columns))
			for i, c := range columns {
				values[i] = r[c].String
			}
			present[values[0]] = indexRow(values)
		}
	}
	dirty := map[*indexChunk]bool{}
	for _, c := range changes {
		img.apply(c.RecordId, present[c.RecordId], dirty)
	}
	img.settle(dirty)
	return mark, true, nil
}

// apply sets the row of id (nil: none) in its chunk.
func (img *indexImage) apply(id string, row []byte, dirty map[*indexChunk]bool) {
	if len(img.chunks) == 0 {
		if row == nil {
			return
		}
		img.chunks = []*indexChunk{{}}
	}
	// the last chunk whose low is not after id (the first chunk's is "")
	k := sort.Search(len(img.chunks), func(i int) bool { return img.chunks[i].low > id }) - 1
	c := img.chunks[max(k, 0)]
	i := sort.SearchStrings(c.ids, id)
	found := i < len(c.ids) && c.ids[i] == id
	switch {
	case found && row == nil:
		c.ids = append(c.ids[:i:i], c.ids[i+1:]...)
		c.rows = append(c.rows[:i:i], c.rows[i+1:]...)
	case found:
		rows := append([][]byte(nil), c.rows...)
		rows[i] = row
		c.rows = rows
	case row != nil:
		ids := make([]string, 0, len(c.ids)+1)
		ids = append(append(append(ids, c.ids[:i]...), id), c.ids[i:]...)
		rows := make([][]byte, 0, len(c.rows)+1)
		rows = append(append(append(rows, c.rows[:i]...), row), c.rows[i:]...)
		c.ids, c.rows = ids, rows
	default:
		return
	}
	dirty[c] = true
}

// settle drops empty chunks, cuts big ones in two and renders what changed
// (a chunk that became the first, or stopped being it, included).
func (img *indexImage) settle(dirty map[*indexChunk]bool) {
	chunks := make([]*indexChunk, 0, len(img.chunks)+1)
	for _, c := range img.chunks {
		switch {
		case len(c.ids) == 0:
		case len(c.ids) >= 2*indexChunkRows:
			half := len(c.ids) / 2
			a := &indexChunk{low: c.low, ids: c.ids[:half:half], rows: c.rows[:half:half]}
			b := &indexChunk{low: c.ids[half], ids: c.ids[half:], rows: c.rows[half:]}
			dirty[a], dirty[b] = true, true
			chunks = append(chunks, a, b)
		default:
			chunks = append(chunks, c)
		}
	}
	if len(chunks) > 0 {
		chunks[0].low = ""
	}
	for i, c := range chunks {
		if lead := i > 0; dirty[c] || c.lead != lead {
			c.render(lead)
		}
	}
	img.chunks = chunks
}
