#!/usr/bin/env bash
# Builds the evaluation set in a folder (default build/photos), never in the repository: real
# pictures from Debian packages, fetched with `apt-get download` and unpacked there, plus a few
# drawn here with ImageMagick. Each picture is named NN-KIND-name, KIND one of people, text
# (scanned and typeset pages), line (line art and diagrams), dark (dark scenes), texture and
# photo, and is scaled to fill 640 x 400 and cropped to it (wide/), and to 320 x 200 (view/).
# Pictures with an odd NN form the held-out half (see bench/EvaluationSet.h); as NN counts up
# through each kind in turn, every kind falls into both halves.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/photos}
bash scripts/install-packages.sh imagemagick ghostscript
mkdir -p "$out/debs" "$out/unpacked" "$out/wide" "$out/view" "$out/drawn"
(cd "$out/debs" && apt-get download ukui-wallpapers mate-backgrounds lomiri-wallpapers lomiri-wallpapers-16.04 \
  lomiri-wallpapers-20.04 gnome-backgrounds plasma-workspace-wallpapers python3-skimage \
  ghostscript-doc opencv-doc >/dev/null 2>&1)
for deb in "$out"/debs/*.deb; do dpkg-deb -x "$deb" "$out/unpacked"; done
data="$out/unpacked/usr/lib/python3/dist-packages/skimage/data"
cv="$out/unpacked/usr/share/doc/opencv-doc/examples/data"
drawn="$out/drawn"

# Pages of a typeset manual, as a scanner would see them: greyed, a little blurred and noisy.
pdf="$out/unpacked/usr/share/doc/ghostscript/GS9_Color_Management.pdf"
for page in 1 3 5 8; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r110 -dFirstPage=$page -dLastPage=$page \
    -sOutputFile="$drawn/manual-page$page.png" "$pdf"
done
convert "$drawn/manual-page3.png" -colorspace gray -blur 0x0.6 -attenuate 0.4 +noise Gaussian \
  "$drawn/manual-page3-scanned.png"
convert -size 640x400 xc:white -font DejaVu-Sans -pointsize 44 -fill black \
  -annotate +30+120 'Character sets' -annotate +30+220 'fitted to pictures' -annotate +30+320 '0123456789' \
  "$drawn/headline.png"
convert -size 640x400 xc:'#f4f0e6' -font DejaVu-Serif -pointsize 17 -fill '#202020' -annotate +24+40 \
  "$(printf 'A screen of forty by twenty-five characters holds a picture\nwhen its characters are chosen for it. Each is four fat\npixels wide and eight rows high, in four greys, and a set\nholds two hundred and fifty-six of them. Small type like\nthis is what a viewer reads first and forgives least.\n\n    0123456789  ABCDEFGHIJKLM  abcdefghijklm')" \
  "$drawn/small-type.png"
convert -size 640x400 xc:black -font DejaVu-Sans-Mono -pointsize 20 -fill '#d0d0d0' -annotate +20+40 \
  "$(printf '$ vorn-batch --open photo.jpg --new --process\n  --save-codebook chars.raw --save-screen screen.raw\nSaved chars.raw, 2048 bytes\nSaved screen.raw, 1000 bytes\n$ _')" \
  "$drawn/terminal.png"

# Line art and diagrams.
convert -size 640x400 xc:white -stroke black -strokewidth 3 -fill none \
  -draw 'circle 160,200 160,80' -draw 'rectangle 320,80 600,320' -draw 'line 40,380 600,40' \
  -draw 'polyline 340,300 400,120 460,300 520,120 580,300' -strokewidth 1 -draw 'ellipse 160,200 110,40 0,360' \
  "$drawn/shapes.png"
convert -size 640x400 xc:white -stroke '#303030' -strokewidth 2 -fill none \
  -draw 'path "M 20,380 C 120,20 220,20 320,200 S 520,380 620,20"' -draw 'line 0,200 640,200' \
  -draw 'line 320,0 320,400' "$drawn/curves.png"

# Textures and dark scenes drawn here.
convert -size 640x400 -seed 7 plasma:fractal "$drawn/plasma.png"
convert -size 640x400 pattern:checkerboard -blur 0x3 "$drawn/checker.png"
convert -size 640x400 -seed 5 xc: +noise Random -colorspace gray -blur 0x2 -normalize "$drawn/grain.png"

sources=()
add() { [ -f "$2" ] && sources+=("$1:$2"); return 0; }
for f in "$data/astronaut.png" "$data/camera.png" "$cv/messi5.jpg" "$cv/basketball1.png"; do add people "$f"; done
for f in "$drawn"/manual-page1.png "$drawn"/manual-page3-scanned.png "$drawn"/manual-page5.png \
         "$drawn"/manual-page8.png "$drawn"/headline.png "$drawn"/small-type.png "$drawn"/terminal.png \
         "$data/page.png" "$data/text.png" "$data/bw_text.png" "$cv/imageTextN.png" "$cv/text_defocus.jpg" \
         "$cv/notes.png" "$cv/sudoku.png"; do add text "$f"; done
for f in "$data/horse.png" "$data/logo.png" "$data/phantom.png" "$drawn/shapes.png" "$drawn/curves.png" \
         "$data/cell.png" "$cv/pic1.png" "$cv/pic3.png" "$cv/pic5.png" "$cv/ellipses.jpg" "$cv/digits.png" \
         "$cv/cards.png"; do add line "$f"; done
for f in "$data/hubble_deep_field.jpg" "$data/moon.png" "$data/retina.jpg" "$data/microaneurysms.png"; do
  add dark "$f"
done
for f in "$data/brick.png" "$data/grass.png" "$data/gravel.png" "$drawn/plasma.png" "$drawn/checker.png" \
         "$drawn/grain.png" "$cv/starry_night.jpg" "$cv/graf1.png" "$cv/baboon.jpg"; do add texture "$f"; done
for f in chelsea coffee coins rocket motorcycle_left ihc clock_motion color; do
  for e in png jpg; do add photo "$data/$f.$e"; done
done
for f in fruits building butterfly home aero1 leuvenA chicky_512 apple squirrel_cls smarties; do
  for e in png jpg; do add photo "$cv/$f.$e"; done
done
walls=()
while IFS= read -r f; do walls+=("$f"); done < <(find "$out/unpacked/usr/share" -type f \( -iname '*.jpg' -o -iname '*.png' \) \
  -size +100k ! -name '*[0-9]x[0-9]*' ! -path '*skimage*' ! -path '*/doc/*' | sort)
# Every fifth wallpaper darkened to a night, as a dark scene of a real photograph.
for i in "${!walls[@]}"; do
  if [ $((i % 5)) -eq 2 ]; then
    night="$drawn/night-$(basename "${walls[$i]%.*}").png"
    convert "${walls[$i]}[0]" -resize '640x400^' -gravity center -extent 640x400 -modulate 45,70 -gamma 0.7 "$night"
    add dark "$night"
  else
    add photo "${walls[$i]}"
  fi
done

i=0
rm -f "$out"/wide/*.png "$out"/view/*.png
for entry in "${sources[@]}"; do
  kind=${entry%%:*}
  f=${entry#*:}
  name=$(printf '%02d-%s-%s' "$i" "$kind" "$(basename "${f%.*}" | tr -c 'A-Za-z0-9\n' '-')")
  convert "$f[0]" -auto-orient -background black -flatten -resize '640x400^' -gravity center -extent 640x400 -strip \
    "$out/wide/$name.png"
  convert "$out/wide/$name.png" -resize 320x200 "$out/view/$name.png"
  i=$((i + 1))
done
echo "$i pictures in $out/wide and $out/view"
