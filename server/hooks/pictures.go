package hooks

import (
	"fmt"
	"image"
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
	cost, err := decodeCost(r, format, cfg.Width, cfg.Height)
	if err != nil {
		return fmt.Errorf("the file is damaged: %v", err)
	}
	if cost > MaxDecodeBytes {
		return fmt.Errorf("checking the picture would take %d MB of memory; at most %d MB are accepted "+
			"(a progressive JPEG takes several times its pixels: save it as a standard JPEG)",
			cost/1_000_000, MaxDecodeBytes/1_000_000)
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
