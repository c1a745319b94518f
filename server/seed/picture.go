package seed

import (
	"bytes"
	"image"
	"image/color"
	"image/jpeg"
	"math"
	"math/rand/v2"
)

// pictureVariants is how many different site pictures the demo photos share.
const pictureVariants = 8

// makePictures draws small landscape pictures of a planted field (sky,
// hills, crop rows) as JPEG files, each variant a little different.
func makePictures() ([][]byte, error) {
	out := make([][]byte, pictureVariants)
	for i := range out {
		b, err := drawPicture(uint64(i))
		if err != nil {
			return nil, err
		}
		out[i] = b
	}
	return out, nil
}

func drawPicture(variant uint64) ([]byte, error) {
	const w, h = 320, 240
	rng := rand.New(rand.NewPCG(variant+1, 0x5eed))
	img := image.NewRGBA(image.Rect(0, 0, w, h))

	horizon := 70 + rng.IntN(40)
	hillAmp := 8 + rng.Float64()*14
	hillFreq := 0.01 + rng.Float64()*0.02
	rowGap := 10 + rng.IntN(8)
	leaf := color.RGBA{uint8(40 + rng.IntN(50)), uint8(110 + rng.IntN(70)), uint8(30 + rng.IntN(40)), 255}
	soil := color.RGBA{uint8(110 + rng.IntN(40)), uint8(80 + rng.IntN(30)), uint8(50 + rng.IntN(20)), 255}

	for y := 0; y < h; y++ {
		for x := 0; x < w; x++ {
			var c color.RGBA
			hill := float64(horizon) - hillAmp*(1+math.Sin(float64(x)*hillFreq+float64(variant)))
			switch {
			case float64(y) < hill:
				// sky, lighter towards the horizon
				t := float64(y) / hill
				c = color.RGBA{uint8(110 + 100*t), uint8(160 + 70*t), 235, 255}
			case y < horizon:
				c = color.RGBA{60, 120, 70, 255}
			default:
				// crop rows converging towards the horizon
				depth := float64(y-horizon) / float64(h-horizon)
				gap := float64(rowGap) * (0.3 + depth)
				offset := (float64(x) - w/2) / (0.2 + depth)
				if math.Mod(math.Abs(offset), gap*3) < gap*1.8 {
					c = leaf
				} else {
					c = soil
				}
			}
			n := rng.IntN(17) - 8
			img.SetRGBA(x, y, color.RGBA{clamp8(int(c.R) + n), clamp8(int(c.G) + n), clamp8(int(c.B) + n), 255})
		}
	}
	var buf bytes.Buffer
	if err := jpeg.Encode(&buf, img, &jpeg.Options{Quality: 72}); err != nil {
		return nil, err
	}
	return buf.Bytes(), nil
}

func clamp8(v int) uint8 {
	if v < 0 {
		return 0
	}
	if v > 255 {
		return 255
	}
	return uint8(v)
}
