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
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/scripts/tsan.supp"
# The tests against an X server run on their own pass (ctest -L x11); here they skip.
export VORN_X11_TESTS_ELSEWHERE=1
# Each program runs on two CPUs of its own, several side by side. ThreadSanitizer faults in shadow
# memory for every fresh page the renderer touches, and those faults queue on one page-table lock:
# a window test that takes 50 s on two CPUs took 380 s (and 25 times the CPU) on fifteen. Two
# threads per program are all its races need.
allowed=()  # the CPUs this script may use, from a list such as "0-3,8-11"
IFS=, read -ra ranges <<< "$(awk '/^Cpus_allowed_list/ {print $2}' /proc/self/status)"
for r in "${ranges[@]}"; do
  for ((c = ${r%-*}; c <= ${r#*-}; c++)); do allowed+=("$c"); done
done
slots=$(( ${#allowed[@]} / 2 > 0 ? ${#allowed[@]} / 2 : 1 ))
pin() {  # pin SLOT → the taskset arguments of that slot's two CPUs, none on a one-CPU machine
  if [ "${#allowed[@]}" -ge 2 ]; then echo "taskset -c ${allowed[$(( 2 * $1 ))]},${allowed[$(( 2 * $1 + 1 ))]}"; fi
}
pids=() names=()
failed=0
finish() {  # waits for job $1 and shows its log if it failed
  if ! wait "${pids[$1]}"; then
    cat "build-tsan/${names[$1]}.log"
    echo "tsan: ${names[$1]} failed"
    failed=1
  fi
}
# Jobs are waited for in the order they started, so when job i starts, job i - slots (the last
# one on its CPUs) has ended.
waited=0
for i in "${!targets[@]}"; do
  if [ $(( i - waited )) -ge "$slots" ]; then finish "$waited"; waited=$(( waited + 1 )); fi
  t=${targets[$i]}
  # shellcheck disable=SC2046
  $(pin $(( i % slots ))) "build-tsan/tests/$t" > "build-tsan/$t.log" 2>&1 &
  pids[$i]=$!
  names[$i]=$t
done
while [ "$waited" -lt "${#targets[@]}" ]; do finish "$waited"; waited=$(( waited + 1 )); done
if [ "$failed" = 1 ]; then exit 1; fi
echo "tsan: ${#targets[@]} of ${#targets[@]} test programs passed"
