#!/bin/sh
# playground_cli.sh BIN_DIR: the playground's command-line options on the real binary: the stage
# snapshot and the whole window, the story and variant refusals and their exit codes, the
# scroll viewports' first frame, what scripted keys do to the selection, the stage ring and focus,
# the named sizes and the filter. Pictures
# are compared by the digest of their decoded pixels against playground_goldens.txt beside this
# script; with VORN_UPDATE_GOLDENS=1 the run rewrites that file instead (look at the pictures
# first).
set -u
bin=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
goldens=$here/playground_goldens.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
export HOME="$tmp"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run CODE ARGS...: runs playground-demo, keeping standard output and error; checks the exit code.
run() {
  code=$1
  shift
  "$bin/playground-demo" "$@" >out 2>err
  got=$?
  [ "$got" = "$code" ] || fail "playground-demo $* exited $got, not $code: $(cat err)"
}

# size_is FILE WxH: the PNG's pixel size.
size_is() {
  got=$("$bin/png-digest" "$1" | cut -d' ' -f1)
  [ "$got" = "$2" ] || fail "$1 is $got, not $2"
}

# picture NAME FILE: records FILE's size and pixel digest under NAME for the golden comparison.
picture() {
  if [ -s "$2" ]; then
    echo "$1 $("$bin/png-digest" "$2")" >>digests
  else
    fail "$1: no picture $2"
  fi
}

# says LINE: standard error is exactly LINE.
says() {
  [ "$(cat err)" = "$1" ] || fail "stderr is \"$(cat err)\", not \"$1\""
}

run 0 --snap closed.png --size 1200x800 --scale 1
run 0 --playground --snap stage.png --size 1200x800 --scale 1
size_is stage.png 734x800
run 0 --playground --snap whole.png --size 1200x800 --scale 1 --whole-window
size_is whole.png 1200x800
run 0 --playground counter --variant 2 --snap large.png --size 1200x800 --scale 1
picture closed-app closed.png
picture stage-about stage.png
picture whole-about whole.png
picture stage-counter-large large.png
run 0 --playground counter --variant 2 --snap large-whole.png --size 1200x800 --scale 1 --whole-window
picture whole-counter-large large-whole.png
run 0 --playground cards/shadow --snap shadow.png --size 1200x800 --scale 1 --whole-window --theme dark
picture whole-shadow-dark shadow.png
run 0 --playground lists/long --snap long.png --size 1200x800 --scale 1 --whole-window --theme light
picture whole-long-light long.png
# The named sizes through the size menu, in windows that hold them whole; the filter "less"
# matches nothing.
printf '[{"t":0.1,"type":"click","key":"playground-size"},{"t":0.3,"type":"menu-pick","id":"%s"}]' 1 >phone.json
printf '[{"t":0.1,"type":"click","key":"playground-size"},{"t":0.3,"type":"menu-pick","id":"%s"}]' 2 >tablet.json
printf '[{"t":0.2,"type":"key","name":"/"},{"t":0.3,"type":"type","text":"less"}]' >less.json
run 0 --playground home --script phone.json --at 1 --snap phone.png --whole-window --size 1000x900 --scale 1 --theme light
picture whole-home-phone-light phone.png
run 0 --playground cards/shadow --script tablet.json --at 1 --snap tablet.png --whole-window --size 1300x1200 --scale 1 \
  --theme dark
picture whole-shadow-tablet-dark tablet.png
run 0 --playground --script less.json --at 1 --snap less.png --whole-window --size 1200x800 --scale 1 --theme light
picture whole-filter-less-light less.png

# --- the scroll viewports read from the top: the Scroll stage shows its first row under the
# margin, and a list column too short for its rows shows the first header ---
# top_of FILE KEY: the element's top edge in the tree.
top_of() {
  python3 -c 'import json, sys
print(next(e["rect"][1] for e in json.load(open(sys.argv[1]))["elements"] if e.get("key") == sys.argv[2]))' "$1" "$2"
}
run 0 --playground lists/long --snap x.png --size 1200x800 --scale 1 --tree long.json
[ "$(top_of long.json row-0)" = 48.0 ] || fail "the Scroll stage's first row is at $(top_of long.json row-0), not 48"
run 0 --playground --snap x.png --size 1200x400 --scale 1 --tree short.json
[ "$(top_of short.json playground-rows)" = "$(top_of short.json playground-list)" ] ||
  fail "the list's rows start at $(top_of short.json playground-rows), its viewport at $(top_of short.json playground-list)"

# --- the keyboard through the open playground: the list selects, Right moves into the side
# column's slot, 3 is neither a variant nor a trigger of the counter, Escape leaves the slot and a
# second Escape closes the playground; Shift+Tab gives the stage the keyboard (its ring) and
# Escape there gives it back. Each tree is taken at rest, half a second after its key. ---
list_keys='{"t":0.2,"type":"key","name":"Down"} {"t":0.4,"type":"key","name":"Right"} {"t":0.6,"type":"key","name":"3"}
 {"t":0.8,"type":"key","name":"Escape"} {"t":1.0,"type":"key","name":"Escape"}'
stage_keys='{"t":0.2,"type":"key","name":"Tab","shift":true} {"t":0.4,"type":"key","name":"Escape"}'
# after KEYS N LINE [PICTURE]: with the first N of KEYS sent, the tree half a second after the
# last reads LINE; the window then is recorded as PICTURE when named.
after() {
  printf '[%s]' "$(printf '%s\n' $1 | head -n "$2" | paste -sd, -)" >keys.json
  run 0 --playground --script keys.json --at "$(echo "$2" | awk '{print $1 * 0.2 + 0.5}')" --snap keys.png \
    --whole-window --size 800x600 --scale 1 --tree keys.json
  got=$(python3 "$here/playground_tree.py" keys.json)
  [ "$got" = "$3" ] || fail "after $2 keys: \"$got\", not \"$3\""
  [ $# -lt 4 ] || picture "$4" keys.png
}
accent='#0a84ff33'  # the selection while the list holds the keyboard (the dark accent at 20%)
grey='#ffffff16'    # elsewhere: selected_strong of the dark chrome
after "$list_keys" 0 "open row=playground-item-4:$accent variant=- ring=no focus=-"
after "$list_keys" 1 "open row=playground-item-5:$accent variant=playground-variant-0:$grey ring=no focus=-"
after "$list_keys" 2 "open row=playground-item-5:$grey variant=playground-variant-0:$grey ring=no focus=playground-slot-5" \
  whole-counter-side
after "$list_keys" 3 "open row=playground-item-5:$grey variant=playground-variant-0:$grey ring=no focus=playground-slot-5"
after "$list_keys" 4 "open row=playground-item-5:$accent variant=playground-variant-0:$grey ring=no focus=-"
after "$list_keys" 5 "closed row=- variant=- ring=no focus=-"
after "$stage_keys" 1 "open row=playground-item-4:$grey variant=- ring=yes focus=-" whole-about-stage
after "$stage_keys" 2 "open row=playground-item-4:$accent variant=- ring=no focus=-"

run 2 --playground nosuch --snap x.png
says 'no story "nosuch" in the playground; it has: about, counter, cards/plain, cards/shadow, lists/long, home'
run 2 --playground counter --variant 0 --snap x.png
says 'no variant "0" of "counter"; it has: Small, Large'
run 2 --variant 1 --snap x.png
says '--variant needs --playground'

if [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
  cp digests "$goldens"
  echo "wrote $goldens"
elif ! diff "$goldens" digests >digest-diff; then
  fail "pictures differ from their goldens (golden <, this run >):
$(cat digest-diff)"
fi

[ "$failures" = 0 ] || exit 1
echo "playground_cli: all passed"
