package tiles

import (
	"bufio"
	"bytes"
	"encoding/binary"
	"errors"
	"fmt"
	"io"
	"math"
)

// WorldBits is the resolution of the stored outlines: the Web Mercator world
// square is 2^WorldBits units wide, one unit per pixel at zoom 18.
const WorldBits = 26

const worldSize = 1 << WorldBits

// landMagic opens the compact outline file written by landgen.
const landMagic = "TVLAND1\n"

// Ring is one closed outline in world units (x east, y south). Exterior
// rings and holes wind in opposite directions, so filling all rings with a
// winding rule leaves lakes open.
type Ring struct {
	Points                 []int32 // x0, y0, x1, y1, ...
	MinX, MinY, MaxX, MaxY int32
}

// Land is the set of land outlines the tiles are drawn from.
type Land struct {
	Rings []Ring
}

// ProjectLonLat maps a longitude/latitude in degrees to world units; the
// latitude is clamped to the square's limit (about ±85.0511°).
func ProjectLonLat(lon, lat float64) (x, y float64) {
	const maxLat = 85.05112877980659
	lat = math.Max(-maxLat, math.Min(maxLat, lat))
	x = (lon + 180) / 360 * worldSize
	s := math.Sin(lat * math.Pi / 180)
	y = (0.5 - math.Log((1+s)/(1-s))/(4*math.Pi)) * worldSize
	return x, y
}

func (r *Ring) computeBounds() {
	r.MinX, r.MinY = math.MaxInt32, math.MaxInt32
	r.MaxX, r.MaxY = math.MinInt32, math.MinInt32
	for i := 0; i+1 < len(r.Points); i += 2 {
		x, y := r.Points[i], r.Points[i+1]
		r.MinX = min(r.MinX, x)
		r.MaxX = max(r.MaxX, x)
		r.MinY = min(r.MinY, y)
		r.MaxY = max(r.MaxY, y)
	}
}

// Encode writes the outlines in the compact form DecodeLand reads: the
// magic, the ring count, then per ring its point count and the zig-zag
// varint deltas of its coordinates.
func (l *Land) Encode(w io.Writer) error {
	bw := bufio.NewWriter(w)
	if _, err := bw.WriteString(landMagic); err != nil {
		return err
	}
	buf := make([]byte, binary.MaxVarintLen64)
	put := func(v uint64) error {
		n := binary.PutUvarint(buf, v)
		_, err := bw.Write(buf[:n])
		return err
	}
	putSigned := func(v int64) error {
		n := binary.PutVarint(buf, v)
		_, err := bw.Write(buf[:n])
		return err
	}
	if err := put(uint64(len(l.Rings))); err != nil {
		return err
	}
	for _, r := range l.Rings {
		if err := put(uint64(len(r.Points) / 2)); err != nil {
			return err
		}
		var px, py int32
		for i := 0; i+1 < len(r.Points); i += 2 {
			if err := putSigned(int64(r.Points[i] - px)); err != nil {
				return err
			}
			if err := putSigned(int64(r.Points[i+1] - py)); err != nil {
				return err
			}
			px, py = r.Points[i], r.Points[i+1]
		}
	}
	return bw.Flush()
}

// DecodeLand reads outlines written by Encode.
func DecodeLand(data []byte) (*Land, error) {
	if !bytes.HasPrefix(data, []byte(landMagic)) {
		return nil, errors.New("tiles: not a land outline file")
	}
	rd := bytes.NewReader(data[len(landMagic):])
	count, err := binary.ReadUvarint(rd)
	if err != nil || count > 1<<22 {
		return nil, fmt.Errorf("tiles: bad ring count: %v", err)
	}
	land := &Land{Rings: make([]Ring, 0, count)}
	for i := uint64(0); i < count; i++ {
		n, err := binary.ReadUvarint(rd)
		if err != nil || n > 1<<24 {
			return nil, fmt.Errorf("tiles: bad point count in ring %d: %v", i, err)
		}
		r := Ring{Points: make([]int32, 0, 2*n)}
		var x, y int64
		for j := uint64(0); j < n; j++ {
			dx, err1 := binary.ReadVarint(rd)
			dy, err2 := binary.ReadVarint(rd)
			if err1 != nil || err2 != nil {
				return nil, fmt.Errorf("tiles: truncated ring %d", i)
			}
			x += dx
			y += dy
			if x < -worldSize || x > 2*worldSize || y < -worldSize || y > 2*worldSize {
				return nil, fmt.Errorf("tiles: point out of range in ring %d", i)
			}
			r.Points = append(r.Points, int32(x), int32(y))
		}
		r.computeBounds()
		land.Rings = append(land.Rings, r)
	}
	return land, nil
}
