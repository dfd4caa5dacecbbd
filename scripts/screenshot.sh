#!/usr/bin/env bash
# Starts the real window under Xvfb, lets the demo driver open a picture it draws itself,
# press "New codebook" and "Process", and saves a PNG of the screen (default
# docs/screenshot.png). Needs a build in build/ (or $BUILD) and ImageMagick's import.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
build=${BUILD:-build}
[ -x "$build/ui/vorn-quantizer-demo" ] || bash scripts/setup.sh "$build"
command -v import >/dev/null || { echo "ImageMagick's import is needed (apt-get install imagemagick)" >&2; exit 1; }

work=$(mktemp -d /tmp/vorn-demo.XXXX)
display=":$((90 + RANDOM % 400))"
Xvfb "$display" -screen 0 760x660x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
driver=""
cleanup() {
  [ -n "$driver" ] && kill "$driver" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done

DISPLAY=$display QT_QPA_PLATFORM=xcb "$build/ui/vorn-quantizer-demo" "$work" >"$work/driver.log" 2>&1 &
driver=$!
for _ in $(seq 100); do grep -q ready "$work/driver.log" 2>/dev/null && break; sleep 0.1; done
grep -q ready "$work/driver.log" || { echo "the window did not come up:" >&2; cat "$work/driver.log" >&2; exit 1; }
sleep 0.5
mkdir -p "$(dirname "$out")"
DISPLAY=$display import -window root -trim +repage -strip "$out"
echo "wrote $out"
