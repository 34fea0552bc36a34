#!/usr/bin/env bash
# Sets up, builds and runs every test.
#   scripts/test.sh            under AddressSanitizer + UndefinedBehaviorSanitizer, in build-asan/
#   scripts/test.sh --release  on the optimised build, build/
# The tests labelled x11 and atspi need an X server: they run on a virtual one (xvfb-run, which
# set-up installs), one at a time since they share it; without xvfb-run they say why they skip.
# The tests labelled browser hold pages to a real browser, which set-up does not install: run
# them by hand (ctest -L browser) where Chromium is.
# The tests labelled desktop (the acceptance suite, wrenly-app/tests/desktop) each start a desktop
# session of their own and drive the same build's application. They run once the other tests are
# done, beside the x11 and atspi ones: a desktop journey waits for what a user would see within a
# user's patience, and the sanitized program on a machine busy with every other test answers
# slower than that, while beside the one-at-a-time X tests it answers in time. Their ten-minute
# long session is most of their time and mostly waits; their result is told at the end.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
case "${1:-}" in
  "")
    bash scripts/setup.sh --sanitize
    build_dir=build-asan
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS=suppressions=$root/scripts/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    ;;
  --release)
    bash scripts/setup.sh
    build_dir=build
    ;;
  *) echo "test: unknown option $1 (only --release)" >&2; exit 2 ;;
esac
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)" -LE "x11|atspi|browser|desktop"
desktop_log=$(mktemp)
trap 'kill "${desktop_pid:-}" 2>/dev/null || true; rm -f "$desktop_log"' EXIT
ctest --test-dir "$build_dir" --output-on-failure -j 4 -L desktop > "$desktop_log" 2>&1 &
desktop_pid=$!
if command -v xvfb-run > /dev/null; then
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" ctest --test-dir "$build_dir" --output-on-failure -L "x11|atspi"
else
  ctest --test-dir "$build_dir" --output-on-failure -L "x11|atspi"
fi
desktop_status=0
wait "$desktop_pid" || desktop_status=$?
echo "test: the desktop suite:"
cat "$desktop_log"
exit "$desktop_status"
