package hooks

import (
	"bufio"
	"encoding/binary"
	"fmt"
	"io"
)

// MaxDecodeBytes bounds the memory of one picture's decode: the plan of the
// picture check is MaxPicturePixels at 4 bytes each, two decodes at once.
// The pixel count alone does not keep to it: a progressive JPEG keeps the
// coefficients of the whole picture while it decodes (4 bytes per sample
// of each component in Go's decoder), so 40 megapixels at full colour
// sampling take some 600 MB. decodeCost reads what a decode will take from
// the header, and the check refuses a picture above this bound before it
// decodes anything.
const MaxDecodeBytes = MaxPicturePixels * 4

// decodeCost is the memory Go's decoder of `format` takes for a picture of
// cfg's size whose header starts r: the image it makes and, for a
// progressive JPEG, its coefficients.
func decodeCost(r io.Reader, format string, width, height int) (int64, error) {
	w, h := int64(width), int64(height)
	switch format {
	case "jpeg":
		frame, err := readJPEGFrame(r)
		if err != nil {
			return 0, err
		}
		return frame.cost(), nil
	case "png":
		return pngCost(r, w, h)
	case "webp":
		// The lossy decoder makes a 4:2:0 picture and an alpha plane, the
		// lossless one a 4-byte picture and transformed copies of it.
		return w * h * 8, nil
	}
	return w * h * 4, nil
}

// jpegFrame is what a JPEG's header says: its frame, and whether Go's
// decoder turns its three components into an RGBA picture (an Adobe
// segment naming no colour transform, or components named R, G, B, and no
// JFIF segment).
type jpegFrame struct {
	width, height int64
	progressive   bool
	sampling      [][2]int64 // horizontal and vertical factor per component
	rgb           bool
}

// cost follows image/jpeg: the picture is allocated in whole blocks of the
// largest sampling (1 byte per sample of each component), four components
// are then copied into a CMYK picture and RGB ones into an RGBA picture (4
// bytes per pixel), and a progressive picture adds one block of 64 int32
// per 8 x 8 samples of every component.
func (f jpegFrame) cost() int64 {
	var hMax, vMax int64 = 1, 1
	for _, s := range f.sampling {
		hMax, vMax = max(hMax, s[0]), max(vMax, s[1])
	}
	mxx := (f.width + 8*hMax - 1) / (8 * hMax)
	myy := (f.height + 8*vMax - 1) / (8 * vMax)
	var cost, blocks int64
	for _, s := range f.sampling {
		cost += mxx * s[0] * 8 * myy * s[1] * 8
		blocks += mxx * myy * s[0] * s[1]
	}
	if len(f.sampling) == 4 || f.rgb {
		cost += mxx * hMax * 8 * myy * vMax * 8 * 4
	}
	if f.progressive {
		cost += blocks * 64 * 4
	}
	return cost
}

// readJPEGFrame walks the segments of a JPEG up to its first scan.
func readJPEGFrame(r io.Reader) (jpegFrame, error) {
	br := bufio.NewReader(r)
	var soi [2]byte
	if _, err := io.ReadFull(br, soi[:]); err != nil || soi != [2]byte{0xFF, 0xD8} {
		return jpegFrame{}, fmt.Errorf("no JPEG start")
	}
	var f jpegFrame
	var ids []byte
	seen, jfif, adobe := false, false, -1
	done := func() (jpegFrame, error) {
		if !seen {
			return jpegFrame{}, fmt.Errorf("no frame header")
		}
		if len(f.sampling) == 3 && !jfif {
			f.rgb = adobe == 0 || (adobe < 0 && string(ids) == "RGB")
		}
		return f, nil
	}
	for {
		// The next marker: 0xFF, fill bytes, its code.
		b, err := br.ReadByte()
		for err == nil && b != 0xFF {
			b, err = br.ReadByte()
		}
		for err == nil && b == 0xFF {
			b, err = br.ReadByte()
		}
		if err != nil {
			return done()
		}
		marker := b
		if marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8) {
			continue
		}
		if marker == 0xD9 || marker == 0xDA {
			return done()
		}
		var length uint16
		if err := binary.Read(br, binary.BigEndian, &length); err != nil || length < 2 {
			return done()
		}
		isFrame := marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC
		if !isFrame && marker != 0xE0 && marker != 0xEE {
			if _, err := br.Discard(int(length) - 2); err != nil {
				return done()
			}
			continue
		}
		body := make([]byte, int(length)-2)
		if _, err := io.ReadFull(br, body); err != nil {
			return done()
		}
		switch {
		case marker == 0xE0:
			jfif = jfif || (len(body) >= 5 && string(body[:5]) == "JFIF\x00")
		case marker == 0xEE:
			if len(body) >= 12 && string(body[:5]) == "Adobe" {
				adobe = int(body[11])
			}
		case !seen:
			if len(body) < 6 || len(body) < 6+3*int(body[5]) {
				return jpegFrame{}, fmt.Errorf("a frame header cut short")
			}
			seen = true
			f.height = int64(binary.BigEndian.Uint16(body[1:]))
			f.width = int64(binary.BigEndian.Uint16(body[3:]))
			f.progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA || marker == 0xCE
			for i := 0; i < int(body[5]); i++ {
				ids = append(ids, body[6+3*i])
				s := body[6+3*i+1]
				f.sampling = append(f.sampling, [2]int64{max(int64(s>>4), 1), max(int64(s&0x0F), 1)})
			}
		}
	}
}

// pngCost follows image/png: the picture in the type its colour type and
// depth call for, and an interlaced picture's passes besides it.
func pngCost(r io.Reader, w, h int64) (int64, error) {
	var head [29]byte // signature, IHDR length and type, 13 bytes of IHDR
	if _, err := io.ReadFull(r, head[:]); err != nil {
		return 0, fmt.Errorf("a PNG header cut short")
	}
	depth, colour, interlace := head[24], head[25], head[28]
	// A grey picture with a transparent colour becomes NRGBA, so grey
	// counts as much as colour; a palette stays one byte.
	perPixel := int64(4)
	switch {
	case colour == 3:
		perPixel = 1
	case depth == 16:
		perPixel = 8
	}
	cost := w * h * perPixel
	if interlace == 1 {
		cost *= 2
	}
	return cost, nil
}
