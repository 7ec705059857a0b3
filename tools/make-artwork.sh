#!/usr/bin/env bash
# Draws the page's two images into resources/app/: the 128x128 icon and the 900x383 title
# (Kelomi下载 in blue lettering on a pale blue brush stroke, transparent background).
# The PNGs are committed; the build does not run this. Needs ImageMagick and a CJK font.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/lib.sh
install_missing make-artwork imagemagick fonts-noto-cjk
convert=/usr/bin/convert
font=$(fc-list ':lang=zh-cn:style=Bold' file | grep -i 'SansCJK' | head -n 1 | cut -d: -f1)
[ -n "$font" ] || font=$(fc-list ':lang=zh-cn' file | head -n 1 | cut -d: -f1)
out=resources/app

# Icon: a blue rounded tile with a white "K" and a small down arrow.
"$convert" -size 128x128 xc:none \
  -fill 'rgb(41,138,230)' -draw 'roundrectangle 4,4 123,123 24,24' \
  -font "$font" -fill white -pointsize 84 -gravity center -annotate +0-8 'K' \
  -fill white -draw 'polygon 48,100 80,100 64,118' \
  -strip "$out/82.png"

# Title: a pale blue brush stroke (a rough, soft band), then the lettering over it.
"$convert" -size 900x383 xc:none \
  -fill 'rgba(150,200,245,0.85)' -draw 'path "M 60,230 C 180,150 420,170 560,160 C 700,150 820,170 850,200 C 830,260 700,250 560,262 C 400,275 200,300 70,290 Z"' \
  -fill 'rgba(175,215,250,0.7)' -draw 'path "M 90,270 C 260,230 520,225 830,215 C 820,240 600,262 380,280 C 250,292 150,300 90,270 Z"' \
  -spread 3 -blur 0x2 \
  -font "$font" -fill 'rgb(20,80,190)' -stroke 'rgb(10,50,140)' -strokewidth 2 \
  -pointsize 150 -gravity center -annotate +0-10 'Kelomi下载' \
  -strip "$out/BiaoTi.png"
identify "$out/82.png" "$out/BiaoTi.png"
