package tiles

import (
	"bytes"
	"image"
	"image/color"
	"image/draw"
	"image/png"

	"golang.org/x/image/vector"
)

// TileSize is the edge of a tile in pixels.
const TileSize = 256

// Colours of the demo tiles.
var (
	SeaColor  = color.RGBA{0xAA, 0xD3, 0xDF, 0xFF}
	LandColor = color.RGBA{0xF2, 0xEF, 0xE9, 0xFF}
)

// clip cuts a closed polygon (pixel coordinates, x0, y0, x1, y1, ...) to the
// rectangle [lo, hi] x [lo, hi] (Sutherland-Hodgman, one edge at a time).
// The result may run along the rectangle's edges, which fills correctly.
func clip(in []float64, lo, hi float64) []float64 {
	type edge struct {
		inside func(x, y float64) bool
		cross  func(ax, ay, bx, by float64) (float64, float64)
	}
	atX := func(c float64) func(ax, ay, bx, by float64) (float64, float64) {
		return func(ax, ay, bx, by float64) (float64, float64) {
			t := (c - ax) / (bx - ax)
			return c, ay + t*(by-ay)
		}
	}
	atY := func(c float64) func(ax, ay, bx, by float64) (float64, float64) {
		return func(ax, ay, bx, by float64) (float64, float64) {
			t := (c - ay) / (by - ay)
			return ax + t*(bx-ax), c
		}
	}
	edges := []edge{
		{func(x, _ float64) bool { return x >= lo }, atX(lo)},
		{func(x, _ float64) bool { return x <= hi }, atX(hi)},
		{func(_, y float64) bool { return y >= lo }, atY(lo)},
		{func(_, y float64) bool { return y <= hi }, atY(hi)},
	}
	out := in
	for _, e := range edges {
		n := len(out) / 2
		if n < 3 {
			return nil
		}
		next := make([]float64, 0, len(out)+8)
		px, py := out[2*(n-1)], out[2*(n-1)+1]
		pin := e.inside(px, py)
		for i := 0; i < n; i++ {
			x, y := out[2*i], out[2*i+1]
			in := e.inside(x, y)
			if in != pin {
				cx, cy := e.cross(px, py, x, y)
				next = append(next, cx, cy)
			}
			if in {
				next = append(next, x, y)
			}
			px, py, pin = x, y, in
		}
		out = next
	}
	if len(out) < 6 {
		return nil
	}
	return out
}

// RenderTile draws tile (z, x, y) of the land outlines: sea everywhere, land
// on top. The caller has checked that the tile exists.
func RenderTile(land *Land, z, x, y int) *image.RGBA {
	img := image.NewRGBA(image.Rect(0, 0, TileSize, TileSize))

	// World units per pixel at this zoom, and the tile's extent in world
	// units with a one-pixel margin for the anti-aliased edge.
	unit := float64(worldSize) / float64(int64(TileSize)<<z)
	ox := float64(x) * TileSize * unit
	oy := float64(y) * TileSize * unit
	span := TileSize * unit
	minX, minY := int64(ox-unit), int64(oy-unit)
	maxX, maxY := int64(ox+span+unit), int64(oy+span+unit)

	// The rasterizer adds the coverage of an edge lying exactly on its right
	// border to the first pixel of the next row, which streaks that row: it
	// draws a canvas one pixel wider on each side, and outlines are clipped
	// half a pixel outside the tile, never reaching the canvas border.
	const margin = 1
	canvas := image.NewRGBA(image.Rect(0, 0, TileSize+2*margin, TileSize+2*margin))
	draw.Draw(canvas, canvas.Bounds(), image.NewUniform(SeaColor), image.Point{}, draw.Src)
	r := vector.NewRasterizer(TileSize+2*margin, TileSize+2*margin)
	drawn := false
	var pts []float64
	for i := range land.Rings {
		ring := &land.Rings[i]
		if int64(ring.MaxY) < minY || int64(ring.MinY) > maxY {
			continue
		}
		// Rings that run past the antimeridian are drawn once more a
		// world to the west or east.
		for _, shift := range [3]int64{0, -worldSize, worldSize} {
			if int64(ring.MaxX)+shift < minX || int64(ring.MinX)+shift > maxX {
				continue
			}
			pts = pts[:0]
			for j := 0; j+1 < len(ring.Points); j += 2 {
				pts = append(pts, (float64(int64(ring.Points[j])+shift)-ox)/unit+margin,
					(float64(ring.Points[j+1])-oy)/unit+margin)
			}
			clipped := clip(pts, margin-0.5, TileSize+margin+0.5)
			if clipped == nil {
				continue
			}
			r.MoveTo(float32(clipped[0]), float32(clipped[1]))
			for j := 2; j+1 < len(clipped); j += 2 {
				r.LineTo(float32(clipped[j]), float32(clipped[j+1]))
			}
			r.ClosePath()
			drawn = true
		}
	}
	if drawn {
		r.DrawOp = draw.Over
		r.Draw(canvas, canvas.Bounds(), image.NewUniform(LandColor), image.Point{})
	}
	draw.Draw(img, img.Bounds(), canvas, image.Point{margin, margin}, draw.Src)
	return img
}

// EncodePNG encodes a tile as PNG, compressed for size.
func EncodePNG(img image.Image) ([]byte, error) {
	var buf bytes.Buffer
	enc := png.Encoder{CompressionLevel: png.BestCompression}
	if err := enc.Encode(&buf, img); err != nil {
		return nil, err
	}
	return buf.Bytes(), nil
}
