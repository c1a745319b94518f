package hooks

import (
	"bufio"
	"errors"
	"fmt"
	"image"
	"image/color"
	_ "image/jpeg" // decoders of the accepted formats
	_ "image/png"
	"io"

	validation "github.com/pocketbase/ozzo-validation/v4"
	"github.com/pocketbase/pocketbase/core"
	"github.com/pocketbase/pocketbase/tools/filesystem"
	_ "golang.org/x/image/webp"
)

// Pictures are checked before they are stored, and so before anything
// (thumbnails, the clients) reads them: a picture must decode completely as
// the format its header names and stay within MaxPicturePixels. A header
// alone costs nothing to write and can claim 60000 x 60000 pixels, which a
// full decode (the thumbnails make one) turns into gigabytes.

// MaxPicturePixels is far above any camera the officers carry.
const MaxPicturePixels = 40_000_000

// MaxDecodeBytes bounds the memory of one full decode: what a picture of
// MaxPicturePixels takes as 8-bit RGBA. A header alone decides what a decode
// will take, before it starts: a progressive JPEG keeps four bytes per
// pixel and colour component besides its picture (an 890-byte file can
// claim 6324 x 6324 pixels in three full components, 572 MiB), a 16-bit PNG
// eight bytes per pixel. A picture that would need more is refused
// undecoded.
const MaxDecodeBytes = 4 * MaxPicturePixels

// pictureFields are the picture fields of our collections.
var pictureFields = map[string][]string{
	"fit_foto": {"file"},
	"users":    {"avatar"},
}

// pictureFormats are the formats accepted, by the decoder's name.
var pictureFormats = map[string]bool{"jpeg": true, "png": true, "webp": true}

// decodeSlots bounds the full decodes running at once (each holds up to
// MaxDecodeBytes).
var decodeSlots = make(chan struct{}, 2)

// CheckPicture reads the picture in r: nil when it decodes completely as
// one of the accepted formats within MaxPicturePixels.
func CheckPicture(r io.ReadSeeker) error {
	cfg, format, err := image.DecodeConfig(r)
	if err != nil || !pictureFormats[format] {
		return fmt.Errorf("the file is not a JPEG, PNG or WebP picture")
	}
	if cfg.Width <= 0 || cfg.Height <= 0 || int64(cfg.Width)*int64(cfg.Height) > MaxPicturePixels {
		return fmt.Errorf("the picture has %d x %d pixels; at most %d megapixels are accepted",
			cfg.Width, cfg.Height, MaxPicturePixels/1_000_000)
	}
	if _, err := r.Seek(0, io.SeekStart); err != nil {
		return err
	}
	need, err := decodeBytes(r, format, cfg)
	if err != nil {
		return fmt.Errorf("the file is damaged: its %s header cannot be read", format)
	}
	if need > MaxDecodeBytes {
		return fmt.Errorf("the picture would take %d MB to check; at most %d MB are accepted (save it as a baseline JPEG or with fewer pixels)",
			need/1_000_000, MaxDecodeBytes/1_000_000)
	}
	if _, err := r.Seek(0, io.SeekStart); err != nil {
		return err
	}
	decodeSlots <- struct{}{}
	defer func() { <-decodeSlots }()
	img, decoded, err := image.Decode(r)
	if err != nil || decoded != format {
		return fmt.Errorf("the file is damaged: it does not decode as the %s picture its header names", format)
	}
	if b := img.Bounds(); b.Dx() != cfg.Width || b.Dy() != cfg.Height {
		return fmt.Errorf("the file is damaged: its header and its picture differ in size")
	}
	return nil
}

// decodeBytes is what decoding the picture in r (at its start) allocates,
// from its header: the picture in the layout the decoder of format makes,
// and what the decoder keeps besides.
func decodeBytes(r io.Reader, format string, cfg image.Config) (int64, error) {
	w, h := int64(cfg.Width), int64(cfg.Height)
	switch format {
	case "jpeg":
		return jpegDecodeBytes(r)
	case "png":
		var head [29]byte // signature, IHDR length and type, its 13 bytes
		if _, err := io.ReadFull(r, head[:]); err != nil || string(head[12:16]) != "IHDR" {
			return 0, errors.New("no IHDR")
		}
		depth, colorType, interlaced := head[24], head[25], head[28] == 1
		perPixel := int64(4) // RGB becomes RGBA; with alpha NRGBA
		switch colorType {
		case 0: // gray
			perPixel = 1
		case 3: // paletted
			perPixel = 1
		}
		if depth == 16 {
			perPixel *= 2
		}
		need := w * h * perPixel
		if interlaced {
			need *= 2 // each pass is decoded apart, then copied in
		}
		return need, nil
	case "webp":
		switch cfg.ColorModel {
		case color.NRGBAModel: // lossless: its pixels, then unpacked
			return 8 * w * h, nil
		case color.NYCbCrAModel: // lossy with alpha, the alpha unpacked as RGBA
			return 7 * w * h, nil
		default: // lossy: 4:2:0 in whole macroblocks
			return ((w+15)/16*16)*((h+15)/16*16)*3/2 + 1, nil
		}
	}
	return 0, errors.New("unknown format")
}

// jpegDecodeBytes reads a JPEG's frame header: the decoder holds every
// component in whole blocks of its sampling, a CMYK picture once more as
// CMYK at the end, and for a progressive JPEG 64 four-byte coefficients per
// block besides.
func jpegDecodeBytes(r io.Reader) (int64, error) {
	br := bufio.NewReader(r)
	var soi [2]byte
	if _, err := io.ReadFull(br, soi[:]); err != nil || soi != [2]byte{0xFF, 0xD8} {
		return 0, errors.New("no start of image")
	}
	for {
		c, err := br.ReadByte()
		if err != nil {
			return 0, err
		}
		if c != 0xFF {
			continue // stray bytes, as the decoder skips them
		}
		marker := byte(0xFF)
		for marker == 0xFF {
			if marker, err = br.ReadByte(); err != nil {
				return 0, err
			}
		}
		switch {
		case marker == 0 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD8):
			continue // no segment follows
		case marker == 0xD9:
			return 0, errors.New("no frame header")
		}
		var size [2]byte
		if _, err := io.ReadFull(br, size[:]); err != nil {
			return 0, err
		}
		n := int(size[0])<<8 | int(size[1])
		if n < 2 {
			return 0, errors.New("bad segment length")
		}
		if marker != 0xC0 && marker != 0xC1 && marker != 0xC2 {
			if _, err := br.Discard(n - 2); err != nil {
				return 0, err
			}
			continue
		}
		frame := make([]byte, n-2)
		if _, err := io.ReadFull(br, frame); err != nil || len(frame) < 6 {
			return 0, errors.New("short frame header")
		}
		h, w, comps := int64(frame[1])<<8|int64(frame[2]), int64(frame[3])<<8|int64(frame[4]), int(frame[5])
		if comps < 1 || len(frame) < 6+3*comps {
			return 0, errors.New("short frame header")
		}
		hmax, vmax := int64(1), int64(1)
		for i := 0; i < comps; i++ {
			hmax = max(hmax, int64(frame[7+3*i]>>4))
			vmax = max(vmax, int64(frame[7+3*i]&0x0F))
		}
		mxx, myy := (w+8*hmax-1)/(8*hmax), (h+8*vmax-1)/(8*vmax)
		var blocks int64
		for i := 0; i < comps; i++ {
			blocks += mxx * myy * max(1, int64(frame[7+3*i]>>4)) * max(1, int64(frame[7+3*i]&0x0F))
		}
		need := blocks * 64
		if comps == 4 {
			need += 4 * w * h
		}
		if marker == 0xC2 {
			need += blocks * 64 * 4
		}
		return need, nil
	}
}

func checkPictureFile(f *filesystem.File) error {
	r, err := f.Reader.Open()
	if err != nil {
		return fmt.Errorf("the file cannot be read")
	}
	defer r.Close()
	return CheckPicture(r)
}

// registerPictureChecks checks every new picture of pictureFields once the
// framework's own field checks (type, size) have passed.
func registerPictureChecks(app core.App) {
	for collection, fields := range pictureFields {
		app.OnRecordValidate(collection).BindFunc(func(e *core.RecordEvent) error {
			if err := e.Next(); err != nil {
				return err
			}
			errs := validation.Errors{}
			for _, name := range fields {
				for _, f := range e.Record.GetUnsavedFiles(name) {
					if err := checkPictureFile(f); err != nil {
						errs[name] = validation.NewError("validation_invalid_picture", err.Error())
						break
					}
				}
			}
			if len(errs) > 0 {
				return errs
			}
			return nil
		})
	}
}
