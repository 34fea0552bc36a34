#!/bin/sh
# The application's main window on the desktop's accessibility bus: it registers with the bus
# registry as a Vorn application, and a client's first call below it brings its whole tree. Needs
# an X display (CI runs it under xvfb-run); it starts a private session bus of its own, on which
# the accessibility bus and its registry start on demand.
#   app_a11y.sh BIN_DIR
set -u
bin=$1
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: no X display (DISPLAY is not set; run under xvfb-run)"
  exit 77
fi
bus_tools="gdbus python3"
. "$(cd "$(dirname "$0")" && pwd)/../a11y-probe/bus_session.sh"
. "$(cd "$(dirname "$0")" && pwd)/wait_display.sh"
own_display || { echo "no X display of its own could be started"; exit 1; }
tmp=$(mktemp -d)
export HOME="$tmp/home" WRENLY_HOME="$tmp/home/wrenly"
mkdir -p "$HOME"
app=""
fail() {
  echo "$1"
  sed 's/^/  app: /' "$tmp/app.err"
  [ -n "$app" ] && kill "$app" 2>/dev/null
  rm -rf "$tmp"
  exit 1
}
export VORN_A11Y_LOG=1 VORN_WINDOW_CAPTURE="$tmp/w.png"
start_app "$tmp/app.err" "$tmp/ready" "$bin/wrenly-app" --scene home --size 960x640 --scale 1 --at 8 || fail "the application never drew its first frame"
# Every answer of a call, or nothing when it failed.
ask() { gdbus call "$@" 2>/dev/null; }

address=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  address=$(ask --session --dest org.a11y.Bus --object-path /org/a11y/bus --method org.a11y.Bus.GetAddress |
            sed -n "s/^('\(.*\)',)$/\1/p")
  [ -n "$address" ] && break
  sleep 0.5
done
[ -n "$address" ] || fail "no accessibility bus"
# The registry lists one application per window; the main one is named after its title.
main=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  for name in $(ask --address "$address" --dest org.a11y.atspi.Registry --object-path /org/a11y/atspi/accessible/root \
                  --method org.a11y.atspi.Accessible.GetChildren | grep -o "':[0-9.]*'" | tr -d "'"); do
    title=$(ask --address "$address" --dest "$name" --object-path /org/a11y/atspi/accessible/root \
              --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Accessible Name)
    [ "$title" = "(<'Wrenly'>,)" ] && main=$name
  done
  [ -n "$main" ] && break
  sleep 0.5
done
[ -n "$main" ] || fail "the main window never registered with the registry"
toolkit=$(ask --address "$address" --dest "$main" --object-path /org/a11y/atspi/accessible/root \
            --method org.freedesktop.DBus.Properties.Get org.a11y.atspi.Application ToolkitName)
[ "$toolkit" = "(<'Vorn'>,)" ] || fail "toolkit name $toolkit"
role=$(ask --address "$address" --dest "$main" --object-path /org/a11y/atspi/accessible/1 \
         --method org.a11y.atspi.Accessible.GetRole)
[ "$role" = "(uint32 23,)" ] || fail "the window's role is $role, not a frame"
children=""
for _ in 1 2 3 4 5 6 7 8 9 10; do
  children=$(ask --address "$address" --dest "$main" --object-path /org/a11y/atspi/accessible/1 \
               --method org.a11y.atspi.Accessible.GetChildren)
  case "$children" in *accessible/[0-9]*) break ;; esac
  sleep 0.3
done
case "$children" in *accessible/[0-9]*) ;; *) fail "the window's tree never came: $children" ;; esac
wait "$app"
grep -q '^vorn: a11y "Wrenly": activated$' "$tmp/app.err" || fail "no activation line"
grep -q '^vorn: a11y update: [0-9]* nodes in [0-9.]* us$' "$tmp/app.err" || fail "no update line"
rm -rf "$tmp"
echo "the main window registers and sends its tree once asked"
