package hooks

import (
	"net/url"
	"strings"
	"testing"
)

// A link is an http or https address with a host name; a host part that
// holds only a port, an empty host or another scheme is refused.
func TestIsWebLink(t *testing.T) {
	for _, c := range []struct {
		link string
		want bool
	}{
		{"https://drive.torvela.test/lhu.pdf", true},
		{"HTTP://Intranet.Torvela.Test:8080/dok?a=1#b", true},
		{"http://10.0.0.7/x", true},
		{"http://[fd00::7]:8080/x", true},
		{"http://user@files.torvela.test", true},
		{"http://:", false},
		{"http://:8080/x", false},
		{"https://:443", false},
		{"http://[]:80/", false},
		{"http://user@:80/", false},
		{"http:///path", false},
		{"http:", false},
		{"http:files.torvela.test", false},
		{"//files.torvela.test/x", false},
		{"ftp://files.torvela.test/x", false},
		{"javascript://x@localhost/%0aalert(1)", false},
		{"file:///etc/passwd", false},
		{"", false},
	} {
		if got := IsWebLink(c.link); got != c.want {
			t.Errorf("IsWebLink(%q) = %v, want %v", c.link, got, c.want)
		}
	}
}

// Whatever the text, the check answers without panicking, and what it
// accepts is an http or https address whose host name is not empty, as Go's
// URL reader sees it.
func FuzzIsWebLink(f *testing.F) {
	for _, seed := range []string{
		"https://drive.torvela.test/lhu.pdf", "http://:", "http://:8080/x", "http://[fd00::7]:8080/x",
		"http://[]:80/", "javascript://x@localhost/%0aalert(1)", "http://user:pw@host:1/p?q#f", "http:opaque",
	} {
		f.Add(seed)
	}
	f.Fuzz(func(t *testing.T, link string) {
		if !IsWebLink(link) {
			return
		}
		u, err := url.Parse(link)
		if err != nil {
			t.Fatalf("accepted %q, which does not parse: %v", link, err)
		}
		if s := strings.ToLower(u.Scheme); s != "http" && s != "https" {
			t.Fatalf("accepted %q with the scheme %q", link, u.Scheme)
		}
		if u.Hostname() == "" {
			t.Fatalf("accepted %q without a host name", link)
		}
	})
}
