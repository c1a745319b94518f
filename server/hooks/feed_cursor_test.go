package hooks

import (
	"strings"
	"testing"
)

// A cursor comes back from clients as they like: whatever the text, the
// reader answers without panicking, and a cursor it takes has a sequence
// of zero or more and reads back the same from its own text.
func FuzzParseFeedCursor(f *testing.F) {
	for _, seed := range []string{
		"bd995af9f364.24.2af787a2c12024f5", "", ".", "..", "a.b.c", "e.-1.v", "e.+5.v", "e.0x10.v",
		"e.9223372036854775807.v", "e.9223372036854775808.v", "e.1.v.", "e.1 .v", "\x00.1.\xff",
	} {
		f.Add(seed)
	}
	f.Fuzz(func(t *testing.T, s string) {
		c, ok := parseFeedCursor(s)
		if !ok {
			return
		}
		if c.seq < 0 || strings.Contains(c.epoch, ".") || strings.Contains(c.view, ".") {
			t.Fatalf("%q taken as %+v", s, c)
		}
		again, ok := parseFeedCursor(c.String())
		if !ok || again != c {
			t.Fatalf("%q taken as %+v, which reads back as %+v (%v)", s, c, again, ok)
		}
	})
}
