#!/bin/sh
# Draws the application icon at the usual sizes from the leaf mark
# (assets/images/login_logo.png) with ImageMagick. Run from this folder; the
# results are committed.
set -e
for size in 16 24 32 48 64 128 256 512; do
  convert ../../assets/images/login_logo.png -resize "${size}x${size}" -strip "PNG32:torvela-$size.png"
done
