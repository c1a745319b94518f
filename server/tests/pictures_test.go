package tests

import (
	"bytes"
	"encoding/binary"
	"encoding/hex"
	"hash/crc32"
	"image"
	"image/color"
	"image/gif"
	"image/jpeg"
	"image/png"
	"net/http"
	"testing"

	"github.com/pocketbase/pocketbase/tests"
)

// pngHeader is a PNG of w x h pixels in its header and nothing behind it
// but an empty, broken data chunk: a few hundred bytes.
func pngHeader(w, h uint32) []byte {
	var buf bytes.Buffer
	buf.WriteString("\x89PNG\r\n\x1a\n")
	chunk := func(kind string, data []byte) {
		_ = binary.Write(&buf, binary.BigEndian, uint32(len(data)))
		buf.WriteString(kind)
		buf.Write(data)
		_ = binary.Write(&buf, binary.BigEndian, crc32.ChecksumIEEE(append([]byte(kind), data...)))
	}
	ihdr := make([]byte, 13)
	binary.BigEndian.PutUint32(ihdr[0:], w)
	binary.BigEndian.PutUint32(ihdr[4:], h)
	ihdr[8], ihdr[9] = 8, 2 // 8-bit RGB
	chunk("IHDR", ihdr)
	chunk("IDAT", bytes.Repeat([]byte{0x78}, 200))
	chunk("IEND", nil)
	return buf.Bytes()
}

// jpegHeader is a JPEG start, a JFIF marker and a frame header of w x h
// pixels, no data.
func jpegHeader(w, h uint16) []byte {
	b := []byte{0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1, 0, 0,
		0xFF, 0xC0, 0x00, 0x11, 8, byte(h >> 8), byte(h), byte(w >> 8), byte(w), 3,
		1, 0x22, 0, 2, 0x11, 1, 3, 0x11, 1}
	return append(b, bytes.Repeat([]byte{0}, 200)...)
}

// webpHeader is an extended WebP header naming a w x h canvas, no data.
func webpHeader(w, h uint32) []byte {
	vp8x := []byte{0, 0, 0, 0, byte(w - 1), byte((w - 1) >> 8), byte((w - 1) >> 16), byte(h - 1), byte((h - 1) >> 8), byte((h - 1) >> 16)}
	var body bytes.Buffer
	body.WriteString("WEBPVP8X")
	_ = binary.Write(&body, binary.LittleEndian, uint32(len(vp8x)))
	body.Write(vp8x)
	var out bytes.Buffer
	out.WriteString("RIFF")
	_ = binary.Write(&out, binary.LittleEndian, uint32(body.Len()))
	out.Write(body.Bytes())
	return out.Bytes()
}

// tinyWebP is a real 4x3 WebP picture (lossy).
func tinyWebP() []byte {
	b, err := hex.DecodeString("524946463600000057454250565038202a000000b001009d012a0400030002003425a00274ba0004668000feee767ff70667d5d8e1fdcdc5b9fa14000000")
	if err != nil {
		panic(err)
	}
	return b
}

func encoded(encode func(*bytes.Buffer, image.Image) error) []byte {
	img := image.NewRGBA(image.Rect(0, 0, 64, 48))
	for x := 0; x < 64; x++ {
		for y := 0; y < 48; y++ {
			img.Set(x, y, color.RGBA{uint8(x * 37), uint8(y * 91), uint8(x * y), 255})
		}
	}
	var buf bytes.Buffer
	if err := encode(&buf, img); err != nil {
		panic(err)
	}
	return buf.Bytes()
}

// Photos and avatars: a file that does not decode completely as the picture
// its header names, or that has more than 40 megapixels, is refused with a
// message on the field before it is stored, whoever sends it; real
// pictures of the accepted formats are stored.
func TestPicturesAreCheckedBeforeStoring(t *testing.T) {
	realJPEG, realPNG, realWebP := tinyJPEG(), encoded(func(b *bytes.Buffer, i image.Image) error { return png.Encode(b, i) }), tinyWebP()
	realGIF := encoded(func(b *bytes.Buffer, i image.Image) error { return gif.Encode(b, i, nil) })
	// a photo whose data stops after its headers and the first scan lines
	bigJPEG := encoded(func(b *bytes.Buffer, i image.Image) error { return jpeg.Encode(b, i, &jpeg.Options{Quality: 100}) })
	truncated := bigJPEG[:len(bigJPEG)*3/4]

	photoCount := func(want int) func(t testing.TB, app *tests.TestApp) {
		return func(t testing.TB, app *tests.TestApp) {
			n, err := app.CountRecords("fit_foto")
			if err != nil {
				t.Fatal(err)
			}
			if int(n) != want {
				t.Errorf("%d photos stored, want %d", n, want)
			}
		}
	}
	noAvatar := func(t testing.TB, app *tests.TestApp) {
		if got := field(t, app, "users", id("A"), "avatar"); got != "" {
			t.Errorf("avatar stored: %v", got)
		}
	}
	photo := func(content []byte) multipartBody {
		return multipartBody{fields: map[string]string{"id_data_lapangan": id("F1")}, files: map[string][]byte{"file": content}}
	}
	avatar := func(content []byte) multipartBody {
		return multipartBody{files: map[string][]byte{"avatar": content}}
	}

	refused := []struct {
		name    string
		content []byte
		message string
	}{
		{"a PNG header claiming 60000 x 60000", pngHeader(60000, 60000), "at most 40 megapixels"},
		{"a JPEG header claiming 60000 x 60000", jpegHeader(60000, 60000), "at most 40 megapixels"},
		{"a WebP header claiming 16000 x 16000", webpHeader(16000, 16000), "at most 40 megapixels"},
		{"one pixel over the limit", pngHeader(8000, 5001), "at most 40 megapixels"},
		{"within the limit but only a header", pngHeader(8000, 5000), "does not decode"},
		{"a cut-off JPEG", truncated, "does not decode"},
	}
	var cases []apiCase
	for _, r := range refused {
		want := []string{`"code":"validation_invalid_picture"`, r.message}
		cases = append(cases,
			apiCase{name: "photo refused: " + r.name, method: http.MethodPost, url: records("fit_foto"), as: "A",
				body: photo(r.content), status: 400, want: append([]string{`"file":{`}, want...), check: photoCount(1)},
			apiCase{name: "photo refused to the superuser: " + r.name, method: http.MethodPost, url: records("fit_foto"), as: "SU",
				body: photo(r.content), status: 400, want: append([]string{`"file":{`}, want...), check: photoCount(1)},
			apiCase{name: "avatar refused: " + r.name, method: http.MethodPatch, url: record("users", "A"), as: "A",
				body: avatar(r.content), status: 400, want: append([]string{`"avatar":{`}, want...), check: noAvatar},
		)
	}
	cases = append(cases,
		apiCase{name: "photo refused: not a picture", method: http.MethodPost, url: records("fit_foto"), as: "A",
			body: photo([]byte("just some text, not a picture")), status: 400, want: []string{`"file":{"code":`}, check: photoCount(1)},
		apiCase{name: "avatar refused: GIF", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: avatar(realGIF), status: 400, want: []string{`"avatar":{"code":`}, check: noAvatar},
		apiCase{name: "avatar refused: SVG", method: http.MethodPatch, url: record("users", "A"), as: "A",
			body: avatar([]byte(`<svg xmlns="http://www.w3.org/2000/svg" width="60000" height="60000"></svg>`)), status: 400,
			want: []string{`"avatar":{"code":`}, check: noAvatar},
	)
	for _, ok := range []struct {
		name    string
		content []byte
	}{{"JPEG", realJPEG}, {"PNG", realPNG}, {"WebP", realWebP}} {
		cases = append(cases,
			apiCase{name: "photo stored: " + ok.name, method: http.MethodPost, url: records("fit_foto"), as: "A",
				body: photo(ok.content), status: 200, want: []string{`"file":"file_`}, check: photoCount(2)},
			apiCase{name: "avatar stored: " + ok.name, method: http.MethodPatch, url: record("users", "A"), as: "A",
				body: avatar(ok.content), status: 200, want: []string{`"avatar":"avatar_`}},
		)
	}
	run(t, cases)
}
