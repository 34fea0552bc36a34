#!/bin/bash
# A Vulkan choice on a machine whose loader finds no driver: one "vorn: " line, then the frame
# drawn on the CPU back end, the same bytes as without the choice.
# missing_device.sh RENDER_PROBE FIXTURE OUT_DIR
set -euo pipefail
probe=$1 fixture=$2 out=$3
mkdir -p "$out"
"$probe" --width 48 --height 32 --out "$out/stock.png" < "$fixture"
VK_DRIVER_FILES=/nonexistent.json VK_ICD_FILENAMES=/nonexistent.json VORN_GPU_BACKEND=vulkan \
  "$probe" --width 48 --height 32 --out "$out/fallback.png" < "$fixture" 2> "$out/stderr.txt"
cat "$out/stderr.txt"
[ "$(wc -l < "$out/stderr.txt")" = 1 ] || { echo "want one line on stderr"; exit 1; }
grep -q '^vorn: the Vulkan back end was chosen but there is no Vulkan .*; drawing with the soft back end$' "$out/stderr.txt"
cmp "$out/stock.png" "$out/fallback.png"
