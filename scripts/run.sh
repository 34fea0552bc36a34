#!/usr/bin/env bash
# Sets up, builds and runs the application with the given arguments. Without arguments it
# renders the home screen headless to a PNG (no window server, network or review service
# needed) and says where the file is.
#
# Only the application is built (its two programs and their libraries; the tests, benchmarks
# and probes are the test command's). A fresh build folder compiles in CI's unity batches over
# precompiled headers, which takes about a third of the work of one object per file; set
# VORN_UNITY=0 VORN_PCH=0 before the first run for a developer's build of one object per file.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export VORN_UNITY=${VORN_UNITY:-1} VORN_UNITY_BATCH=${VORN_UNITY_BATCH:-64} VORN_PCH=${VORN_PCH:-1}
bash "$root/scripts/setup.sh" --app
if [ $# -eq 0 ]; then
  out="$root/build/demo/home.png"
  mkdir -p "$(dirname "$out")"
  # The home screen as a first start shows it: the main window at its first size, at the scale
  # of a current laptop or desktop screen, in the dark theme a first start takes on a desktop
  # that states no preference (the theme setting follows the desktop).
  "$root/build/bin/wrenly-app" --scene home --snap "$out" --size 1280x800 --scale 2 --theme dark
  echo "run: wrote $out (2560 x 1600 pixels: the home screen at 1280 x 800 points, scale 2, dark theme);" \
    "the real window: build/bin/wrenly-app on a display"
  exit 0
fi
exec "$root/build/bin/wrenly-app" "$@"
