#!/bin/sh
# media-probe --windowed plays a clip and a sound on the wall clock through the system players: a
# line per frame drawn within the run, the picture advancing, the sound written to a private
# ALSA file device exactly as the ffmpeg program decodes it, then the end line.
set -eu
probe=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
ffmpeg -loglevel error -y -f lavfi -i testsrc=size=64x32:rate=10:duration=0.5 -c:v libx264 -pix_fmt yuv420p "$dir/clip.mp4"
ffmpeg -loglevel error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.5 "$dir/tone.wav"
ffmpeg -loglevel error -y -i "$dir/tone.wav" -f s16le -ac 1 -ar 48000 "$dir/want.raw"
printf 'pcm.null { type null }\npcm.vorn_out { type file slave.pcm "null" file "%s" format "raw" }\n' "$dir/sound.raw" \
  > "$dir/asound.conf"
ALSA_CONFIG_PATH="$dir/asound.conf" VORN_AUDIO_DEVICE=vorn_out \
  "$probe" --video "$dir/clip.mp4" --audio "$dir/tone.wav" --size 64x32 --scale 1 --frames 40 --fps 10 --windowed 3 \
  > "$dir/out.txt"
fail() { echo "media-probe --windowed: $1"; cat "$dir/out.txt"; exit 1; }
[ "$(grep -c '^{"frame":' "$dir/out.txt")" -eq 31 ] || fail "expected 31 frame lines (0 to 3 s)"
[ "$(tail -n 1 "$dir/out.txt")" = '{"end":true,"wav":null,"samples":null}' ] || fail "no end line"
grep -q '"state":"playing".*"index":[1-9][0-9]*,"frames":[2-9]' "$dir/out.txt" || fail "the picture never advanced"
grep -q '"frame":30,"t":3.0000,"video":{"kind":"video","state":"ended","time":0.5000' "$dir/out.txt" || fail "not ended at 3 s"
grep -q '"frame":30,.*"audio":{"kind":"audio","state":"ended","time":0.5000' "$dir/out.txt" || fail "the sound not ended at 3 s"
cmp -s "$dir/want.raw" "$dir/sound.raw" || fail "the device got other samples than the decoded ones"
