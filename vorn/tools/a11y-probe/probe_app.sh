#!/bin/sh
# The application's window as an assistive technology sees it, read and driven with a11y-probe
# on a private session bus:
# - the tree over the bus is the runtime's dump of the same scene and size;
# - a click through the bus changes the next tree as a pointer press would;
# - moving focus through the bus raises one focus event;
# - scrolling a list through the bus sends only the list's node, update after update.
# Needs an X display (CI runs it under xvfb-run), wrenly-app and scene-probe beside the probe.
#   probe_app.sh BIN_DIR
set -u
bin=$1
here=$(cd "$(dirname "$0")" && pwd)
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: no X display (DISPLAY is not set; run under xvfb-run)"
  exit 77
fi
bus_tools=python3
. "$here/bus_session.sh"
tmp=$(mktemp -d)
export HOME="$tmp/home" WRENLY_HOME="$tmp/home/wrenly" LC_ALL=C LANG=C
mkdir -p "$HOME"
scene=settings
size=960x420
app=""
fail() {
  echo "$1"
  [ -f "$tmp/app.err" ] && sed 's/^/  app: /' "$tmp/app.err"
  [ -n "$app" ] && kill "$app" 2>/dev/null
  rm -rf "$tmp"
  exit 1
}
probe() { "$bin/a11y-probe" "$@" 2>>"$tmp/probe.err" || fail "a11y-probe $*: $(tail -n 1 "$tmp/probe.err")"; }

. "$here/../window-probe/wait_display.sh"
own_display || fail "no X display of its own could be started"

# The application, up once its first frame is drawn.
export VORN_A11Y_LOG=1
start_app "$tmp/app.err" "$tmp/ready" "$bin/wrenly-app" --scene "$scene" --size "$size" --scale 1 ||
  fail "the application never drew its first frame"

# 1. The tree over the bus is the runtime's own dump of the scene, once the window has settled.
probe roles >"$tmp/roles.json"
"$bin/scene-probe" --scene "$scene" --size "$size" --scale 1 --a11y >"$tmp/runtime.json" 2>"$tmp/scene.err" ||
  fail "scene-probe: $(cat "$tmp/scene.err")"
same=""
for _ in $(seq 20); do
  probe dump --app Wrenly --wait 10 >"$tmp/bus.json"
  same=$(python3 "$here/same_tree.py" "$tmp/roles.json" "$tmp/runtime.json" "$tmp/bus.json") && break
  sleep 0.5
done
[ -z "$same" ] || fail "the tree over the bus is not the runtime's: $same"

# 2. A click on the second voice checks it and unchecks the first, as a press on it does.
probe do --app Wrenly --key voice-1 --action click
states() { python3 -c "
import json, sys
def find(n, k):
    if n.get('key') == k: return n
    for c in n.get('children', []):
        f = find(c, k)
        if f: return f
t = json.load(open(sys.argv[1]))
print(' '.join(','.join(find(t, k).get('states', [])) for k in sys.argv[2:]))" "$@"; }
[ "$(states "$tmp/bus.json" voice-0 voice-1)" = "checked unchecked" ] || fail "voice-0 was not the chosen one"
clicked=""
for _ in $(seq 20); do
  probe dump --app Wrenly >"$tmp/clicked.json"
  clicked=$(states "$tmp/clicked.json" voice-0 voice-1)
  [ "$clicked" = "unchecked checked" ] && break
  sleep 0.2
done
[ "$clicked" = "unchecked checked" ] || fail "after a click on voice-1 the voices are $clicked"

# 3. A focus move raises one focus event, on the node that took focus.
"$bin/a11y-probe" events --app Wrenly --for 4 >"$tmp/events.jsonl" 2>>"$tmp/probe.err" &
listener=$!
sleep 1.5
probe do --app Wrenly --key back --action focus
wait "$listener" || fail "a11y-probe events: $(tail -n 1 "$tmp/probe.err")"
focus=$(grep -c '"type":"focus:' "$tmp/events.jsonl")
[ "$focus" = 1 ] || fail "$focus focus events for one focus move: $(cat "$tmp/events.jsonl")"
grep '"type":"focus:' "$tmp/events.jsonl" | grep -q '"source":"back"' || fail "the focus event is not on back"

# 4. Scrolling the settings list sends the list alone, however many frames the scroll takes.
before=$(wc -l <"$tmp/app.err")
probe do --app Wrenly --key settings-scroll --action "scroll down"
sleep 1.5
kill "$app"
wait "$app" 2>/dev/null
app=""
tail -n +"$((before + 1))" "$tmp/app.err" | grep '^vorn: a11y update:' >"$tmp/scroll.log"
grep -q . "$tmp/scroll.log" || fail "scrolling sent no update"
grep -v '^vorn: a11y update: 1 nodes in [0-9.]* us$' "$tmp/scroll.log" >"$tmp/other.log" &&
  fail "scrolling sent more than the list: $(head -n 3 "$tmp/other.log")"
rm -rf "$tmp"
echo "the tree over the bus is the runtime's; a click, a focus move and a scroll act as they should"
