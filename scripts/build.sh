#!/usr/bin/env bash
# Builds a configured tree so that a long first build is seen moving, with every compiler warning
# and error kept:
#
#   scripts/build.sh BUILD_DIR [cmake --build options...]
#
# On a terminal ninja draws its own progress line in place. Into a log (CI, a pipe) each of its
# step lines would be thousands of lines, so only a line at each tenth of the steps is printed,
# with the elapsed time; everything else ninja, CMake or the compiler says passes through.
set -euo pipefail
build_dir=$1
shift

if [ -t 1 ]; then
  exec cmake --build "$build_dir" "$@"
fi

cmake --build "$build_dir" "$@" 2>&1 | awk -v dir="$build_dir" -v start="$(date +%s)" '
  /^\[[0-9]+\/[0-9]+\] / {
    split(substr($1, 2, length($1) - 2), step, "/")
    # A reconfigure in the middle restarts the count.
    if (step[1] < last) shown = 0
    last = step[1]
    # A build of a few steps (the glob re-check, one edited file) is over before a line helps.
    if (step[2] >= 20) {
      tenth = int(10 * step[1] / step[2])
      if (tenth > shown) {
        shown = tenth
        cmd = "date +%s"; cmd | getline now; close(cmd)
        printf "build: %s %d%% (%d of %d steps, %d s)\n", dir, 10 * tenth, step[1], step[2], now - start
        fflush()
      }
    }
    next
  }
  /^ninja: no work to do/ { next }
  { print; fflush() }
'
