#!/bin/sh
# own_backend_goldens.sh BIN_DIR TESTS_DIR SOURCE_DIR: the frame goldens drawn once more, on the
# framework's own GPU back end (VORN_GPU_BACKEND=metal), byte for byte: paint-list-probe's
# pictures and a set of the headless runner's against their committed digests, the shader
# conformance frames and frame-probe's benchmark frames against the stock back end's of the same
# run, and the paint-list-probe pictures again with the embedded shader library switched off.
# The other golden tests run on the stock back end; render-probe's scenes are compared on both
# back ends inside vorn_render_tests.
set -u
bin=$(cd "$1" && pwd)
tests=$(cd "$2" && pwd)
src=$(cd "$3" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
own() { VORN_GPU_BACKEND=metal "$@"; }

# --- paint-list-probe: each fixture with a picture, against the picture's pixels ---
plp="$src/vorn/tools/paint-list-probe"
for mode in library no-library; do
  for golden in "$plp"/goldens/*.png; do
    name=$(basename "$golden" .png)
    at=""
    [ -f "$plp/fixtures/$name.at" ] && at="--at $(cat "$plp/fixtures/$name.at")"
    off=""
    [ "$mode" = no-library ] && off=yes
    # shellcheck disable=SC2086
    (cd "$plp/fixtures" && VORN_DISABLE_METALLIB=$off own "$bin/paint-list-probe" $at --png "$tmp/$name.png" \
      <"$name.json" >/dev/null 2>"$tmp/err") || fail "paint-list-probe $name ($mode): $(cat "$tmp/err")"
    [ "$("$bin/png-digest" "$tmp/$name.png")" = "$("$bin/png-digest" "$golden")" ] ||
      fail "paint-list-probe $name ($mode): other pixels than its golden"
  done
done

# --- the headless runner: pictures of both programs against headless_goldens.txt ---
goldens="$src/vorn/tools/vorn-demo/headless_goldens.txt"
snap() {
  name=$1
  shift
  (cd "$tmp" && HOME="$tmp" LC_ALL=C LANG=C own "$bin/$@" >/dev/null 2>"$tmp/err") || fail "$name: $* : $(cat "$tmp/err")"
}
check() {
  want=$(grep "^$1 " "$goldens" | cut -d' ' -f2-)
  got=$("$bin/png-digest" "$tmp/$2")
  [ -n "$want" ] && [ "$got" = "$want" ] || fail "$1: $got, golden $want"
}
snap demo-snap vorn-demo --snap demo.png && check demo-snap demo.png
snap demo-card vorn-demo --crop demo-card --snap card.png && check demo-card card.png
snap demo-scene-dark vorn-demo --scene dark --snap dark.png && check demo-scene-dark dark.png
snap wrenly-window-chrome wrenly-app --chrome --snap chrome.png --size 640x400 --scale 1 && check wrenly-window-chrome chrome.png
snap wrenly-window-quick wrenly-app --window quick --snap quick.png --scale 1 && check wrenly-window-quick quick.png
mkdir "$tmp/desk"
printf '{"displays":[{"frame":[0,0,1440,900],"scale":1}],"events":[]}' >"$tmp/desk.json"
snap wrenly-desktop-png-first wrenly-app --desktop "$src/vorn/tools/vorn-demo/desktop_backdrop.png" --script desk.json \
  --size 800x600 --scale 1 --frames 1 --out desk && check wrenly-desktop-png-first desk/frame_0000.png

# --- shader conformance frames and the benchmark frame: the stock back end's bytes ---
mkdir "$tmp/stock" "$tmp/own"
cd "$src" || exit 1  # the test program reads its goldens from the checkout
SHADER_DUMP="$tmp/stock" "$tests/vorn_render_tests" --gtest_filter='ShaderConformance.*' \
  >"$tmp/out" 2>&1 || fail "shader conformance, stock: $(tail -5 "$tmp/out")"
SHADER_DUMP="$tmp/own" own "$tests/vorn_render_tests" --gtest_filter='ShaderConformance.*' \
  >"$tmp/out" 2>&1 || fail "shader conformance, own: $(tail -5 "$tmp/out")"
[ "$(ls "$tmp/own" | wc -l)" -gt 0 ] && diff -r "$tmp/stock" "$tmp/own" >/dev/null ||
  fail "shader conformance frames differ between the back ends: $(diff -rq "$tmp/stock" "$tmp/own" | head -3)"
for scene in plain layers; do
  stock=$("$bin/frame-probe" --scene "$scene" | tail -n 1)
  mine=$(own "$bin/frame-probe" --scene "$scene" | tail -n 1)
  [ -n "$stock" ] && [ "$stock" = "$mine" ] || fail "frame-probe $scene: own $mine, stock $stock"
done

[ "$failures" -eq 0 ] && echo "own back end goldens: all pictures equal"
exit "$failures"
