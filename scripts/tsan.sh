#!/usr/bin/env bash
# Builds and runs the cross-thread tests under ThreadSanitizer in build-tsan/.
# Only the small targets listed here are built, and unoptimised: ThreadSanitizer sees the same
# races at -O0, which compiles in about three quarters of the time of -O1, and these tests run
# in seconds either way. So this stays quick on CI.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
targets=(vorn_live_tests vorn_pixels_tests vorn_app_tests vorn_window_tests wrenly_app_model_tests vorn_frame_tests sys_gpu_tests
         vorn_headless_tests)
ci_build=()
if [ "${VORN_UNITY:-0}" = 1 ]; then ci_build+=(-DVORN_UNITY=ON); fi
if [ "${VORN_PCH:-0}" = 1 ]; then ci_build+=(-DVORN_PCH=ON); fi
if [ "${VORN_TEST_O0:-0}" = 1 ]; then ci_build+=(-DVORN_TEST_O0=ON); fi
if [ -n "${VORN_UNITY_BATCH:-}" ]; then ci_build+=(-DVORN_UNITY_BATCH="$VORN_UNITY_BATCH"); fi
if [ "${VORN_LLD:-0}" = 1 ]; then ci_build+=(-DVORN_LLD=ON); fi
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_BENCH=OFF "${ci_build[@]}" \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O0 -g1 -DNDEBUG" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" > /dev/null
bash scripts/build.sh build-tsan --target "${targets[@]}"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
# The tests against an X server run on their own pass (ctest -L x11); here they skip.
export VORN_X11_TESTS_ELSEWHERE=1
passed=0
for t in "${targets[@]}"; do
  log="build-tsan/$t.log"
  if ! "build-tsan/tests/$t" > "$log" 2>&1; then
    cat "$log"
    echo "tsan: $t failed"
    exit 1
  fi
  passed=$((passed + 1))
done
echo "tsan: $passed of ${#targets[@]} test programs passed"
