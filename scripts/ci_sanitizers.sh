#!/usr/bin/env bash
# The sanitizer half of CI, run by .ci/run after ./test.sh:
#   1. the toolkit-free tests built with AddressSanitizer + UndefinedBehaviorSanitizer (build-asan),
#   2. the same tests built with ThreadSanitizer (build-tsan),
#   3. every libFuzzer target of fuzz/ for a short time, starting from its seed corpus (build-fuzz).
# Each step prints how long it took. Any sanitizer report, test failure or fuzz crash fails the run.
#
# Environment: TWAP_FUZZ_SECONDS (default 30) is the time given to each fuzz target;
# TWAP_FUZZ_SEED (default a fixed number) seeds the mutations, so a CI run of one commit explores
# the same inputs each time; give another seed, and more time, for a deeper search by hand;
# TWAP_TSAN_LABELS, when set, restricts the TSan run to these ctest labels (regex, e.g.
# "gateway|engine|sim").
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
twap_install_missing

JOBS="$(nproc)"
FUZZ_SECONDS="${TWAP_FUZZ_SECONDS:-30}"
FUZZ_SEED="${TWAP_FUZZ_SEED:-20261213}"

# Reports stop the test at the first finding and print a full stack; leaks fail too.
export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan_suppressions.txt"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan_suppressions.txt"

step() { twap_ci_step "$@"; }

# The sanitizers want -O1 and need only line tables to name the lines of a report: this halves the
# compile time of the full debug information at -O2.
SANITIZER_FLAGS="-O1 -g1 -DNDEBUG"

# The test programs without the GUI and the benchmarks, built by the given compiler (a build
# directory made by another compiler is made again).
sanitizer_build() {
  local dir="$1" kind="$2" cc="$3" cxx="$4"
  if [ -f "$dir/CMakeCache.txt" ] && ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=.*$cxx\$" "$dir/CMakeCache.txt"; then
    rm -rf "$dir"
  fi
  CC="$cc" CXX="$cxx" twap_build "$dir" -DTWAP_SANITIZE="$kind" -DTWAP_BUILD_GUI=OFF -DTWAP_BUILD_BENCH=OFF \
    -DTWAP_BUILD_FUZZ=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="$SANITIZER_FLAGS"
}

sanitizer_tests() {
  local dir="$1"; shift
  (cd "$dir" && ctest --output-on-failure -j"$JOBS" --timeout 1800 "$@")
}

# Tests that wait in real time for a FIX session to notice a dropped connection or a killed
# client and to connect again (or, the interoperability day, for a whole day against QuickFIX's
# executor): under ThreadSanitizer beside the other tests on both cores these waits stretch past
# their bounds, so they run after the others, one at a time.
TSAN_ALONE='FixBrokerSessionTest|FixServerGuardTest|RestartDayTest.*/fix|interop'

fuzz_build() {
  # Line tables only: a crash report names its lines, and the targets build in less time.
  CC=clang CXX=clang++ twap_build build-fuzz -DTWAP_BUILD_FUZZ=ON -DTWAP_BUILD_TESTS=OFF -DTWAP_BUILD_GUI=OFF \
    -DTWAP_BUILD_BENCH=OFF -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG"
}

# Runs one target: new inputs go to a scratch corpus in build-fuzz, the seeds in the repository
# are only read. A crash, a leak, a hang (-timeout) or a failed check leaves its input under
# build-fuzz/artifacts/ and fails the run.
fuzz_run() {
  local name="$1"
  local work="build-fuzz/corpus-work/$name" art="build-fuzz/artifacts" log="build-fuzz/fuzz_$name.log"
  mkdir -p "$work" "$art"
  local rc=0
  "build-fuzz/fuzz/fuzz_$name" -max_total_time="$FUZZ_SECONDS" -seed="$FUZZ_SEED" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
    -print_final_stats=1 -artifact_prefix="$art/$name-" "$work" "fuzz/corpus/$name" >"$log" 2>&1 || rc=$?
  if [ "$rc" -ne 0 ]; then
    tail -n 60 "$log"
    echo "fuzz_$name failed (exit $rc); the input is under $art/"
    return "$rc"
  fi
  grep -E '^(INFO: seed corpus|#[0-9]+ +DONE|stat::number_of_executed_units|stat::peak_rss_mb)' "$log" || true
}

# AddressSanitizer with UndefinedBehaviorSanitizer builds in half the time with clang as with g++;
# ThreadSanitizer stays with g++, so the tests are built by both compilers.
step "asan build" sanitizer_build build-asan address clang clang++
step "asan tests" sanitizer_tests build-asan
step "tsan build" sanitizer_build build-tsan thread gcc g++
if [ -n "${TWAP_TSAN_LABELS:-}" ]; then
  step "tsan tests ($TWAP_TSAN_LABELS)" sanitizer_tests build-tsan -L "$TWAP_TSAN_LABELS"
else
  step "tsan tests" sanitizer_tests build-tsan -E "$TSAN_ALONE"
  step "tsan tests alone" bash -c "cd build-tsan && ctest --output-on-failure -j1 --timeout 1800 -R '$TSAN_ALONE'"
fi
step "fuzz build" fuzz_build
for target in strategy_import ini_reader gbk_codec sim_scenario sim_replay day_journal fix_incoming; do
  step "fuzz $target ${FUZZ_SECONDS}s" fuzz_run "$target"
done
