#!/bin/sh
# Draws the bundled pictures with ImageMagick: the leaf mark shown by the
# splash and sign-in screens, and the avatar shown for users without a photo.
# Run from this folder; the results are committed.
set -e
convert -size 512x512 xc:none \
  -fill '#003B46' -stroke none \
  -draw "translate 256,256 rotate 35 path 'M 0,-210 C 150,-150 175,60 0,190 C -175,60 -150,-150 0,-210 Z'" \
  -fill '#66A5AD' -draw "translate 256,256 rotate 35 path 'M 0,-170 C 105,-120 125,40 0,150 Z'" \
  -stroke white -strokewidth 14 -fill none \
  -draw "stroke-linecap round translate 256,256 rotate 35 path 'M 0,-150 L 0,235'" \
  -strokewidth 9 \
  -draw "stroke-linecap round translate 256,256 rotate 35 path 'M 0,-60 L -70,-110 M 0,10 L -95,-45 M 0,80 L -90,30 M 0,-60 L 70,-110 M 0,10 L 95,-45 M 0,80 L 90,30'" \
  -depth 8 -strip PNG32:login_logo.png
convert -size 256x256 xc:'#E0EBED' \
  -fill '#66A5AD' -draw "circle 128,100 128,52" -draw "ellipse 128,250 88,90 180,360" \
  -strip default_avatar.gif
