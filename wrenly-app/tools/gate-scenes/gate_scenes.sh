#!/bin/sh
# gate_scenes.sh BIN_DIR: runs every wrenly-app scene for 90 frames with the motion gate on and
# compares the findings with findings.txt beside this script (each line the scene's name, a tab
# and one finding; scenes without findings have no line). With VORN_UPDATE_GOLDENS=1 it rewrites
# that file instead (read it first). About half a second a scene.
set -u
bin=$(cd "$1" && pwd)
expected=$(cd "$(dirname "$0")" && pwd)/findings.txt
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
export HOME="$tmp" LC_ALL=C LANG=C
unset LANGUAGE LC_MESSAGES
: >all.txt
for scene in $("$bin/wrenly-app" --list-scenes); do
  if ! VORN_MOTION_GATE=f.txt "$bin/wrenly-app" --scene "$scene" --frames 90 2>err; then
    echo "FAIL: $scene: $(cat err)"
    exit 1
  fi
  sed "s/^/$scene	/" f.txt >>all.txt
done
if [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
  cp all.txt "$expected"
  echo "wrote $expected"
elif ! diff "$expected" all.txt; then
  echo "FAIL: the scenes' findings differ from $expected (committed <, this run >)"
  exit 1
fi
