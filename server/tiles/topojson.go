package tiles

import (
	"encoding/json"
	"fmt"
	"math"
)

type topology struct {
	Type    string                     `json:"type"`
	Objects map[string]json.RawMessage `json:"objects"`
	Arcs    [][][2]float64             `json:"arcs"`
	Transf  *struct {
		Scale     [2]float64 `json:"scale"`
		Translate [2]float64 `json:"translate"`
	} `json:"transform"`
}

type topoGeometry struct {
	Type       string            `json:"type"`
	Arcs       json.RawMessage   `json:"arcs"`
	Geometries []json.RawMessage `json:"geometries"`
}

// LandFromTopoJSON reads the polygons of object `name` of a TopoJSON
// topology (as the world-atlas package ships them) and projects them to
// world units.
func LandFromTopoJSON(data []byte, name string) (*Land, error) {
	var topo topology
	if err := json.Unmarshal(data, &topo); err != nil {
		return nil, err
	}
	if topo.Type != "Topology" {
		return nil, fmt.Errorf("tiles: not a TopoJSON topology")
	}
	raw, ok := topo.Objects[name]
	if !ok {
		return nil, fmt.Errorf("tiles: no object %q in the topology", name)
	}

	// Absolute longitude/latitude of every arc.
	arcs := make([][][2]float64, len(topo.Arcs))
	for i, arc := range topo.Arcs {
		pts := make([][2]float64, len(arc))
		var qx, qy float64
		for j, p := range arc {
			if topo.Transf != nil {
				qx += p[0]
				qy += p[1]
				pts[j] = [2]float64{qx*topo.Transf.Scale[0] + topo.Transf.Translate[0],
					qy*topo.Transf.Scale[1] + topo.Transf.Translate[1]}
			} else {
				pts[j] = p
			}
		}
		arcs[i] = pts
	}

	land := &Land{}
	ring := func(indices []int) error {
		var r Ring
		prevLat := 0.0
		for k, idx := range indices {
			var pts [][2]float64
			if idx >= 0 {
				if idx >= len(arcs) {
					return fmt.Errorf("tiles: arc %d out of range", idx)
				}
				pts = arcs[idx]
			} else {
				a := ^idx
				if a >= len(arcs) {
					return fmt.Errorf("tiles: arc %d out of range", a)
				}
				src := arcs[a]
				pts = make([][2]float64, len(src))
				for j := range src {
					pts[j] = src[len(src)-1-j]
				}
			}
			// Consecutive arcs share their joining point.
			if k > 0 && len(pts) > 0 {
				pts = pts[1:]
			}
			for _, p := range pts {
				x, y := ProjectLonLat(p[0], p[1])
				xi, yi := int32(math.Round(x)), int32(math.Round(y))
				n := len(r.Points)
				// A step across the antimeridian continues the outline
				// past the world's edge instead of crossing the whole
				// world (the tiles draw such rings shifted by a world
				// as well). Steps along the poles' edges stay as they are.
				if n >= 2 && math.Abs(p[1]) < 85 && math.Abs(prevLat) < 85 {
					for int64(xi)-int64(r.Points[n-2]) > worldSize/2 {
						xi -= worldSize
					}
					for int64(r.Points[n-2])-int64(xi) > worldSize/2 {
						xi += worldSize
					}
				}
				prevLat = p[1]
				if n >= 2 && r.Points[n-2] == xi && r.Points[n-1] == yi {
					continue
				}
				r.Points = append(r.Points, xi, yi)
			}
		}
		if len(r.Points) >= 6 {
			r.computeBounds()
			land.Rings = append(land.Rings, r)
		}
		return nil
	}

	var walk func(raw json.RawMessage) error
	walk = func(raw json.RawMessage) error {
		var g topoGeometry
		if err := json.Unmarshal(raw, &g); err != nil {
			return err
		}
		switch g.Type {
		case "GeometryCollection":
			for _, child := range g.Geometries {
				if err := walk(child); err != nil {
					return err
				}
			}
		case "Polygon":
			var rings [][]int
			if err := json.Unmarshal(g.Arcs, &rings); err != nil {
				return err
			}
			for _, rr := range rings {
				if err := ring(rr); err != nil {
					return err
				}
			}
		case "MultiPolygon":
			var polys [][][]int
			if err := json.Unmarshal(g.Arcs, &polys); err != nil {
				return err
			}
			for _, p := range polys {
				for _, rr := range p {
					if err := ring(rr); err != nil {
						return err
					}
				}
			}
		}
		return nil
	}
	if err := walk(raw); err != nil {
		return nil, err
	}
	if len(land.Rings) == 0 {
		return nil, fmt.Errorf("tiles: object %q has no polygons", name)
	}
	return land, nil
}
