#!/bin/sh
# media-probe at virtual time: a line per frame in its documented shape (a video and a simulated
# recording), the end line naming the recording and its samples, and a rerun that prints the
# same lines, records the same file and draws the same picture.
set -eu
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x32:rate=30:duration=1 -c:v libx264 -pix_fmt yuv420p "$dir/clip.mp4"
run() {
  "$probe" --video "$dir/clip.mp4" --record "$dir/take$1.wav" --signal sine:440:1 --size 64x32 --scale 2 \
    --frames 4 --fps 60 --snap "$dir/last$1.png" | sed "s|take$1.wav|take.wav|" > "$dir/out$1.txt"
}
run 1
run 2
fail() { echo "media-probe at virtual time: $1"; cat "$dir/out1.txt"; exit 1; }
[ "$(grep -c '^{"frame":' "$dir/out1.txt")" -eq 4 ] || fail "expected 4 frame lines"
[ "$(sed -n 4p "$dir/out1.txt")" = '{"frame":3,"t":0.0500,"video":{"kind":"video","state":"playing","time":0.0500,"duration":1.0000,"size":[64,32],"rate":1,"loop":false,"mute":false},"index":1,"frames":2,"generation":1,"last_error":null,"recorder":{"state":"recording","elapsed":0.0500,"level":-3.91}}' ] ||
  fail "frame 3 is not the frame at 0.05 s of a 30 fps clip beside a full-scale sine"
[ "$(tail -n 1 "$dir/out1.txt")" = "{\"end\":true,\"wav\":\"$dir/take.wav\",\"samples\":2400}" ] || fail "no end line"
[ "$(stat -c %s "$dir/take1.wav")" -eq 4844 ] || fail "the recording is not 2400 samples after its header"
cmp -s "$dir/out1.txt" "$dir/out2.txt" || fail "a rerun printed other lines"
cmp -s "$dir/take1.wav" "$dir/take2.wav" || fail "a rerun recorded another file"
cmp -s "$dir/last1.png" "$dir/last2.png" || fail "a rerun drew another picture"
# A named file is read only when it is a regular file: a pipe is refused at once.
mkfifo "$dir/pipe.mp4"
if timeout 20 "$probe" --video "$dir/pipe.mp4" --size 64x32 --scale 1 --frames 1 --fps 60 2>"$dir/err"; then
  fail "a pipe was taken as a video"
fi
grep -q '^media-probe: the video ".*pipe.mp4" is not a regular file$' "$dir/err" || fail "a pipe is not refused as such"
