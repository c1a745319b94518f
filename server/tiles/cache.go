package tiles

import (
	"container/list"
	"io/fs"
	"log/slog"
	"os"
	"path/filepath"
	"sort"
	"strconv"
	"strings"
	"sync"
	"time"
)

// cacheBlock is the unit a cached tile is counted in: a file system stores
// a small file in whole blocks.
const cacheBlock = 4096

func blocksOf(size int64) int64 { return (size + cacheBlock - 1) / cacheBlock * cacheBlock }

// diskCache keeps rendered tiles as {dir}/{z}/{x}/{y}.png within a bound
// on their size, dropping the least recently used tile first. Its index
// lives in memory and is rebuilt from the folder at start, in the order of
// the files' times (a tile's time is that of its last use). File names are
// built from the parsed numbers only.
type diskCache struct {
	dir   string
	limit int64

	mu      sync.Mutex
	order   *list.List // of *cacheEntry, most recently used first
	entries map[[3]int]*list.Element
	used    int64
}

type cacheEntry struct {
	key  [3]int
	size int64 // in whole blocks
}

// openDiskCache indexes the tiles under dir, removing what it may no
// longer keep: tiles above maxZoom, left-over temporary files, and the
// oldest tiles beyond limit.
func openDiskCache(dir string, limit int64, maxZoom int) *diskCache {
	c := &diskCache{dir: dir, limit: limit, order: list.New(), entries: map[[3]int]*list.Element{}}
	type found struct {
		key  [3]int
		size int64
		mod  time.Time
	}
	var tiles []found
	_ = filepath.WalkDir(dir, func(path string, d fs.DirEntry, err error) error {
		if err != nil || d.IsDir() {
			return nil
		}
		if strings.HasPrefix(d.Name(), ".tile-") {
			_ = os.Remove(path)
			return nil
		}
		rel, err := filepath.Rel(dir, path)
		if err != nil {
			return nil
		}
		parts := strings.Split(filepath.ToSlash(rel), "/")
		if len(parts) != 3 {
			return nil
		}
		z, x, y, ok := ParseTile(parts[0], parts[1], parts[2])
		if !ok || c.path([3]int{z, x, y}) != path {
			return nil
		}
		if z > maxZoom {
			_ = os.Remove(path)
			return nil
		}
		info, err := d.Info()
		if err != nil {
			return nil
		}
		tiles = append(tiles, found{[3]int{z, x, y}, blocksOf(info.Size()), info.ModTime()})
		return nil
	})
	sort.Slice(tiles, func(i, j int) bool { return tiles[i].mod.Before(tiles[j].mod) })
	c.mu.Lock()
	defer c.mu.Unlock()
	for _, t := range tiles {
		c.entries[t.key] = c.order.PushFront(&cacheEntry{t.key, t.size})
		c.used += t.size
	}
	c.evictLocked()
	return c
}

func (c *diskCache) path(key [3]int) string {
	return filepath.Join(c.dir, strconv.Itoa(key[0]), strconv.Itoa(key[1]), strconv.Itoa(key[2])+".png")
}

// get returns the stored tile, if any, and marks it used.
func (c *diskCache) get(key [3]int) ([]byte, bool) {
	c.mu.Lock()
	el, ok := c.entries[key]
	if ok {
		c.order.MoveToFront(el)
	}
	c.mu.Unlock()
	if !ok {
		return nil, false
	}
	path := c.path(key)
	data, err := os.ReadFile(path)
	if err != nil {
		c.forget(key)
		return nil, false
	}
	// the order of use survives a restart
	now := time.Now()
	_ = os.Chtimes(path, now, now)
	return data, true
}

func (c *diskCache) forget(key [3]int) {
	c.mu.Lock()
	defer c.mu.Unlock()
	if el, ok := c.entries[key]; ok {
		c.used -= el.Value.(*cacheEntry).size
		c.order.Remove(el)
		delete(c.entries, key)
	}
}

// put stores a tile and drops the least recently used ones beyond the
// limit.
func (c *diskCache) put(key [3]int, data []byte) {
	if err := writeAtomically(c.path(key), data); err != nil {
		slog.Warn("tiles: cannot cache a tile", "error", err)
		return
	}
	size := blocksOf(int64(len(data)))
	c.mu.Lock()
	defer c.mu.Unlock()
	if el, ok := c.entries[key]; ok {
		e := el.Value.(*cacheEntry)
		c.used += size - e.size
		e.size = size
		c.order.MoveToFront(el)
	} else {
		c.entries[key] = c.order.PushFront(&cacheEntry{key, size})
		c.used += size
	}
	c.evictLocked()
}

func (c *diskCache) evictLocked() {
	for c.used > c.limit && c.order.Len() > 0 {
		el := c.order.Back()
		e := el.Value.(*cacheEntry)
		if err := os.Remove(c.path(e.key)); err != nil && !os.IsNotExist(err) {
			slog.Warn("tiles: cannot remove a cached tile", "error", err)
		}
		c.used -= e.size
		c.order.Remove(el)
		delete(c.entries, e.key)
	}
}

// stats reports the tiles kept and the bytes they are counted as.
func (c *diskCache) stats() (tiles int, bytes int64) {
	c.mu.Lock()
	defer c.mu.Unlock()
	return c.order.Len(), c.used
}

func writeAtomically(path string, data []byte) error {
	if err := os.MkdirAll(filepath.Dir(path), 0o755); err != nil {
		return err
	}
	tmp, err := os.CreateTemp(filepath.Dir(path), ".tile-*")
	if err != nil {
		return err
	}
	if _, err := tmp.Write(data); err != nil {
		tmp.Close()
		os.Remove(tmp.Name())
		return err
	}
	if err := tmp.Close(); err != nil {
		os.Remove(tmp.Name())
		return err
	}
	if err := os.Chmod(tmp.Name(), 0o644); err != nil {
		os.Remove(tmp.Name())
		return err
	}
	return os.Rename(tmp.Name(), path)
}
