#!/bin/sh
# metal-probe's lines: for each scene, the own back end's frames carry the stock back end's pixels,
# from frame 4 on nothing the back end has made grows, and every stage comes from the embedded
# library; with the library switched off every stage is translated and the pixels stay the same.
# Drawn into a window surface, the presented frames carry the same pixels; with the GPU hung the
# third frame's pacing gives up after 1000 ms. Bad command lines exit 2.
probe="$1"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
field() { sed -n "s/.*\"$1\":\\(\"[^\"]*\"\\|{[^}]*}\\|[0-9a-z]*\\).*/\\1/p"; }
for scene in plain layers demo; do
  own=$("$probe" --scene "$scene" --frames 6 --size 320x200) || fail "$scene: own back end exited $?"
  stock=$("$probe" --scene "$scene" --frames 1 --size 320x200 --backend soft) || fail "$scene: stock exited $?"
  [ "$(echo "$own" | wc -l)" -eq 6 ] || fail "$scene: not one line a frame"
  want=$(echo "$stock" | field pixels)
  for got in $(echo "$own" | field pixels); do [ "$got" = "$want" ] || fail "$scene: pixels $got, stock $want"; done
  made4=$(echo "$own" | sed -n 5p | field made)
  made5=$(echo "$own" | sed -n 6p | field made)
  [ -n "$made4" ] && [ "$made4" = "$made5" ] || fail "$scene: made grew after frame 4 ($made4, $made5)"
  echo "$stock" | grep -q '"submission":null,' || fail "$scene: the stock back end reports back-end keys"
  echo "$own" | sed -n 1p | grep -q '"library":{"hits":[1-9][0-9]*,"translated":0}' ||
    fail "$scene: stages outside the embedded library: $(echo "$own" | sed -n 1p | field library)"
  off=$(VORN_DISABLE_METALLIB=yes "$probe" --scene "$scene" --frames 1 --size 320x200) || fail "$scene: library off exited $?"
  echo "$off" | grep -q '"library":{"hits":0,"translated":[1-9]' || fail "$scene: library off: $(echo "$off" | field library)"
  [ "$(echo "$off" | field pixels)" = "$want" ] || fail "$scene: library off draws other pixels"
done
# Compute passes and clears: the own back end's bytes are the stock back end's.
own=$("$probe" --scene compute --frames 2 --size 24x10 | field pixels) || fail "compute exited $?"
stock=$("$probe" --scene compute --frames 1 --size 24x10 --backend soft | field pixels)
[ "$stock" != null ] && [ "$(echo "$own" | sort -u)" = "$stock" ] || fail "compute: bytes $own, stock $stock"
# The same on the Vulkan back end, where the machine has a Vulkan device (else the stock one draws).
vulkan=$(VORN_GPU_BACKEND=vulkan "$probe" --scene compute --frames 1 --size 24x10 2>/dev/null) || fail "compute on Vulkan exited $?"
if echo "$vulkan" | grep -q '"backend":"vulkan"'; then
  [ "$(echo "$vulkan" | field pixels)" = "$stock" ] || fail "compute on Vulkan: bytes $(echo "$vulkan" | field pixels), stock $stock"
fi
surface=$("$probe" --scene demo --frames 3 --size 320x200 --surface) || fail "surface exited $?"
want=$("$probe" --scene demo --frames 1 --size 320x200 --backend soft | field pixels)
for got in $(echo "$surface" | field pixels); do [ "$got" = "$want" ] || fail "surface: pixels $got, stock $want"; done
[ "$(echo "$surface" | field presented | tr '\n' ' ')" = "1 2 3 " ] || fail "surface: presented $(echo "$surface" | field presented)"
hung=$("$probe" --scene plain --frames 3 --size 320x200 --hang-gpu) || fail "hang-gpu exited $?"
[ "$(echo "$hung" | field pace_ms | tr '\n' ' ')" = "0 0 1000 " ] || fail "hang-gpu: pacing $(echo "$hung" | field pace_ms)"
[ "$(echo "$hung" | grep -c '"pixels":null')" -eq 3 ] || fail "hang-gpu: frames with pixels"
# The line names the back end that drew, also when the variable overrides --backend.
chosen=$(VORN_GPU_BACKEND=soft "$probe" --scene plain --frames 1 --size 32x20) || fail "VORN_GPU_BACKEND=soft exited $?"
echo "$chosen" | grep -q '"backend":"soft","submission":null,' || fail "VORN_GPU_BACKEND=soft: $chosen"
VORN_GPU_BACKEND=soft "$probe" --scene plain --frames 1 --size 32x20 --surface > /dev/null 2>&1
[ $? -eq 2 ] || fail "a surface on the stock back end did not exit 2"
for args in "--scene plain" "--frames 2" "--scene other --frames 1" "--scene plain --frames 0" \
            "--scene plain --frames 1 --size 0x4" "--scene plain --frames 1 --backend gl" \
            "--scene plain --frames 1 --surface --backend soft" "--scene plain --frames 4 --hang-gpu" \
            "--scene plain --frames 10001" "--scene compute --frames 1 --surface"; do
  # shellcheck disable=SC2086
  lines=$("$probe" $args 2>&1 > /dev/null | wc -l)
  # shellcheck disable=SC2086
  "$probe" $args > /dev/null 2>&1
  [ $? -eq 2 ] || fail "metal-probe $args did not exit 2"
  [ "$lines" -eq 1 ] || fail "metal-probe $args printed $lines lines, not one"
done
[ "$failures" -eq 0 ] || exit 1
echo "metal-probe: all checks passed"
