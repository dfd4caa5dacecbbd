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
