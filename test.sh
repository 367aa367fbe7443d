#!/usr/bin/env bash
# Builds the project three times, as a release build, with AddressSanitizer
# and UndefinedBehaviorSanitizer, and with ThreadSanitizer, and runs the
# tests in each; runs the release build's tests once more on the portable
# path; then builds the fuzz targets with clang and the sanitizers and
# smoke-runs them. Fails on the first failing test or sanitizer report.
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

echo "== ThreadSanitizer build (build-tsan/)"
# The target_clones resolvers that ran before the sanitizer's runtime are
# gone (src/core/cpu_dispatch.h), so a ThreadSanitizer build starts. The
# threaded tests run here: the ordered hand-over, the batch's workers at
# every job count, the hostile and output-safety runs, the synthetic sets'
# threads. The window, the codecs and the image library's loops run in
# libraries without the sanitizer (scripts/tsan.supp).
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE_THREAD=ON -DTL_BUILD_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target ordered_work_test batch_jobs_test batch_run_test \
  hostile_input_run_test output_safety_run_test synth_test detection_end_to_end_test
(
  export TSAN_OPTIONS=halt_on_error=1:abort_on_error=1:suppressions=$repo/scripts/tsan.supp
  cd build-tsan && ctest --output-on-failure -j"$jobs" \
    -R '^(OrderedWork|BatchJobs|BatchRun|HostileInput|OutputSafety|Synth|SynthSet|DetectionEndToEnd)[.]'
)

echo "== Portable path (build/, TL_PORTABLE_PATH=1)"
# The whole suite again with every vector path switched off: the same bits.
(cd build && TL_PORTABLE_PATH=1 ctest --output-on-failure -j"$jobs")

echo "== Fuzz smoke runs (build-fuzz/: clang, sanitizers, libFuzzer)"
# Only the fuzz targets: a few thousand inputs each from the seed corpus
# the build makes. scripts/fuzz.sh runs them for hours.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DTL_SANITIZE=ON \
  -DTL_FUZZ=ON -DTL_BUILD_BENCH=OFF
cmake --build build-fuzz -j"$jobs" --target fuzz_targets
(cd build-fuzz && ctest --output-on-failure -j"$jobs" -R '^fuzz[.]')

echo "== All tests passed in all builds."
