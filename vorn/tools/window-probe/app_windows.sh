#!/bin/sh
# The demonstration and the application in real X11 windows: each window's pixels, read back at
# a given time, equal the headless snapshot of the same size, scale and time. Needs an X display
# (CI runs it under xvfb-run).
#   app_windows.sh BIN_DIR
set -eu
bin=$1
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: no X display (DISPLAY is not set; run under xvfb-run)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The application keeps its data under the home folder: a fresh one for the run.
export HOME="$tmp/home" WRENLY_HOME="$tmp/home/wrenly"
mkdir -p "$HOME"

same() {
  name=$1; shift
  VORN_WINDOW_CAPTURE="$tmp/$name-window.png" "$@" >/dev/null
  "$@" --snap "$tmp/$name-snap.png" >/dev/null
  a=$("$bin/png-digest" "$tmp/$name-window.png")
  b=$("$bin/png-digest" "$tmp/$name-snap.png")
  [ "$a" = "$b" ] || { echo "$name: window picture $a differs from the snapshot's $b"; exit 1; }
  echo "$name: the window shows the snapshot"
}

same demo "$bin/vorn-demo" --size 640x400 --scale 1 --at 2
same wrenly "$bin/wrenly-app" --scene home --size 960x640 --scale 1 --at 2
