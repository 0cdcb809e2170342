#!/usr/bin/env bash
# Sets up, builds and runs every test in both configurations:
#   build/x86_64-sanitize  x86-64 with AddressSanitizer + UndefinedBehaviorSanitizer
#   build/i386             32-bit x86 (-m32 -msse2 -mfpmath=sse) + UndefinedBehaviorSanitizer
# then runs each libFuzzer target briefly (build/fuzz, clang).
# Fails when either configuration fails to build, any test fails or a fuzz
# target finds a fault.
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

jobs=$(nproc)
status=0
run_config() {
  local name=$1; shift
  local dir=build/$name
  echo "=== $name: configure and build"
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir.configure.log" 2>&1 \
    || { cat "$dir.configure.log"; echo "=== $name: configure FAILED"; status=1; return; }
  if ! cmake --build "$dir" -j "$jobs" >"$dir.build.log" 2>&1; then
    grep -E -B5 -A5 'error|Error' "$dir.build.log" | tail -n 80
    echo "=== $name: build FAILED"; status=1; return
  fi
  grep -E 'warning:' "$dir.build.log" || true
  echo "=== $name: tests"
  if ! ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
       ctest --test-dir "$dir" -j "$jobs" --output-on-failure >"$dir.test.log" 2>&1; then
    tail -n 80 "$dir.test.log"
    echo "=== $name: tests FAILED"; status=1; return
  fi
  tail -n 3 "$dir.test.log"
}

mkdir -p build
run_config x86_64-sanitize -DINKDRV_SANITIZE=ON
run_config i386 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i386.cmake -DINKDRV_UBSAN=ON

# The libFuzzer targets, 15 seconds each (scripts/fuzz.sh runs them longer).
if command -v clang++ >/dev/null 2>&1; then
  bash scripts/fuzz.sh 15 || status=1
else
  echo "=== fuzz: skipped, no clang++"
fi

if [ $status -eq 0 ]; then echo "=== all configurations passed"; else echo "=== FAILED"; fi
exit $status
