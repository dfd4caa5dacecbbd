#!/usr/bin/env bash
# Builds the optimiser's evaluation set in a folder (default build/photos), never in the
# repository: real photographs and artwork from Debian wallpaper packages, fetched with
# `apt-get download` and unpacked there, plus pictures drawn here with ImageMagick. Each
# picture is scaled to fill 640 x 400 and cropped to it (wide/), and to 320 x 200 (view/).
# Names ending in an odd digit count form the held-out half (see bench/OptimiserEval.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/photos}
bash scripts/install-packages.sh imagemagick
mkdir -p "$out/debs" "$out/unpacked" "$out/wide" "$out/view"
(cd "$out/debs" && apt-get download ukui-wallpapers mate-backgrounds lomiri-wallpapers >/dev/null)
for deb in "$out"/debs/*.deb; do dpkg-deb -x "$deb" "$out/unpacked"; done

sources=()
while IFS= read -r f; do sources+=("$f"); done < <(find "$out/unpacked" -type f \( -iname '*.jpg' -o -iname '*.png' \) \
  -size +100k ! -name '*[0-9]x[0-9]*' | sort)

drawn="$out/drawn"
mkdir -p "$drawn"
convert -size 640x400 -seed 7 plasma:fractal "$drawn/plasma.png"
convert -size 640x400 radial-gradient:white-black "$drawn/radial.png"
convert -size 640x400 gradient:'#102040-#f0e0c0' -fill '#fffae6' -draw 'circle 300,120 350,120' \
  -fill '#203018' -draw 'polygon 0,400 120,210 260,330 400,180 640,400' "$drawn/landscape.png"
convert -size 640x400 xc:white -font DejaVu-Sans -pointsize 44 -fill black \
  -annotate +30+120 'Character sets' -annotate +30+220 'fitted to pictures' -annotate +30+320 '0123456789' \
  "$drawn/text.png"
convert -size 640x400 pattern:checkerboard -blur 0x3 "$drawn/checker.png"
convert rose: -resize 640x400\! "$drawn/rose.png"
convert -size 640x400 -seed 3 plasma:red-blue -swirl 180 "$drawn/swirl.png"
convert logo: -resize 640x400\! "$drawn/logo.png"
for f in "$drawn"/*.png; do sources+=("$f"); done

i=0
for f in "${sources[@]}"; do
  name=$(printf '%02d-%s' "$i" "$(basename "${f%.*}" | tr -c 'A-Za-z0-9\n' '-')")
  convert "$f[0]" -auto-orient -resize '640x400^' -gravity center -extent 640x400 -strip "$out/wide/$name.png"
  convert "$out/wide/$name.png" -resize 320x200 "$out/view/$name.png"
  i=$((i + 1))
done
echo "$i pictures in $out/wide and $out/view"
