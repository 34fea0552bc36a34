#!/bin/sh
# gate_demo.sh BIN_DIR: every gate-demo scene run with the motion gate on; its findings file must
# be the one committed in findings/ beside this script (the still scene's is empty). With
# VORN_UPDATE_GOLDENS=1 the run rewrites those files instead (read them first).
set -u
bin=$(cd "$1" && pwd)
expected=$(cd "$(dirname "$0")" && pwd)/findings
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
failures=0
for scene in $("$bin/gate-demo" --list-scenes); do
  if ! VORN_MOTION_GATE="$scene.txt" "$bin/gate-demo" --scene "$scene" --frames 90 --snap "$scene.png" 2>err; then
    echo "FAIL: $scene: $(cat err)"
    failures=$((failures + 1))
  elif [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
    cp "$scene.txt" "$expected/$scene.txt"
  elif ! cmp -s "$scene.txt" "$expected/$scene.txt"; then
    echo "FAIL: $scene: findings differ (committed <, this run >):"
    diff "$expected/$scene.txt" "$scene.txt"
    failures=$((failures + 1))
  fi
done
[ -f still.txt ] && [ ! -s still.txt ] || { echo "FAIL: the still scene has findings"; failures=$((failures + 1)); }
[ "$failures" = 0 ] && echo "gate demo: every scene's findings are the committed ones"
exit "$failures"
