#!/usr/bin/env bash
# The screens overview as the README shows it: an animated GIF drawn here with ImageMagick is
# turned into screens by vorn-batch --process-each and saved as a project, the real program
# opens that project under Xvfb, View > Screens... is opened from the menu bar by mouse and
# keyboard, screen 5 is clicked, and a PNG of the overview is saved (default docs/screens.png).
# Builds into build/ (or $BUILD) when the program is missing.
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-docs/screens.png}
build=${BUILD:-build}
[ -x "$build/ui/vorn-quantizer" ] || bash scripts/setup.sh dev

bash scripts/install-packages.sh xvfb xdotool imagemagick

source scripts/xvfb-session.sh
start_display screens

# Twelve frames: a ball rolling over a sky whose light turns.
for i in $(seq 0 11); do
  convert -size 640x400 gradient:'#000010-#fff0d0' -distort SRT "$((i * 8))" \
    -fill '#fffae6' -draw "circle $((80 + i * 45)),$((300 - i * 8)) $((120 + i * 45)),$((300 - i * 8))" \
    -fill '#101010' -draw 'rectangle 0,330 640,400' -fill '#808080' -draw 'rectangle 0,330 640,340' "$work/frame$(printf %02d "$i").png"
done
convert -delay 8 -loop 0 "$work"/frame*.png "$work/rolling.gif"
"$build/batch/vorn-batch" --frame fit --open "$work/rolling.gif" --new --process-each "$work/rolling.gif" \
  --optimise 256 --save-project "$work/rolling.vorn"


start_program "$work/rolling.vorn"

# The View menu opened by a click on its title, then its second item.
xdotool mousemove $((X + 198)) $((Y + 10)); sleep 0.2
xdotool click 1
sleep 0.5
xdotool key --delay 250 Down Down Return
screens=""
for _ in $(seq 50); do
  screens=$(xdotool search --onlyvisible --name '^Screens$' 2>/dev/null | head -n 1) && [ -n "$screens" ] && break
  sleep 0.1
done
[ -n "$screens" ] || { import -window root /tmp/vorn-screens-failed.png; echo "the screens window did not come up" >&2; exit 1; }
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$screens")"
# Screen 5: the sixth tile of the first row (tiles 104 pixels apart, the grid 11 pixels in).
xdotool mousemove $((X + 11 + 5 * 104 + 52)) $((Y + 11 + 30))
xdotool click 1
sleep 0.5
mkdir -p "$(dirname "$out")"
import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$out"
echo "wrote $out"
