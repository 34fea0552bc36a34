#!/usr/bin/env bash
# Sets up, builds and runs the application with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bash "$root/scripts/setup.sh"
exec "$root/build/bin/wrenly-app" "$@"
