#!/bin/sh
# hostile_runner.sh BIN_DIR: hostile command lines, inputs and outputs for the headless runner
# (vorn-demo, wrenly-app) and the application's start. Each case runs under a time limit and
# must end with its exit code and, when refusing, a line saying why; afterwards the files it was
# asked to write must not exist, and no temporary may be left. Memory is bounded by the limits
# the refusals name (frame side, script size and events), not measured here.
set -u
bin=$(cd "$1" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
mkdir home data
export HOME="$tmp/home" WRENLY_HOME="$tmp/data"
# No review service: a check that gets as far as asking fails with exit status 1.
export WRENLY_SERVER=http://127.0.0.1:9
unset LANGUAGE LC_MESSAGES
export LC_ALL=C LANG=C
failures=0
esc=$(printf '\033')

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# expect SECONDS CODE MESSAGE PROGRAM ARGS...: runs PROGRAM for at most four times SECONDS (what
# a quiet machine needs, with room for a loaded two-core one: the limits tell a run from a hang,
# which would take hours); it must exit with CODE and its standard error hold MESSAGE (a fixed
# string; empty: anything). Standard error must never carry a raw escape character.
expect() {
  limit=$(($1 * 4)) code=$2 message=$3
  shift 3
  program=$1
  shift
  timeout -s KILL "$limit" "$bin/$program" "$@" >out 2>err </dev/null
  got=$?
  [ "$got" = "$code" ] || fail "$program $* exited $got, not $code (limit $limit s): $(head -c 600 err)"
  if [ -n "$message" ] && ! grep -qF -- "$message" err; then fail "$program $*: no \"$message\" in: $(head -c 600 err)"; fi
  if grep -qF "$esc" err; then fail "$program $*: a raw escape character reached the terminal"; fi
}

# absent PATH...: none of them exists (not even as a link).
absent() {
  for path in "$@"; do
    if [ -e "$path" ] || [ -L "$path" ]; then fail "$path was left behind"; fi
  done
}

# no_temporaries DIR: no output or store temporary in DIR.
no_temporaries() {
  left=$(ls -A "$1" | grep -E '\.part' || true)
  [ -z "$left" ] || fail "temporaries left in $1: $left"
}

# --- 1. frame sizes and scales, checked before anything is allocated ---
largest='exceeds the largest frame (8192 px a side)'
expect 10 2 "vorn: --size 20000x20000 at scale 2 $largest" vorn-demo --size 20000x20000 --snap a.png
expect 10 2 "vorn: --size 100000x100000 at scale 2 $largest" vorn-demo --size 100000x100000 --snap a.png
expect 10 2 "vorn: --size 20000x20000 at scale 2 $largest" wrenly-app --size 20000x20000 --snap a.png
expect 10 2 "vorn: --size 8192x8192 at scale 2 $largest" vorn-demo --size 8192x8192 --snap a.png
expect 10 2 "vorn: --size 4097x100 at scale 2 $largest" vorn-demo --size 4097x100 --snap a.png
expect 10 2 "at scale 1e+30 $largest" vorn-demo --scale 1e30 --snap a.png
expect 10 2 "at scale 1000 $largest" vorn-demo --scale 1000 --snap a.png
expect 10 2 "at scale 1000 $largest" wrenly-app --scale 1000 --snap a.png
expect 10 2 "vorn: --size 0.1x0.1 at scale 2 is under one pixel a side" vorn-demo --size 0.1x0.1 --snap a.png
absent a.png
expect 20 0 "" vorn-demo --size 4096x40 --snap wide.png
[ "$("$bin/png-digest" wide.png | cut -d' ' -f1)" = 8192x80 ] || fail "the widest frame: $("$bin/png-digest" wide.png)"

# --- 2. virtual time far ahead moves in few steps; beyond ten million seconds is refused ---
expect 10 0 "" vorn-demo --at 5 --snap near.png
expect 5 0 "" vorn-demo --at 1e5 --snap far.png
[ "$("$bin/png-digest" near.png)" = "$("$bin/png-digest" far.png)" ] || fail "the screen at rest changed between 5 s and 1e5 s"
mkdir late
expect 5 0 "" vorn-demo --start 1e5 --frames 2 --out late
[ "$(ls late | tr '\n' ' ')" = "frame_0000.png frame_0001.png " ] || fail "frames from 1e5 s: $(ls late)"
expect 5 2 "vorn: --at 1e+30 is beyond the longest run (10000000 s)" vorn-demo --at 1e30 --snap a.png
expect 5 2 "vorn: --at inf is not a finite time" vorn-demo --at inf --snap a.png
expect 5 2 "vorn: --start nan is not a finite time" vorn-demo --start nan --frames 1 --out late
expect 5 2 "vorn: --duration 100000000 is beyond the longest run" vorn-demo --duration 1e8 --video a.mp4
absent a.png a.mp4

# --- 4, 7. outputs: regular files in folders that exist, through a temporary, never a link ---
echo victim >victim
ln -s victim link.mp4
ln -s victim link.png
mkfifo pipe
mkdir frames
expect 10 2 '"link.mp4" exists and is not a regular file' vorn-demo --video link.mp4 --size 64x40
expect 10 2 '"link.png" exists and is not a regular file' vorn-demo --snap link.png
[ "$(cat victim)" = victim ] || fail "written through a link"
expect 10 2 '"pipe" exists and is not a regular file' vorn-demo --snap pipe
expect 10 2 '"pipe" exists and is not a regular file' vorn-demo --strip pipe --crop 0,0,10,10 --frames 2
expect 10 2 'vorn: --out: "pipe" is not a folder' vorn-demo --frames 2 --out pipe
[ -p pipe ] || fail "the pipe was replaced"
expect 10 2 '"/dev/null" exists and is not a regular file' vorn-demo --snap /dev/null
[ -c /dev/null ] || fail "/dev/null was replaced"
expect 10 2 'the folder "no/such/folder" does not exist' vorn-demo --snap no/such/folder/x.png
expect 10 2 'vorn: --out: cannot write into "no/such"' vorn-demo --frames 2 --out no/such
absent no
expect 10 2 "vorn: --out: the output folder is empty" vorn-demo --frames 2 --out ""
expect 10 2 "vorn: the output path is empty" vorn-demo --snap ""
expect 10 2 "vorn: the output path is empty" wrenly-app --strip "" --crop 0,0,10,10
absent frame_0000.png frame_0001.png
# A file-size limit fails the write (SIGXFSZ is not fatal) and leaves no temporary.
(ulimit -f 8 && exec timeout -s KILL 40 "$bin/vorn-demo" --snap big.png) >out 2>err
got=$?
[ "$got" = 2 ] || fail "under a file-size limit: exit $got: $(cat err)"
grep -qF 'cannot write "big.png": File too large' err || fail "under a file-size limit: $(cat err)"
absent big.png
no_temporaries .
# A run killed outright leaves its temporaries; the next run writing into the folder removes
# those of processes that are gone, and only those.
for kill in 1 2 3; do
  "$bin/vorn-demo" --frames 3000 --out frames >/dev/null 2>&1 &
  run=$!
  n=0
  while [ "$(ls -A frames | wc -l)" -lt $((kill * 3)) ] && [ $n -lt 200 ]; do sleep 0.05; n=$((n + 1)); done
  kill -9 $run 2>/dev/null
  wait $run 2>/dev/null
done
sh -c 'exit 0' &
gone=$!
wait $gone
touch "frames/.frame_0007.png.part-$gone-0" "frames/.frame_0008.png.part-$$-0" frames/notes.part
expect 20 0 "" vorn-demo --frames 1 --out frames
left=$(ls -A frames | grep -E '\.part' | tr '\n' ' ')
[ "$left" = ".frame_0008.png.part-$$-0 notes.part " ] || fail "after the killed runs: $left"
rm -f "frames/.frame_0008.png.part-$$-0" frames/notes.part

# --- 8. options that only print never touch the data folder; the command line reads only ---
# --- the files it needs (no checks.json, whatever its size or state) ---
printf '{"checks": [' >data/checks.json
listing() { ls -lA --time-style=+%s data | tail -n +2; }
listing >before
expect 10 0 "usage: <app> [window]" wrenly-app --help
expect 10 0 "" wrenly-app --list-scenes
expect 10 0 "" wrenly-app --list-windows
expect 10 2 "--size is WxH, both above 0: x" wrenly-app --size x
listing | diff before - >/dev/null || fail "the data folder changed: $(listing)"
expect 10 1 "" wrenly-app check hi
expect 10 1 "" wrenly-app status
[ "$(cat data/checks.json)" = '{"checks": [' ] || fail "checks.json was read or moved by the command line"
absent data/checks.json.bad-*

# --- 9. scripts and their files: regular files, bounded, and a bounded expansion ---
mkdir folder
head -c 100 /dev/zero >zeros
truncate -s 9M big.json
expect 5 2 'script "/dev/zero" is not a regular file' vorn-demo --script /dev/zero --snap a.png
expect 5 2 'script "pipe" is not a regular file' vorn-demo --script pipe --snap a.png
expect 5 2 'script "folder" is not a regular file' vorn-demo --script folder --snap a.png
expect 5 2 'script "big.json" is larger than 8 MiB' vorn-demo --script big.json --snap a.png
for image in /dev/zero pipe folder; do
  printf '[{"t": 0, "paste": {"png": "%s"}}]' "$image" >paste.json
  expect 5 2 "paste png \"$image\" is not a regular file" vorn-demo --script paste.json --snap a.png
done
printf '[' >hours.json
for i in $(seq 40); do printf '{"t": %s, "type": "drag", "x": 10, "y": 10, "dx": 50, "dur": 3600},' "$i" >>hours.json; done
printf '{"t": 0, "focus": true}]' >>hours.json
expect 10 2 "script: more than 500000 events" vorn-demo --script hours.json --snap a.png
absent a.png
# A stored voice the program does not know is the default voice: the check goes to the service.
printf '{"keep_checks": true, "theme": "system", "voice": "\\u001b]0;owned\\u0007shout"}' >data/settings.json
expect 10 1 "" wrenly-app check hi
grep -q "no teacher" err && fail "a stored voice failed the check: $(cat err)"

# --- 10. control characters in quoted text are escaped on the terminal ---
expect 10 2 'no teacher called \u001b[31mred. Teachers:' wrenly-app check --voice "${esc}[31mred" hi
printf '[{"t": 0, "type": "\\u001b]0;title\\u0007"}]' >type.json
expect 5 2 'unknown event type \u001b]0;title\u0007' vorn-demo --script type.json --snap a.png
printf '[{"t": 0.1, "key": "\\u001b[2J", "type": "tap"}]' >key.json
expect 5 2 'script: no element with key "\u001b[2J"' vorn-demo --script key.json --snap a.png

# --- 4. the store's own save temporaries left by stopped saves are removed at start-up ---
rm -f data/checks.json
stale=$(($(date +%s) - 600))
for name in checks.Ab12Cd.part settings.x0x0x0.part checks.fresh1.part notes.Ab12Cd.part; do echo half >"data/$name"; done
touch -d "@$stale" data/checks.Ab12Cd.part data/settings.x0x0x0.part data/notes.Ab12Cd.part
expect 20 0 "" wrenly-app --snap s.png --size 200x100 --scale 1
left=$(ls -A data | grep -E '\.part' | tr '\n' ' ')
[ "$left" = "checks.fresh1.part notes.Ab12Cd.part " ] || fail "store temporaries after start-up: $left"
no_temporaries .

[ "$failures" = 0 ] && echo "hostile runner: all cases pass"
exit "$failures"
