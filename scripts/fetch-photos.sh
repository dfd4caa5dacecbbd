#!/usr/bin/env bash
# Builds the evaluation set in a folder (default build/photos), never in the repository: real
# pictures from Debian packages, fetched with `apt-get download` and unpacked there, plus a few
# drawn here with ImageMagick. Each picture is named NN-KIND-name, KIND one of people, text
# (scanned and typeset pages), line (line art and diagrams), dark (dark scenes), texture and
# photo, and is scaled to fill 640 x 400 and cropped to it (wide/), and to 320 x 200 (view/).
# Pictures with an odd NN form the held-out half (see bench/EvaluationSet.h); as NN counts up
# through each kind in turn, every kind falls into both halves. Numbers 0..120 keep the
# pictures they always had; later ones were added after, from packages unpacked apart (more/)
# so the first ones' list stays as it was. A package the archive no longer has is skipped
# with a note, and the rest go on; a second run fetches and unpacks nothing again.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build/photos}
bash scripts/install-packages.sh imagemagick ghostscript fonts-urw-base35
mkdir -p "$out/debs" "$out/unpacked" "$out/more-debs" "$out/more" "$out/wide" "$out/view" "$out/drawn"
# Each package once into folder/debs and unpacked into folder/unpacked; one that cannot be had
# is said and skipped.
fetch() {
  local debs=$1 unpacked=$2 p
  shift 2
  for p in "$@"; do
    if ! compgen -G "$debs/${p}_*.deb" >/dev/null; then
      (cd "$debs" && apt-get download "$p" >/dev/null 2>&1) ||
        { echo "fetch-photos: package $p is not to be had; its pictures are left out" >&2; continue; }
    fi
    local deb
    deb=$(compgen -G "$debs/${p}_*.deb" | head -n 1)
    [ -e "$unpacked/.$p" ] || { dpkg-deb -x "$deb" "$unpacked" && touch "$unpacked/.$p"; }
  done
}
fetch "$out/debs" "$out/unpacked" ukui-wallpapers mate-backgrounds lomiri-wallpapers lomiri-wallpapers-16.04 \
  lomiri-wallpapers-20.04 gnome-backgrounds plasma-workspace-wallpapers python3-skimage ghostscript-doc opencv-doc
fetch "$out/more-debs" "$out/more" python-matplotlib-data wesnoth-1.16-data imagemagick-6-doc asymptote-doc gnuplot-doc
data="$out/unpacked/usr/lib/python3/dist-packages/skimage/data"
cv="$out/unpacked/usr/share/doc/opencv-doc/examples/data"
drawn="$out/drawn"

# Pages of a typeset manual, as a scanner would see them: greyed, a little blurred and noisy.
pdf="$out/unpacked/usr/share/doc/ghostscript/GS9_Color_Management.pdf"
for page in 1 3 5 8; do
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r110 -dFirstPage=$page -dLastPage=$page \
    -sOutputFile="$drawn/manual-page$page.png" "$pdf"
done
convert "$drawn/manual-page3.png" -colorspace gray -blur 0x0.6 -seed 3 -attenuate 0.4 +noise Gaussian \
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
    convert -quiet "${walls[$i]}[0]" -resize '640x400^' -gravity center -extent 640x400 -modulate 45,70 -gamma 0.7 "$night"
    add dark "$night"
  else
    add photo "${walls[$i]}"
  fi
done

# Pictures added after the first 121, numbered after them.
more="$out/more"
pick() { find "$more" -path "*/$1" -print -quit; }
font() { find /usr/share/fonts -name "$1" -print -quit; }
wes=$(dirname "$(pick 'images/story/landscape-castle.jpg')")/..
imdoc=$(dirname "$(pick 'html/images/wizard.png')")
asy=$(pick 'asymptote/asymptote.pdf')

# People: a photograph, and painted portraits standing before a painted landscape, one or two.
scene() {
  local name=$1 back=$2 left=$3 right=${4:-}
  [ -f "$wes/story/$back" ] && [ -f "$left" ] || return 0
  local args=("$wes/story/$back" -resize '640x400^' -gravity center -extent 640x400 -blur 0x2 -modulate 85)
  if [ -z "$right" ]; then
    args+=(\( "$left" -resize x390 \) -gravity south -composite)
  elif [ -f "$right" ]; then
    args+=(\( "$left" -resize x370 \) -gravity southwest -geometry +0+0 -composite
           \( "$right" -resize x370 -flop \) -gravity southeast -geometry +0+0 -composite)
  fi
  convert "${args[@]}" "$drawn/$name.png"
}
p="$wes/portraits"
scene peasant landscape-plain.jpg "$p/humans/peasant.png"
scene mage landscape-castle.jpg "$p/humans/mage+female.png"
scene lady landscape-coast.jpg "$p/elves/lady.png"
scene general landscape-battlefield_nohumans.jpg "$p/humans/general.png"
scene dwarf-lord landscape-mountains-01.jpg "$p/dwarves/lord.png"
scene sorceress swamp-02.jpg "$p/elves/sorceress.png"
scene lieutenant-outlaw landscape-hills-01.jpg "$p/humans/lieutenant.png" "$p/humans/outlaw+female.png"
scene marshal-mage landscape-bridge.jpg "$p/humans/marshal.png" "$p/humans/mage-white+female.png"
scene duelist-huntsman landscape-hills-02.jpg "$p/humans/duelist.png" "$p/humans/huntsman.png"
scene thief-spearman landscape-mountains-03.jpg "$p/humans/thief.png" "$p/humans/spearman.png"
for who in konrad delfador; do scene "$who" landscape-mountains-04.jpg "$(pick "portraits/$who.png")"; done

# Text: typeset manuals' pages (one as scanned), a reference card, and pages set here in
# the fonts the archive ships for PostScript, each a different kind of page.
page() {  # PDF page resolution name [crop, in pixels at that resolution]
  [ -f "$1" ] || return 0
  gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -r"$3" -dFirstPage="$2" -dLastPage="$2" \
    -sOutputFile="$drawn/$4.png" "$1"
  [ -z "${5:-}" ] || convert -quiet "$drawn/$4.png" -crop "$5" +repage "$drawn/$4.png"
}
gnuplot=$(pick 'gnuplot/gnuplot.pdf')
page "$gnuplot" 25 110 gnuplot-page25
page "$gnuplot" 38 110 gnuplot-table
page "$gnuplot" 60 110 gnuplot-page60
page "$asy" 7 110 asymptote-page7
page "$asy" 45 110 asymptote-index
page "$(pick 'asymptote/asyRefCard.pdf')" 1 150 asymptote-card
page "$pdf" 2 110 manual-page2
page "$pdf" 10 110 manual-page10
convert "$drawn/manual-page10.png" -colorspace gray -rotate 1.2 -blur 0x0.8 -seed 4 -attenuate 0.6 +noise Gaussian \
  -level 8%,92% "$drawn/manual-page10.png"
typeset() {  # name font size paper ink text
  local f
  f=$(font "$2")
  [ -n "$f" ] || return 0
  convert -size 640x400 xc:"$4" -font "$f" -pointsize "$3" -fill "$5" -annotate +28+44 "$6" "$drawn/$1.png"
}
typeset letter URWBookman-Light.otf 17 '#fbf8f0' '#1c1c1c' "$(printf 'Dear Ada,\n\nThe pictures arrived on Tuesday, all but the one of the\nharbour, which the post office says is still on its way.\nI have pinned the others above the desk. The lighthouse\nlooks as it did when we were children, only smaller.\n\nWith love, and thanks for remembering,\n                                                  Margaret')"
typeset column NimbusRoman-Regular.otf 13 white black "$(printf 'TOWN NOTES\n\nThe council met on Monday evening to hear the plans for the new library,\nwhich will stand where the old grain store stood until the fire of last\nspring. Work is to begin in April if the weather allows. The reading room\nwill face the square, with tall windows on three sides, and the children'"'"'s\nshelves will have a room of their own at the back, away from the road.\n\nMarket day moves to Thursday for the month of May, while the square is\nrepaved. Stall holders are asked to bring their own awnings, as the old\nones have gone to be mended. The fish stall will be beside the fountain.\n\nThe choir gives its summer concert in the chapel on the last Sunday of\nJune. Tickets from the baker, the post office and at the door.')"
typeset timetable NimbusMonoPS-Regular.otf 15 '#f2f2f2' '#101010' "$(printf 'DEPARTURES            PLATFORM   TIME    NOTE\n-------------------------------------------\nHarbour Road              1    07:42   \nNorth Bridge              3    07:55   late 4 min\nUniversity                2    08:10   \nAirport (via Centre)      4    08:21   \nMarket Square             1    08:36   \nOld Mill                  2    08:50   cancelled\nHospital                  3    09:05   \nRiverside Park            4    09:18   \nStation Hotel             1    09:30   \nLast train              4    23:47   Sat only')"
typeset poster URWGothic-Demi.otf 48 '#202020' '#f0f0f0' "$(printf 'SUMMER FAIR\n\nSaturday 14 June\nfrom ten till four')"
typeset fineprint C059-Roman.otf 11 white '#202020' "$(printf 'Conditions of use. The device must be kept dry and away from open flame. Do not leave it in direct\nsunlight or in a closed car. Clean only with a soft cloth; solvents damage the finish. The battery\nlasts about four hundred charges, after which it holds less than it did; it may be replaced by any\nservice agent. Opening the case other than at the battery cover ends the guarantee. The guarantee\ncovers faults of making for two years from the day of purchase and does not cover wear, damage by\nfalling, water or heat, or repairs made elsewhere. Keep the receipt: it is needed for any claim.\n\nTechnical data. Weight 240 g. Size 120 x 64 x 18 mm. Charging 5 V, 1 A, about two hours from empty.\nWorking temperature 0 to 40 degrees. Storage -10 to 50 degrees, humidity below 80 per cent.\n\nDisposal. This product must not be put out with household waste. Take it to a collection point\nfor electrical goods, where its materials will be recovered. Ask your council where the nearest is.')"
typeset greeting Z003-MediumItalic.otf 40 '#fff8ec' '#2a1a10' "$(printf 'With all good wishes\nfor the New Year\n\n        from all of us')"

# Line art: figures of a typeset manual (cropped to them), a parchment map, clip art and
# cartoons of an image toolkit's pages.
page "$asy" 26 144 asymptote-disc 800x600+240+140
page "$asy" 27 144 asymptote-bezier 800x300+220+690
page "$asy" 50 144 asymptote-hatches 640x200+240+320
page "$asy" 98 144 asymptote-ticks 760x940+240+60
page "$asy" 99 144 asymptote-geometry 800x600+240+40

sources_more=()
more_add() { [ -f "$2" ] && sources_more+=("$1:$2"); return 0; }
for f in "$(pick 'sample_data/grace_hopper.jpg')" "$drawn"/{peasant,mage,lady,general,dwarf-lord,sorceress}.png \
         "$drawn"/{lieutenant-outlaw,marshal-mage,duelist-huntsman,thief-spearman,konrad,delfador}.png; do
  more_add people "$f"
done
for f in "$drawn"/{gnuplot-page25,gnuplot-table,gnuplot-page60,asymptote-page7,asymptote-index,asymptote-card}.png \
         "$drawn"/{manual-page2,manual-page10,letter,column,timetable,poster,fineprint,greeting}.png \
         "$cv/imageTextR.png" "$cv/text_motion.jpg" "$cv/licenseplate_motion.jpg"; do
  more_add text "$f"
done
for f in "$drawn"/{asymptote-disc,asymptote-bezier,asymptote-hatches,asymptote-ticks,asymptote-geometry}.png \
         "$cv/pic2.png" "$cv/pic4.png" "$cv/pic6.png" "$cv/detect_blob.png" "$imdoc/wizard.png" "$imdoc/arc.png" \
         "$imdoc/piechart.png" "$(pick 'sample_data/Minduka_Present_Blue_Pack.png')" "$wes/maps/wesnoth.png"; do
  more_add line "$f"
done
for f in grim-altar swamp-01; do
  [ -f "$wes/story/$f.jpg" ] || continue
  convert "$wes/story/$f.jpg" -resize '640x400^' -gravity center -extent 640x400 -modulate 45,70 -gamma 0.7 \
    "$drawn/night-$f.png"
  more_add dark "$drawn/night-$f.png"
done
more_add dark "$imdoc/objects.jpg"
# Textures: a stone tile and two of the toolkit's fill patterns, enlarged, repeated over the picture.
[ -f "$imdoc/granite.png" ] && convert -size 640x400 tile:"$imdoc/granite.png" "$drawn/granite.png"
for f in fishscales verticalbricks; do
  [ -f "$imdoc/patterns/$f.png" ] && convert "$imdoc/patterns/$f.png" -scale 400% "$drawn/tile.png" &&
    convert -size 640x400 tile:"$drawn/tile.png" "$drawn/$f.png"
done
for f in "$drawn"/{granite,fishscales,verticalbricks}.png; do more_add texture "$f"; done
for f in "$wes"/story/{swamp-03,landscape-bridge_sun,landscape-battlefield,landscape-mountains-05}.jpg \
         "$wes/maps/titlescreen.png" "$imdoc/bluebells_clipped.jpg"; do
  more_add photo "$f"
done
sources+=("${sources_more[@]}")

i=0
rm -f "$out"/wide/*.png "$out"/view/*.png
for entry in "${sources[@]}"; do
  kind=${entry%%:*}
  f=${entry#*:}
  name=$(printf '%02d-%s-%s' "$i" "$kind" "$(basename "${f%.*}" | tr -c 'A-Za-z0-9\n' '-')")
  convert -quiet "$f[0]" -auto-orient -background black -flatten -resize '640x400^' -gravity center -extent 640x400 -strip \
    "$out/wide/$name.png"
  convert "$out/wide/$name.png" -resize 320x200 "$out/view/$name.png"
  i=$((i + 1))
done
echo "$i pictures in $out/wide and $out/view"
