// Command landgen compacts the land outlines of a world-atlas TopoJSON file
// into the form the tile handler embeds (see tiles.Land.Encode). The output
// is only rewritten when its content changes, so the server is not rebuilt
// for nothing.
//
//	go run ./tiles/landgen -in ../tools/node_modules/world-atlas/land-10m.json -out tiles/landdata/land.bin
package main

import (
	"bytes"
	"flag"
	"fmt"
	"os"
	"path/filepath"

	"torvela/server/tiles"
)

func main() {
	in := flag.String("in", "", "world-atlas TopoJSON file (land-10m.json)")
	out := flag.String("out", "", "output file")
	object := flag.String("object", "land", "TopoJSON object with the land polygons")
	flag.Parse()
	if *in == "" || *out == "" {
		fmt.Fprintln(os.Stderr, "landgen: -in and -out are required")
		os.Exit(2)
	}
	data, err := os.ReadFile(*in)
	if err != nil {
		fmt.Fprintf(os.Stderr, "landgen: %v (run scripts/setup, which runs `npm ci` in tools/)\n", err)
		os.Exit(1)
	}
	land, err := tiles.LandFromTopoJSON(data, *object)
	if err != nil {
		fmt.Fprintf(os.Stderr, "landgen: %v\n", err)
		os.Exit(1)
	}
	var buf bytes.Buffer
	if err := land.Encode(&buf); err != nil {
		fmt.Fprintf(os.Stderr, "landgen: %v\n", err)
		os.Exit(1)
	}
	if old, err := os.ReadFile(*out); err == nil && bytes.Equal(old, buf.Bytes()) {
		return
	}
	tmp := *out + ".tmp"
	if err := os.MkdirAll(filepath.Dir(*out), 0o755); err == nil {
		err = os.WriteFile(tmp, buf.Bytes(), 0o644)
	}
	if err == nil {
		err = os.Rename(tmp, *out)
	}
	if err != nil {
		fmt.Fprintf(os.Stderr, "landgen: %v\n", err)
		os.Exit(1)
	}
	fmt.Printf("landgen: %d rings, %d bytes -> %s\n", len(land.Rings), buf.Len(), *out)
}
