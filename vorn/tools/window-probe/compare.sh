#!/bin/sh
# One input file through a real X11 window and a memory one: the same last frame line (its frame
# number and report aside) and byte-equal pictures; with no input the real window's picture has
# the headless snapshot's pixels. Needs an X display (CI runs it under xvfb-run).
#   compare.sh BIN_DIR FIXTURES_DIR
set -eu
bin=$1
fixtures=$2
if [ -z "${DISPLAY:-}" ]; then
  echo "skipped: no X display (DISPLAY is not set; run under xvfb-run)"
  exit 77
fi
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
probe="$bin/window-probe"
# Refusals escape what they quote: no raw ESC reaches the terminal.
esc=$(printf '\033')
if "$probe" --shell "x${esc}[2Jy" 2>"$tmp/err"; then echo "a bad shell was taken"; exit 1; fi
if grep -q "$esc" "$tmp/err"; then echo "a refusal printed a raw ESC"; exit 1; fi
printf '{"t":0,"\\u001b[2Jk":1}\n' >"$tmp/bad.jsonl"
if "$probe" --shell virtual --input "$tmp/bad.jsonl" >/dev/null 2>"$tmp/err"; then echo "a bad input was taken"; exit 1; fi
if grep -q "$esc" "$tmp/err"; then echo "an input refusal printed a raw ESC"; exit 1; fi
last() { grep '"frame"' "$1" | tail -n 1 | sed 's/"frame":[0-9]*,"report":"[a-z]*",//'; }

"$probe" --shell x11 --at 2 --input "$fixtures/type_click_scroll.jsonl" --capture "$tmp/x11.png" >"$tmp/x11.txt"
"$probe" --shell virtual --at 2 --input "$fixtures/type_click_scroll.jsonl" --capture "$tmp/virtual.png" >"$tmp/virtual.txt"
if [ "$(last "$tmp/x11.txt")" != "$(last "$tmp/virtual.txt")" ]; then
  echo "last frames differ:"; tail -n 2 "$tmp/x11.txt" "$tmp/virtual.txt"; exit 1
fi
cmp "$tmp/x11.png" "$tmp/virtual.png" || { echo "captures differ"; exit 1; }
# The fixture's wheel scrolls the list; lost wheel events would leave both at the top.
if last "$tmp/x11.txt" | grep -q '"scroll":0.00'; then
  echo "the wheel moved nothing:"; tail -n 2 "$tmp/x11.txt"; exit 1
fi
tail -n 1 "$tmp/x11.txt" | grep -q '"end":true' || { echo "no end line"; exit 1; }
# The host reports the frames it draws.
tail -n 1 "$tmp/x11.txt" | grep -q '"reported":{"drawn":[1-9]' || { echo "no frame reports"; tail -n 1 "$tmp/x11.txt"; exit 1; }

# The field has the focus from the start: keys typed before any click reach it on both shells.
for shell in x11 virtual; do
  "$probe" --shell $shell --at 1 --input "$fixtures/type_at_start.jsonl" >"$tmp/typed.txt"
  last "$tmp/typed.txt" | grep -q '"field":"Ab"' || { echo "$shell: typing at start: $(last "$tmp/typed.txt")"; exit 1; }
done

"$probe" --shell x11 --capture "$tmp/rest.png" >"$tmp/rest.txt"
# A window at rest sleeps: its loop turns for timers and events, not a few thousand times a second.
turns=$(tail -n 1 "$tmp/rest.txt" | sed -n 's/.*"turns_per_s":\([0-9.]*\).*/\1/p')
awk -v t="${turns:-none}" 'BEGIN { exit !(t != "none" && t + 0 < 10) }' || { echo "the window at rest turned its loop $turns times a second"; exit 1; }
"$probe" --size 640x400 --scale 1 --at 5 --snap "$tmp/snap.png" >/dev/null
a=$("$bin/png-digest" "$tmp/rest.png")
b=$("$bin/png-digest" "$tmp/snap.png")
[ "$a" = "$b" ] || { echo "window picture $a differs from the snapshot's $b"; exit 1; }
echo "window-probe: x11 and virtual agree; the window shows the snapshot"
