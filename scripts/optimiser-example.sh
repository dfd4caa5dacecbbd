#!/usr/bin/env bash
# The README's worked example of Codebook > Optimise: draws a picture with ImageMagick, runs
# vorn-batch on it (greedy New and Process, then Optimise to the same number of slots, then
# to 256), prints each --stats, and writes docs/optimiser-results.png (greedy | optimised)
# and docs/optimiser-errors.png (their error views). Builds into build/ (or $BUILD) when
# vorn-batch is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
[ -x "$build/batch/vorn-batch" ] || bash scripts/setup.sh dev
bash scripts/install-packages.sh imagemagick
work=$(mktemp -d /tmp/vorn-example.XXXX)
trap 'rm -rf "$work"' EXIT

convert -size 320x200 -seed 11 plasma:grey30-grey80 -blur 0x1 \( -size 320x200 gradient:'#203050-#e0d0b0' \) \
  -compose multiply -composite -fill '#f8f0d0' -draw 'circle 240,50 262,50' \
  -fill '#182010' -draw 'polygon 0,200 60,120 130,170 210,100 320,160 320,200' \
  -fill '#e8e8e8' -font DejaVu-Sans-Bold -pointsize 22 -annotate +12+190 'VORN' "$work/dusk.png"

batch="$build/batch/vorn-batch"
filled=$("$batch" --open "$work/dusk.png" --new --process --stats | sed -n 's/^slots not empty: //p')
"$batch" --open "$work/dusk.png" --new --process --stats \
  --save-view result "$work/greedy.png" --save-view error "$work/greedy-error.png" \
  --optimise "$filled" --stats --save-view result "$work/fitted.png" --save-view error "$work/fitted-error.png" \
  --report "$work/report.json" --optimise 256 --stats
convert "$work/greedy.png" "$work/fitted.png" +append docs/optimiser-results.png
convert "$work/greedy-error.png" "$work/fitted-error.png" +append docs/optimiser-errors.png
echo "wrote docs/optimiser-results.png and docs/optimiser-errors.png"
