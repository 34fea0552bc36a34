#!/bin/sh
# probe_refusals.sh BIN_DIR FONT: runs the probes in BIN_DIR over a table of hostile command
# lines and inputs. Each must end within its time limit with the exit code given and, when
# refusing (2), say why on standard error; outputs are written only as regular files into folders
# that exist. Requests for more than a probe does (rows, frames, pictures) are refused by their
# stated limits before the work starts, so the memory they would take is never taken.
set -u
bin=$1
font=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
# Seconds a case may take; every case here ends in well under one.
limit=${PROBE_CASE_SECONDS:-20}

# expect CODE INPUT PROBE ARGS...: runs PROBE with INPUT on standard input.
expect() {
  expect_saying "" "$@"
}

# expect_saying TEXT CODE INPUT PROBE ARGS...: as expect, and standard error must hold TEXT.
expect_saying() {
  text=$1
  code=$2
  input=$3
  shift 3
  probe=$1
  shift
  printf '%s' "$input" | timeout "$limit" "$bin/$probe" "$@" >"$tmp/.out" 2>"$tmp/.err"
  got=$?
  if [ "$got" -eq 124 ]; then
    echo "FAIL: $probe $* (no end in $limit s)"
    failures=$((failures + 1))
  elif [ "$got" -ne "$code" ] || { [ "$code" -eq 2 ] && [ ! -s "$tmp/.err" ]; }; then
    echo "FAIL: $probe $* (exit $got, expected $code)"
    cat "$tmp/.err"
    failures=$((failures + 1))
  elif [ -n "$text" ] && ! grep -qF -- "$text" "$tmp/.err"; then
    echo "FAIL: $probe $* (standard error lacks \"$text\")"
    cat "$tmp/.err"
    failures=$((failures + 1))
  fi
}

mkdir "$tmp/folder"
touch "$tmp/old.png"

# --help, wherever it stands, prints the usage on standard output and exits 0, reading nothing.
for probe in a11y-probe atlas-probe clipboard-probe commit-probe frame-probe html-probe input-probe layout-probe \
             measure-probe media-probe metal-library metal-probe motion-gate-probe paint-list-probe platform-probe \
             png-digest prefs-probe quick-probe render-probe text-probe turn-probe; do
  for args in "--help" "--frames --help"; do
    # shellcheck disable=SC2086
    timeout "$limit" "$bin/$probe" $args </dev/null >"$tmp/.out" 2>"$tmp/.err"
    got=$?
    if [ "$got" -ne 0 ] || ! grep -q "^usage: $probe" "$tmp/.out"; then
      echo "FAIL: $probe $args (exit $got): $(cat "$tmp/.out" "$tmp/.err")"
      failures=$((failures + 1))
    fi
  done
done

# Output files.
expect 2 '[]' render-probe --width 4 --height 4 --out ""
expect 2 '[]' render-probe --width 4 --height 4 --out /dev/null
expect 2 '[]' render-probe --width 4 --height 4 --out "$tmp/missing/frame.png"
expect 2 '[]' render-probe --width 4 --height 4 --out "$tmp/folder"
expect 2 '[]' render-probe --width 4 --height 4 --out "$tmp/folder/"
expect 0 '[]' render-probe --width 4 --height 4 --out "$tmp/old.png"
expect 2 '' atlas-probe Hello --out ""
expect 2 '' atlas-probe Hello --out "$tmp/missing"
expect 2 '' frame-probe --out ""
expect 2 '' frame-probe --out /dev/null
expect 2 '' frame-probe --out "$tmp/missing/frame.png"

# Fonts: only readable regular files.
mkfifo "$tmp/.pipe"
expect 0 'Hi' text-probe --font "$font" --size 16
expect 2 'Hi' text-probe --font "$tmp/folder" --size 16
expect 2 'Hi' text-probe --font /dev/null --size 16
expect 2 'Hi' text-probe --font "$tmp/.pipe" --size 16
expect 2 'Hi' text-probe --font "$tmp/missing.ttf" --size 16
rm "$tmp/.pipe"

# Layout numbers beyond what the engine lays out with (each once hung or printed NaN).
expect 0 '{"width": 100, "root": {}}' layout-probe
expect 2 '{"width": 1e39, "root": {}}' layout-probe
expect 2 '{"width": 100, "root": {"children": [{"style": {"width": "3e38px"}}, {"style": {"width": "3e38px"}}]}}' layout-probe
expect 2 '{"width": 100, "root": {"style": {"aspect-ratio": "1e-45"}}}' layout-probe
expect 2 '{"width": 100, "root": {"content": [1e8, 1]}}' layout-probe
# One flex container of 200,000 children lays out in time proportional to them.
wide=$(awk 'BEGIN { printf "{\"width\": 800, \"root\": {\"style\": {\"display\": \"flex\"}, \"children\": ["
                    for (i = 0; i < 200000; i++) printf (i ? ",{}" : "{}")
                    printf "]}}" }')
expect 0 "$wide" layout-probe

# Numbers that must be whole and not negative.
doc() { printf '{"text": "abc", "blocks": [[%s, 0]], "marks": [[%s, 2, 0, null]]%s}' "$1" "$2" "${3:-}"; }
expect 0 "$(doc 0 0)" html-probe --export
expect 2 "$(doc 1.5 0)" html-probe --export
expect 2 "$(doc 5 0)" html-probe --export
expect 2 "$(doc 0 -1)" html-probe --export
expect 2 "$(doc 0 1e0)" html-probe --export
expect 2 "$(doc 0 4)" html-probe --export
expect 2 "$(doc 0 0 ', "soft_breaks": [-1]')" html-probe --export

# The paint-list probe: times, options, output files and documents.
page='{"width": 10, "height": 10, "root": {}}'
expect 0 "$page" paint-list-probe --at 0,0.5
expect 2 "$page" paint-list-probe --at 1,0
expect 2 "$page" paint-list-probe --at -1
expect 2 "$page" paint-list-probe --at 0,,1
expect 2 "$page" paint-list-probe --at
expect 2 "$page" paint-list-probe --frames 2
expect 2 "$page" paint-list-probe --png "$tmp/missing/frame.png"
expect 2 "$page" paint-list-probe --boxes "$tmp/folder"
expect 2 '{"width": 10, "height": 10, "root": {"paint": {"glow": 1}}}' paint-list-probe
expect 2 '{"width": 10, "height": 10, "root": {"paint": {"opacity": 2}}}' paint-list-probe
expect 2 '{"width": 10, "height": 10, "root": {}' paint-list-probe
expect 0 "$page" paint-list-probe --paints "$tmp/paints.jsonl"
[ -s "$tmp/paints.jsonl" ] || { echo "FAIL: paint-list-probe wrote no paints"; failures=$((failures + 1)); }
rm -f "$tmp/paints.jsonl"
expect 2 "$page" paint-list-probe --paints "$tmp/missing/paints.jsonl"
expect 2 '{"width": 10, "height": 10, "root": {"paint": {"image": {"path": "/no/such/picture.png"}}}}' paint-list-probe
expect 2 '{"width": 10, "height": 10, "root": {"input": {"text": "a", "caret": 5}}}' paint-list-probe

# Counts, times and inputs beyond what a probe does, each refused by its stated limit before the
# work starts (once each ran for minutes, took gigabytes or printed a non-finite number).
expect_saying 'from 0 to 2000000' 2 '' measure-probe --scene list --rows 10000000 --scroll 1e308
expect_saying 'from 0 to 2000000' 2 '' measure-probe --scene list --rows 10000000 --scroll 200000000
expect_saying 'from 0 to 2000000' 2 '' measure-probe --scene list --rows 10000000 --height 1e6
expect 0 '' measure-probe --scene list --rows 20000 --scroll 1e308
expect 0 '' measure-probe --scene list --rows 2000 --height 1e6
expect_saying 'at most 3600 s of virtual time' 2 '' turn-probe --frames 100000 --step 60
expect 0 '' turn-probe --frames 60 --step 1
long_text=$(head -c 102400 /dev/zero | tr '\0' 'a')
expect_saying 'at most 1024' 2 '' atlas-probe "$long_text" --out "$tmp/folder"
expect_saying 'unknown key "extra"' 2 "$(doc 0 0 ', "extra": 1')" html-probe --export
pulse='{"width": 10, "height": 10, "root": {"style": {"width": "10px", "height": "10px"}, "paint": {"fill": "#ff0000", "loop": {"kind": "pulse", "from": 0, "to": 1}}}}'
expect_saying 'from 0 to 10000000' 2 "$pulse" paint-list-probe --at 1e300
expect 0 "$pulse" paint-list-probe --at 0,10000000
grep -qi 'inf\|nan' "$tmp/.out" && { echo "FAIL: paint-list-probe printed a non-finite number"; failures=$((failures + 1)); }
# Pictures: regular files only (a pipe once blocked for good), a bounded total decoded size.
mkfifo "$tmp/.pipe"
picture() { printf '{"width": 10, "height": 10, "root": {"paint": {"image": {"path": "%s"}}}}' "$1"; }
expect_saying 'is not a regular file' 2 "$(picture "$tmp/.pipe")" paint-list-probe
expect_saying 'is not a regular file' 2 "$(picture "$tmp/folder")" paint-list-probe
expect_saying 'is not a regular file' 2 "$(picture /dev/zero)" paint-list-probe
rm "$tmp/.pipe"
expect 0 '[]' render-probe --width 2048 --height 2048 --out "$tmp/.big.png"
many=$(i=0; while [ $i -lt 200 ]; do printf '%s{"paint": {"image": {"path": "%s"}}}' "${sep:-}" "$tmp/.big.png"; sep=,; i=$((i + 1)); done)
expect_saying 'past 256 MiB decoded' 2 "{\"width\": 10, \"height\": 10, \"root\": {\"children\": [$many]}}" paint-list-probe
rm "$tmp/.big.png"

# Recordings: strict JSON of a bounded size; evidence that cannot be written only warns.
rec='"fps": 60, "scale": 2, "warmup": 0, "count_numbers": false, "motion_end": null, "loads": [], "inputs": []'
expect 0 "{\"width\": 0, \"height\": 0, $rec, \"frames\": [], \"tracks\": []}" motion-gate-probe
expect_saying 'not JSON' 2 '' motion-gate-probe
expect_saying 'must be an object' 2 '[]' motion-gate-probe
expect_saying 'unknown argument' 2 '{}' motion-gate-probe --frames 3
expect_saying 'needs a value' 2 '{}' motion-gate-probe --base
expect_saying 'width' 2 "{\"width\": 1e39, \"height\": 10, $rec, \"frames\": [], \"tracks\": []}" motion-gate-probe
expect_saying 'fps' 2 "{\"width\": 10, \"height\": 10, \"fps\": 0, \"scale\": 2, \"warmup\": 0, \"count_numbers\": false, \"motion_end\": null, \"loads\": [], \"inputs\": [], \"frames\": [], \"tracks\": []}" motion-gate-probe
frame='{"wants": true, "scrolling": false, "reasons": 0, "tooltip": null, "instances": [], "icons": []}'
frames=$(i=0; while [ $i -lt 40 ]; do printf '%s%s' "${sep2:-}" "$frame"; sep2=,; i=$((i + 1)); done)
expect_saying 'more window cells' 2 "{\"width\": 16384, \"height\": 16384, $rec, \"frames\": [$frames], \"tracks\": []}" motion-gate-probe
expect_saying 'vorn: motion gate dump' 0 "{\"width\": 10, \"height\": 10, $rec, \"frames\": [$frame], \"tracks\": []}" motion-gate-probe --dump '||0' --base "$tmp/missing/f"

# The platform probe: an unknown key in any mode's line, at the top or inside, is named.
expect_saying 'unknown key "screens.size"' 2 '{"screens":[{"id":1,"frame":[0,0,10,10],"size":1}]}' platform-probe place
expect_saying 'unknown key "items.hotkey"' 2 '{"items":[{"id":"a","title":"A","hotkey":"cmd+a"}],"bar":"none"}' platform-probe menu
expect_saying 'unknown key "candidates.hidden"' 2 '{"candidates":[{"hidden":1}]}' platform-probe reopen
expect_saying 'unknown key "anchor.at"' 2 '{"menu":{"items":[]},"anchor":{"key":"k","at":1},"rect":[0,0,1,1]}' platform-probe popup
expect_saying 'unknown key "set.style.width"' 2 '{"style":{},"set":{"style":{"width":1}}}' platform-probe chrome
expect_saying 'unknown key "zoom"' 2 '{"scale":1,"regions":[],"zoom":2}' platform-probe tips
expect_saying 'unknown key "hotspot"' 2 '{"png":"x.png","hotspot":[0,0]}' platform-probe cursor
expect 0 '{"candidates":[{"hidden_at":1,"eligible":true}]}' platform-probe reopen

[ -e "$tmp/missing" ] && { echo "FAIL: a probe created a missing folder"; failures=$((failures + 1)); }
[ -s "$tmp/old.png" ] || { echo "FAIL: render-probe did not replace old.png"; failures=$((failures + 1)); }
left=$(ls -A "$tmp" | grep -v '^\.out$\|^\.err$' | tr '\n' ' ')
[ "$left" = "folder old.png " ] || { echo "FAIL: unexpected files left: $left"; failures=$((failures + 1)); }
[ -z "$(ls -A "$tmp/folder")" ] || { echo "FAIL: something was written into folder/"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] && echo "all refusals hold"
exit "$failures"
