#!/usr/bin/env bash
# Takes a fresh Debian 12 machine to a built tree: installs the Debian packages listed under
# deps/apt/, fetches the npm packages of deps/npm/ (fonts), configures and builds.
# Idempotent and quiet on a second run.
#
#   scripts/setup.sh             build/      (optimised, with line tables), every program and test
#   scripts/setup.sh --app       build/      only the application (what scripts/run.sh needs)
#   scripts/setup.sh --sanitize  build-asan/ (AddressSanitizer + UndefinedBehaviorSanitizer)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

build_dir=build
cmake_args=()
build_args=()
for arg in "$@"; do
  case "$arg" in
    --sanitize) build_dir=build-asan; cmake_args+=(-DVORN_SANITIZE=ON -DVORN_BENCH=OFF) ;;
    --app) build_args=(--target app) ;;
    *) echo "setup: unknown option $arg" >&2; exit 2 ;;
  esac
done

# 1. Debian packages: one name a line in deps/apt/*.txt, '#' starts a comment.
wanted=$(cat deps/apt/*.txt | sed 's/#.*//' | tr -s ' \t' '\n' | grep -v '^$' | sort -u)
missing=()
for pkg in $wanted; do
  dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed' || missing+=("$pkg")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${#missing[@]} Debian packages and what they depend on: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  # One installer at a time when several checkouts set up on one machine.
  (
    flock 9
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
  ) 9>/tmp/wrenly-setup-apt.lock
fi

# 2. npm packages (fonts), pinned by deps/npm/package-lock.json. Only the font packages
# themselves: one of them names a web framework as a peer, which npm would otherwise fetch too
# (about 360 MB the build never reads).
if [ -f deps/npm/package.json ]; then
  stamp=deps/npm/node_modules/.installed-lock
  if ! cmp -s deps/npm/package-lock.json "$stamp" 2>/dev/null; then
    fonts=$(sed -n '/"dependencies"/,/}/s/^ *"\([^"]*\)": "\([^"]*\)".*/\1@\2/p' deps/npm/package.json | tr '\n' ' ')
    echo "setup: fetching the font packages from the npm registry: ${fonts% }"
    (cd deps/npm && npm ci --omit=peer --silent --no-audit --no-fund >/dev/null)
    cp deps/npm/package-lock.json "$stamp"
  fi
fi

# Every build has line tables only (-g1) and links with lld where it is installed, as CMake
# chooses by default (CMakeLists.txt), and runs as many compiles and links at once as the free
# memory holds (cmake/job_pools.cmake).
# CI's cold builds (.ci/run sets these; day-to-day builds keep one object per file and their own
# includes, and the run command takes the unity batches and precompiled headers):
# - VORN_UNITY=1 compiles the libraries and test programs in unity batches: a cold build of the
#   libraries does about a third of the work, of the tests a little over half;
# - VORN_PCH=1 parses the standard library, absl's hash maps and GoogleTest once per build folder
#   (precompiled headers, cmake/vorn.cmake);
# - VORN_LINE_TABLES=0 gives build/ full debug information, for a debugger (the default and CI
#   have line tables only: a crash still shows file:line). The sanitizer build always has line
#   tables only;
# - VORN_TEST_O0=1 compiles the test programs' and tools' own sources unoptimised (cmake/vorn.cmake);
# - VORN_BENCH=0 leaves the benchmarks out: CI never times them, and every other build
#   (the default) compiles them, so one that stops compiling is still seen at once;
# - VORN_UNITY_BATCH=N puts N files in a unity batch (16 by default): larger batches parse the
#   shared headers and instantiate the shared templates (the action variant, transactions,
#   elements) fewer times, which is most of a test batch's work. CI takes 64: the runtime's
#   library and tests, the only targets past 32 files, compile in about three quarters of the
#   time of batches of 32, and their largest batch stays under 4 GB in the sanitizer build;
# - VORN_LLD=1 links with lld (the default where it is installed), which takes about half the
#   CPU time of the default linker on the large test programs; VORN_LLD=0 the default linker.
if [ "${VORN_UNITY:-0}" = 1 ]; then cmake_args+=(-DVORN_UNITY=ON); fi
if [ "${VORN_PCH:-0}" = 1 ]; then cmake_args+=(-DVORN_PCH=ON); fi
if [ "${VORN_TEST_O0:-0}" = 1 ]; then cmake_args+=(-DVORN_TEST_O0=ON); fi
if [ "${VORN_BENCH:-1}" = 0 ]; then cmake_args+=(-DVORN_BENCH=OFF); fi
if [ -n "${VORN_UNITY_BATCH:-}" ]; then cmake_args+=(-DVORN_UNITY_BATCH="$VORN_UNITY_BATCH"); fi
case "${VORN_LLD:-}" in 1) cmake_args+=(-DVORN_LLD=ON) ;; 0) cmake_args+=(-DVORN_LLD=OFF) ;; esac
if [ "${VORN_LINE_TABLES:-1}" = 0 ] && [ "$build_dir" = build ]; then cmake_args+=(-DVORN_LINE_TABLES=OFF); fi

# 3. Configure and build. ccache keys on paths relative to the checkout, so a fresh clone in
# another folder reuses what an earlier build compiled.
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
# Precompiled headers are only cached when ccache may skip the checks it cannot make through one.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
if [ ! -f "$build_dir/build.ninja" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${cmake_args[@]}" >/dev/null
fi
bash scripts/build.sh "$build_dir" "${build_args[@]}"
