# Sourced by the screenshot scripts: a scratch folder in $work, a display of its own under
# Xvfb in $DISPLAY, and a trap that ends the program started as $app, Xvfb and the folder.
# start_display NAME [SIZE] makes the folder (/tmp/vorn-NAME.XXXX) and starts Xvfb.
xvfb="" app="" work=""
cleanup() {
  [ -n "$app" ] && kill "$app" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null || true
  [ -n "$work" ] && rm -rf "$work"
  return 0
}
trap cleanup EXIT

start_display() {
  work=$(mktemp -d "/tmp/vorn-$1.XXXX")
  local display=":$((90 + RANDOM % 400))"
  export DISPLAY=$display
  Xvfb "$display" -screen 0 "${2:-1600x1200x24}" -nolisten tcp >"$work/xvfb.log" 2>&1 &
  xvfb=$!
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}

# start_program ARGS... starts the window on $DISPLAY as $app and waits for it to show; then
# X, Y, WIDTH and HEIGHT hold its place and size, and menu how far the menu bar pushes the
# 714 x 577 client area down.
start_program() {
  QT_QPA_PLATFORM=xcb "$build/ui/vorn-quantizer" "$@" >"$work/app.log" 2>&1 &
  app=$!
  local window=""
  for _ in $(seq 100); do
    window=$(xdotool search --onlyvisible --name '^VORN Image Quantizer' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the window did not come up:" >&2; cat "$work/app.log" >&2; exit 1; }
  sleep 1
  eval "$(xdotool getwindowgeometry --shell "$window")"  # X, Y, WIDTH, HEIGHT
  menu=$((HEIGHT - 577))
}
