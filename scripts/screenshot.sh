#!/usr/bin/env bash
# Starts the real program under Xvfb and uses it as a person would, by mouse and
# keyboard: "Image", a picture drawn here typed into the file dialog, "New codebook",
# "Process", the pointer over a preview cell. Then saves a PNG of the window (default
# docs/screenshot.png); then opens View > Zoom... from the menu bar by keyboard, points
# at the preview again and saves a PNG of the zoom window (default docs/zoom.png).
# Builds into build/ (or $BUILD) when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screenshot.png}
zoom_out=${2:-docs/zoom.png}
build=${BUILD:-build}
[ -x "$build/ui/vorn-quantizer" ] || bash scripts/setup.sh dev

bash scripts/install-packages.sh xvfb xdotool imagemagick

source scripts/xvfb-session.sh
start_display shot


# A landscape larger than the view, so the scroll bars have somewhere to go.
picture="$work/mountains.jpg"
convert -size 480x300 gradient:'#283c78-#fadcaa' \
  -fill '#fffae6' -draw 'circle 230,70 264,70' \
  -fill '#3c463c' -draw 'polygon 0,170 90,95 160,150 260,80 400,175 480,130 480,300 0,300' \
  -fill '#191e19' -draw 'rectangle 0,190 480,300' \
  -fill '#c8c8be' -draw 'rectangle 20,160 50,190' -draw 'rectangle 70,164 100,190' \
  -draw 'rectangle 120,168 150,190' -draw 'rectangle 170,172 200,190' -quality 92 "$picture"

start_program

# Positions in the client area, from the window's layout.
at() { xdotool mousemove $((X + $1)) $((Y + menu + $2)); sleep 0.2; }
press() { at "$1" "$2"; xdotool click 1; sleep "${3:-0.5}"; }

press 324 356 1.5                      # "Image"
xdotool key ctrl+a type --delay 10 "$picture"
xdotool key Return
sleep 1.5
press 64 472                           # "New codebook"
press 208 544                          # "Process"
at $((376 + 8 + 132)) $((80 + 8 + 92)) # over a preview cell: its twin is boxed in the result

mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out"
echo "wrote $out"

# View > Zoom...: the window focused by a click on its menu bar, then View by its mnemonic,
# which opens with its first item, Zoom, chosen.
at 18 $((10 - menu))
xdotool click 1
sleep 0.5
xdotool key Escape
sleep 0.3
xdotool key alt+v
sleep 0.3
xdotool key Return
zoom=""
for _ in $(seq 50); do
  zoom=$(xdotool search --onlyvisible --name '^Zoom$' 2>/dev/null | head -n 1) && [ -n "$zoom" ] && break
  sleep 0.1
done
[ -n "$zoom" ] || { echo "the zoom window did not come up" >&2; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$zoom")"
# Over the zoomed preview at view pixel (212, 60), the moon: the same cell is boxed in the
# zoomed result (the views sit 20 and 54 pixels into the window at 2x).
xdotool mousemove $((X + 20 + 2 * 212)) $((Y + 54 + 2 * 60))
sleep 0.5
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$zoom_out"
echo "wrote $zoom_out"
