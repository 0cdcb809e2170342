#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer (build/fuzz) and runs each one for a bounded
# time from its seed corpus (tests/fuzz/corpus/<target>).  New inputs go to
# build/fuzz/corpus/<target>; a fault stops the run and leaves its input in
# build/fuzz/artifacts/<target>/ (copy it to tests/fuzz/regressions/<target>/,
# where the replay test keeps running it, and fix the fault).
#
#   scripts/fuzz.sh [seconds per target] [target ...]
#
# Targets: libprt_job libprt_page weave decoder image_reader (default: all).  The default
# is ten minutes per target; CI runs 15 seconds each (scripts/test.sh).
set -uo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-600}
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(libprt_job libprt_page weave decoder image_reader)
jobs=${FUZZ_JOBS:-$(nproc)}

if ! command -v clang++ >/dev/null 2>&1; then
  echo "fuzz: clang++ not found (scripts/setup.sh installs it)"; exit 1
fi
mkdir -p build
echo "=== fuzz: configure and build (clang, libFuzzer, ASan + UBSan)"
cmake -S . -B build/fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DINKDRV_FUZZ=ON \
      -DINKDRV_TESTS=OFF -DINKDRV_BENCHMARKS=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      >build/fuzz.configure.log 2>&1 \
  || { tail -n 30 build/fuzz.configure.log; echo "=== fuzz: configure FAILED"; exit 1; }
build_targets=()
for t in "${targets[@]}"; do build_targets+=(--target "fuzz_$t"); done
if ! cmake --build build/fuzz -j "$jobs" "${build_targets[@]}" >build/fuzz.build.log 2>&1; then
  grep -E -B5 -A5 'error' build/fuzz.build.log | tail -n 60
  echo "=== fuzz: build FAILED"; exit 1
fi

status=0
for t in "${targets[@]}"; do
  corpus=build/fuzz/corpus/$t
  artifacts=build/fuzz/artifacts/$t
  mkdir -p "$corpus" "$artifacts"
  log=build/fuzz/$t.log
  # Seeds live under the target's name, one folder a target.
  seeds=("tests/fuzz/corpus/$t")
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    "build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2560 \
      -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" "${seeds[@]}" >"$log" 2>&1
  rc=$?
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
  if [ $rc -ne 0 ]; then
    grep -E -A25 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -n 60
    echo "=== fuzz: $t FOUND A FAULT; its input is in $artifacts/"
    status=1
  else
    echo "=== fuzz: $t: ${runs:-?} runs in ${seconds}s, nothing found"
  fi
done
exit $status
