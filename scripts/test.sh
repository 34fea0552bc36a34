#!/usr/bin/env bash
# Sets up, builds and runs the tests.
#   scripts/test.sh             every test in build/
#   scripts/test.sh --sanitize  the tests not labelled slow, under ASan + UBSan, in build-asan/
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
bash scripts/setup.sh "$@"
if [ "${1:-}" = "--sanitize" ]; then
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  ctest --test-dir build-asan --output-on-failure -j "$(nproc)" -LE slow
else
  ctest --test-dir build --output-on-failure -j "$(nproc)"
fi
