package hooks

import (
	"bytes"
	"encoding/binary"
	"encoding/hex"
	"hash/crc32"
	"image"
	"image/color"
	"image/jpeg"
	"image/png"
	"runtime"
	"strings"
	"testing"
)

// progressiveJPEG is a progressive JPEG of w x h pixels whose components
// have the given sampling (0x11: full): a frame header, one Huffman table
// and a first scan of the DC coefficients, all zero (one bit per block:
// scanBytes zero bytes cover 8 x scanBytes blocks), then the end when
// whole is set. Whole and long enough, it decodes to a grey picture.
func progressiveJPEG(w, h int, sampling []byte, scanBytes int, whole bool) []byte {
	var b bytes.Buffer
	b.Write([]byte{0xFF, 0xD8})
	b.Write([]byte{0xFF, 0xDB, 0, 67, 0}) // quantisation table 0: all ones
	b.Write(bytes.Repeat([]byte{1}, 64))
	n := len(sampling)
	b.Write([]byte{0xFF, 0xC2, 0, byte(8 + 3*n), 8, byte(h >> 8), byte(h), byte(w >> 8), byte(w), byte(n)})
	for i, s := range sampling {
		b.Write([]byte{byte(i + 1), s, 0})
	}
	// DC table 0: one code, of one bit, for "no difference"
	b.Write([]byte{0xFF, 0xC4, 0, 20, 0x00, 1})
	b.Write(make([]byte, 15))
	b.WriteByte(0)
	b.Write([]byte{0xFF, 0xDA, 0, byte(6 + 2*n), byte(n)})
	for i := range sampling {
		b.Write([]byte{byte(i + 1), 0x00})
	}
	b.Write([]byte{0, 0, 0}) // spectral selection 0..0, first pass
	b.Write(make([]byte, scanBytes))
	if whole {
		b.Write([]byte{0xFF, 0xD9})
	}
	return b.Bytes()
}

// pngHeaderOnly is a PNG header of w x h pixels (depth and colour type as
// given) with a broken data chunk behind it.
func pngHeaderOnly(w, h uint32, depth, colorType byte) []byte {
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
	ihdr[8], ihdr[9] = depth, colorType
	chunk("IHDR", ihdr)
	chunk("IDAT", bytes.Repeat([]byte{0x78}, 200))
	chunk("IEND", nil)
	return buf.Bytes()
}

func gradient(w, h int) *image.NRGBA {
	img := image.NewNRGBA(image.Rect(0, 0, w, h))
	for x := 0; x < w; x++ {
		for y := 0; y < h; y++ {
			img.Set(x, y, color.NRGBA{uint8(x * 7), uint8(y * 13), uint8(x ^ y), uint8(255 - x)})
		}
	}
	return img
}

func encodedPNG(img image.Image) []byte {
	var b bytes.Buffer
	if err := png.Encode(&b, img); err != nil {
		panic(err)
	}
	return b.Bytes()
}

func encodedJPEG(img image.Image) []byte {
	var b bytes.Buffer
	if err := jpeg.Encode(&b, img, &jpeg.Options{Quality: 90}); err != nil {
		panic(err)
	}
	return b.Bytes()
}

// tinyWebP is a real 4x3 WebP picture (lossy).
var tinyWebP, _ = hex.DecodeString("524946463600000057454250565038202a000000b001009d012a0400030002003425a00274ba0004668000feee767ff70667d5d8e1fdcdc5b9fa14000000")

// allocated is how many bytes fn allocates.
func allocated(fn func()) uint64 {
	var before, after runtime.MemStats
	runtime.GC()
	runtime.ReadMemStats(&before)
	fn()
	runtime.ReadMemStats(&after)
	return after.TotalAlloc - before.TotalAlloc
}

// The memory a check takes is known from the header before the decode
// starts, and it bounds the decode: real pictures of each layout are
// accepted and allocate no more than their estimate; a small file whose
// header claims a decode beyond the bound is refused without it.
func TestPictureDecodeMemory(t *testing.T) {
	big := gradient(900, 700)
	gray := image.NewGray(big.Bounds())
	wide := image.NewRGBA64(big.Bounds())
	paletted := image.NewPaletted(big.Bounds(), color.Palette{color.Black, color.White})
	for i := range gray.Pix {
		gray.Pix[i] = uint8(i)
		paletted.Pix[i] = uint8(i & 1)
	}
	for i := range wide.Pix {
		wide.Pix[i] = uint8(i * 3)
	}
	const slack = 1 << 20 // the headers' reading, tables, row buffers
	for _, c := range []struct {
		name    string
		picture []byte
	}{
		{"baseline JPEG, 4:2:0", encodedJPEG(big)},
		{"grey JPEG", encodedJPEG(gray)},
		{"progressive JPEG, 4:4:4", progressiveJPEG(1024, 768, []byte{0x11, 0x11, 0x11}, 1024*768*3/64/8+1, true)},
		{"progressive JPEG, 4:2:0", progressiveJPEG(1024, 768, []byte{0x22, 0x11, 0x11}, 1024*768*3/2/64/8+1, true)},
		{"PNG with alpha", encodedPNG(big)},
		{"16-bit PNG", encodedPNG(wide)},
		{"grey PNG", encodedPNG(gray)},
		{"paletted PNG", encodedPNG(paletted)},
		{"WebP", tinyWebP},
	} {
		cfg, format, err := image.DecodeConfig(bytes.NewReader(c.picture))
		if err != nil {
			t.Fatalf("%s: %v", c.name, err)
		}
		need, err := decodeBytes(bytes.NewReader(c.picture), format, cfg)
		if err != nil {
			t.Fatalf("%s: %v", c.name, err)
		}
		var checkErr error
		took := allocated(func() { checkErr = CheckPicture(bytes.NewReader(c.picture)) })
		if checkErr != nil {
			t.Fatalf("%s refused: %v", c.name, checkErr)
		}
		t.Logf("%s: %d bytes allocated, %d estimated", c.name, took, need)
		if took > uint64(need)+slack {
			t.Errorf("%s: the check allocated %d bytes, more than the %d estimated", c.name, took, need)
		}
	}

	for _, c := range []struct {
		name    string
		picture []byte
		need    string
	}{
		// 826 bytes that took 572 MiB before they were refused
		{"progressive JPEG of 6324 x 6324, 4:4:4, cut short", progressiveJPEG(6324, 6324, []byte{0x11, 0x11, 0x11}, 700, false), "600 MB"},
		{"progressive JPEG of 6000 x 6000, 4:2:0", progressiveJPEG(6000, 6000, []byte{0x22, 0x11, 0x11}, 700, true), "270 MB"},
		{"16-bit PNG of 6000 x 6000", pngHeaderOnly(6000, 6000, 16, 6), "288 MB"},
		{"interlaced PNG of 6000 x 6000", func() []byte {
			b := pngHeaderOnly(6000, 6000, 8, 6)
			b[28] = 1
			binary.BigEndian.PutUint32(b[29:], crc32.ChecksumIEEE(b[12:29]))
			return b
		}(), "288 MB"},
	} {
		var err error
		took := allocated(func() { err = CheckPicture(bytes.NewReader(c.picture)) })
		if err == nil || !strings.Contains(err.Error(), "would take "+c.need+" to check; at most 160 MB") {
			t.Errorf("%s: %v", c.name, err)
		}
		if took > slack {
			t.Errorf("%s: refusing it allocated %d bytes", c.name, took)
		}
	}
}

// Whatever the bytes, the check answers without panicking, and what it
// accepts decodes, as the format its header names, within the pixel and
// memory limits.
func FuzzCheckPicture(f *testing.F) {
	small := gradient(24, 16)
	for _, seed := range [][]byte{
		encodedJPEG(small), encodedPNG(small), tinyWebP,
		progressiveJPEG(16, 16, []byte{0x11, 0x11, 0x11}, 4, true),
		progressiveJPEG(6324, 6324, []byte{0x11, 0x11, 0x11}, 64, false),
		pngHeaderOnly(8000, 5000, 8, 2),
	} {
		f.Add(seed)
	}
	f.Fuzz(func(t *testing.T, picture []byte) {
		if CheckPicture(bytes.NewReader(picture)) != nil {
			return
		}
		cfg, format, err := image.DecodeConfig(bytes.NewReader(picture))
		if err != nil || !pictureFormats[format] {
			t.Fatalf("accepted, but its header reads as %q: %v", format, err)
		}
		if int64(cfg.Width)*int64(cfg.Height) > MaxPicturePixels {
			t.Fatalf("accepted %d x %d pixels", cfg.Width, cfg.Height)
		}
		if need, err := decodeBytes(bytes.NewReader(picture), format, cfg); err != nil || need > MaxDecodeBytes {
			t.Fatalf("accepted a decode of %d bytes (%v)", need, err)
		}
		img, decoded, err := image.Decode(bytes.NewReader(picture))
		if err != nil || decoded != format || img.Bounds().Dx() != cfg.Width || img.Bounds().Dy() != cfg.Height {
			t.Fatalf("accepted, but it does not decode as its header says: %v", err)
		}
	})
}
