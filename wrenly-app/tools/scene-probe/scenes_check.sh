#!/bin/sh
# scenes_check.sh PROBE PNG_DIGEST GOLDENS: every demonstration scene in one pass, one run each:
# its element lines against GOLDENS/scenes/NAME.jsonl and the digest of its picture (the window's
# default 1280 × 800 points at scale 2, so 2560 × 1600 pixels) against GOLDENS/scenes.digests.
# With VORN_UPDATE_GOLDENS=1 the digests are rewritten instead (look at every picture first).
set -u
probe=$1
digest=$2
goldens=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# The goldens are the English screens, whatever language the machine speaks.
unset LANGUAGE LC_MESSAGES
export LC_ALL=C LANG=C HOME="$tmp"
failures=0
: >"$tmp/digests"
for g in "$goldens"/scenes/*.jsonl; do
  n=$(basename "$g" .jsonl)
  if ! "$probe" --scene "$n" --snap "$tmp/$n.png" >"$tmp/$n.jsonl" 2>"$tmp/$n.err"; then
    echo "scene $n: $(cat "$tmp/$n.err")"
    failures=$((failures + 1))
    continue
  fi
  diff -u "$g" "$tmp/$n.jsonl" || { echo "scene $n: element lines differ"; failures=$((failures + 1)); }
  echo "$n $("$digest" "$tmp/$n.png")" >>"$tmp/digests"
done
if [ "${VORN_UPDATE_GOLDENS:-}" = 1 ]; then
  cp "$tmp/digests" "$goldens/scenes.digests"
  echo "wrote $goldens/scenes.digests"
elif ! diff -u "$goldens/scenes.digests" "$tmp/digests"; then
  echo "scene pictures differ from their digests"
  failures=$((failures + 1))
fi
exit "$failures"
