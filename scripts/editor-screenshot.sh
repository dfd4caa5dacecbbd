#!/usr/bin/env bash
# Starts the real program under Xvfb and touches a converted picture up by hand, as a person
# would: the picture opened from the command line, "New codebook", "Process", slot 3 chosen
# in the codebook view and dragged across the result, then a double-click on slot 3 opens
# the character editor, set beside the window, where a stroke of each button repaints the
# slot (and every cell naming it). Saves the window and the editor side by side as a PNG
# (default docs/editor.png). Builds into build/ (or $BUILD) when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/editor.png}
build=${BUILD:-build}
[ -x "$build/ui/vorn-quantizer" ] || bash scripts/setup.sh dev

bash scripts/install-packages.sh xvfb xdotool imagemagick

source scripts/xvfb-session.sh
start_display editor


picture="$work/mountains.jpg"
convert -size 480x300 gradient:'#283c78-#fadcaa' \
  -fill '#fffae6' -draw 'circle 230,70 264,70' \
  -fill '#3c463c' -draw 'polygon 0,170 90,95 160,150 260,80 400,175 480,130 480,300 0,300' \
  -fill '#191e19' -draw 'rectangle 0,190 480,300' -quality 92 "$picture"

start_program "$picture"
wx=$X wy=$Y wwidth=$WIDTH wheight=$HEIGHT

# Positions in the client area, from the window's layout: the codebook view's slots at
# (8, 344), the result's view pixels at (384, 312).
at() { xdotool mousemove $((wx + $1)) $((wy + menu + $2)); sleep 0.15; }
press() { at "$1" "$2"; xdotool click 1; sleep "${3:-0.5}"; }
slot3() { at $((8 + 8 * 3 + 3)) $((344 + 3)); }

press 64 472 1                # "New codebook"
press 208 544 1               # "Process"
slot3
xdotool click 1
sleep 0.3
# A drag across the result, down the hills: every cell passed takes slot 3.
at $((384 + 40)) $((312 + 150))
xdotool mousedown 1
for x in 60 90 130 170 200 240; do at $((384 + x)) $((312 + 150 + (x - 40) / 8)); done
xdotool mouseup 1
sleep 0.3

slot3
xdotool click --repeat 2 --delay 80 1
editor=""
for _ in $(seq 50); do
  editor=$(xdotool search --onlyvisible --name '^Character' 2>/dev/null | head -n 1) && [ -n "$editor" ] && break
  sleep 0.1
done
[ -n "$editor" ] || { echo "the character editor did not come up" >&2; exit 1; }
xdotool windowmove "$editor" $((wx + wwidth + 12)) "$wy"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$editor")"
ex=$X ey=$Y ewidth=$WIDTH
# The fat pixels from (11, 11) of the editor, 40 x 20 screen pixels each: a stroke of the
# left button (grey 3) down the first column and along the bottom row, then one of the
# right button (grey 0) round the middle.
fat() { xdotool mousemove $((ex + 11 + 40 * $1 + 20)) $((ey + 11 + 20 * $2 + 10)); sleep 0.1; }
fat 0 0
xdotool mousedown 1
for row in 1 2 3 4 5 6 7; do fat 0 "$row"; done
for column in 1 2 3; do fat "$column" 7; done
xdotool mouseup 1
fat 1 2
xdotool mousedown 3
fat 2 2
fat 2 4
fat 1 4
xdotool mouseup 3
sleep 0.3
at $((384 + 100)) $((312 + 150))  # the status line names the cell under the pointer

mkdir -p "$(dirname "$out")"
import -window root -crop "$((wwidth + 12 + ewidth))x${wheight}+${wx}+${wy}" +repage -strip "$out"
echo "wrote $out"
