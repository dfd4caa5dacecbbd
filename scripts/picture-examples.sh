#!/usr/bin/env bash
# Makes the README's two pictures of one photograph, source view beside preview:
# docs/picture-actual.png (Actual size, the start-up options) and docs/picture-fit.png
# (Fit, Auto levels, Floyd-Steinberg), through vorn-batch. The photograph comes from
# Debian's mate-backgrounds package, which scripts/fetch-photos.sh fetches and unpacks
# under build/photos at run time.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD:-build}
[ -x "$build/batch/vorn-batch" ] || bash scripts/setup.sh dev
bash scripts/install-packages.sh imagemagick

photos=build/photos
photo=$photos/unpacked/usr/share/backgrounds/mate/nature/Dune.jpg
[ -f "$photo" ] || bash scripts/fetch-photos.sh "$photos"

work=$(mktemp -d /tmp/vorn-examples.XXXX)
trap 'rm -rf "$work"' EXIT
example() {  # name, then the options before --open
  local name=$1; shift
  "$build/batch/vorn-batch" "$@" --open "$photo" --save-view source "$work/source.png" \
    --save-view preview "$work/preview.png"
  convert "$work/source.png" "$work/preview.png" +append -strip "docs/picture-$name.png"
}
example actual
example fit --frame fit --auto-levels --dither floyd-steinberg
echo "docs/picture-actual.png and docs/picture-fit.png from $photo"
