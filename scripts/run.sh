#!/usr/bin/env bash
# Sets up, builds and runs the application with the given arguments. Without arguments it
# renders the home screen headless to a PNG (no window server, network or review service
# needed) and says where the file is.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
if [ $# -eq 0 ]; then
  out="$root/build/demo/home.png"
  mkdir -p "$(dirname "$out")"
  "$root/build/bin/wrenly-app" --scene home --snap "$out" --size 640x400 --scale 1
  echo "wrote $out"
  exit 0
fi
exec "$root/build/bin/wrenly-app" "$@"
