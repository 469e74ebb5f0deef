#!/usr/bin/env bash
# The release half of CI, run by .ci/run after the sanitizer builds: the programs built as they are
# shipped (-DCMAKE_BUILD_TYPE=Release, -O3, warnings still errors) in build-release, without the
# tests and benchmarks (the test builds compile the same code at -O2 and under the sanitizers),
# then the Debian package made from it, unpacked and run (scripts/package_test.sh).
# Prints how long each step took.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/common.sh
twap_install_missing

step() { twap_ci_step "$@"; }

release_build() {
  cmake -S . -B build-release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTWAP_BUILD_TESTS=OFF -DTWAP_BUILD_BENCH=OFF >/dev/null
  cmake --build build-release -j"$(nproc)"
}

step "release build (g++, -O3)" release_build
step "package test" scripts/package_test.sh build-release
