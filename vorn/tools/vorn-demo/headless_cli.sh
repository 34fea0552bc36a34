#!/bin/sh
# headless_cli.sh BIN_DIR: the headless runner's command-line contract, on the real binaries:
# the files a run writes, the lines it prints and its exit codes.
set -u
bin=$1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
export HOME="$tmp"
failures=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# run CODE PROGRAM ARGS...: runs it, keeping standard output and error; checks the exit code.
run() {
  code=$1
  shift
  "$bin/$@" >out 2>err
  got=$?
  [ "$got" = "$code" ] || fail "$* exited $got, not $code: $(cat err)"
}

# has FILE LINE: FILE holds LINE exactly.
has() {
  grep -qxF -- "$2" "$1" || fail "$1 lacks \"$2\": $(cat "$1")"
}

run 0 vorn-demo --snap a.png
[ -s a.png ] || fail "no snapshot"
grep -qE '^vorn: 1 frames at 60 fps, gpu init [0-9]+\.[0-9] ms, first frame [0-9]+\.[0-9]{2} ms, frame cpu mean [0-9]+\.[0-9]{3} ms p50 [0-9]+\.[0-9]{3} p95 [0-9]+\.[0-9]{3} max [0-9]+\.[0-9]{3}, [0-9]+ instances$' err ||
  fail "summary line: $(cat err)"

run 0 vorn-demo --frames 3 --start 1 --fps 10 --out d
[ "$(ls d | tr '\n' ' ')" = "frame_0000.png frame_0001.png frame_0002.png " ] || fail "frames: $(ls d)"
grep -qE '^vorn: 13 frames in [0-9]+\.[0-9]{2} s wall \([0-9]+\.[0-9] frames/s\)$' err || fail "wall line: $(cat err)"
grep -qE '^vorn: 13 frames at 10 fps, ' err || fail "rate line: $(cat err)"

run 0 vorn-demo --strip s.png --crop 0,0,100,50 --crop 10,10,60,40 --every 2 --frames 5
[ -s s.png ] || fail "no strip"

printf '[{"t":2.0,"focus":false}]' >end.json
if command -v ffmpeg >/dev/null; then
  run 0 vorn-demo --script end.json --video v.mp4 --size 64x40
  has err "vorn: wrote v.mp4 (181 frames at 60 fps)"
  frames=$(ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 v.mp4)
  [ "$frames" = 181 ] || fail "ffprobe counts $frames frames"
fi
run 2 vorn-demo --script end.json --video v.mkv
has err "--video v.mkv: use a .mp4, .mov or .webm file"

printf '[{"t":0.1,"key":"nope","type":"tap"}]' >nope.json
run 2 vorn-demo --script nope.json --snap n.png
has err 'script: no element with key "nope"'
run 2 vorn-demo --window quick --snap q.png
has err "no such window; this app has only 'main'"
run 2 vorn-demo --frames 10000001
has err "the run would be 10000001 frames; at most 10000000"
run 2 vorn-demo --tree t.json
has err "--tree: not built yet"
run 0 vorn-demo --list-scenes
[ "$(cat out | tr '\n' ' ')" = "start moved dark " ] || fail "scenes: $(cat out)"
run 0 vorn-demo --list-windows
[ "$(cat out)" = main ] || fail "windows: $(cat out)"

run 0 wrenly-app --list-windows
[ "$(cat out | tr '\n' ' ')" = "main quick " ] || fail "wrenly windows: $(cat out)"
run 2 wrenly-app --window Quick --snap q.png
has err 'no window "Quick"; use --list-windows'
run 0 wrenly-app --chrome --snap c.png --size 640x400 --scale 1
has err "vorn: chrome: traffic lights at [18.0, 19.0, 14.0, 14.0], 0 overlapping elements"
run 0 wrenly-app --list-scenes
[ "$(wc -l <out)" = 45 ] || fail "wrenly scenes: $(wc -l <out)"

[ "$failures" = 0 ] && echo "headless command line: all cases pass"
exit "$failures"
