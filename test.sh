#!/usr/bin/env bash
# Builds the project twice, as a release build and with AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs every test in both; then builds the
# fuzz targets with clang and the sanitizers and smoke-runs them. Fails on
# the first failing test or sanitizer report.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
repo=$(pwd)

scripts/install-deps.sh

jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

echo "== Release build (build/)"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

echo "== Sanitizer build (build-asan/)"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON
cmake --build build-asan -j"$jobs"
# Every report ends its process with a failure status; leaks that Qt and its
# libraries leave at exit are suppressed, nothing of ours.
export ASAN_OPTIONS=abort_on_error=1:halt_on_error=1:detect_leaks=1
export UBSAN_OPTIONS=abort_on_error=1:halt_on_error=1:print_stacktrace=1
export LSAN_OPTIONS=suppressions=$repo/scripts/lsan.supp:print_suppressions=0
(cd build-asan && ctest --output-on-failure -j"$jobs")

echo "== Fuzz smoke runs (build-fuzz/: clang, sanitizers, libFuzzer)"
# Only the fuzz targets: a few thousand inputs each from the seed corpus
# the build makes. scripts/fuzz.sh runs them for hours.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON \
  -DTL_FUZZ=ON -DTL_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
(cd build-fuzz && ctest --output-on-failure -j"$jobs" -R '^fuzz[.]')

echo "== All tests passed in all builds."
