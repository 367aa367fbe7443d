#!/usr/bin/env bash
# Long fuzzing runs of one libFuzzer target, with AddressSanitizer and
# UndefinedBehaviorSanitizer, in an optimised build of its own.
#
#   scripts/fuzz.sh TARGET [SECONDS] [WORKERS]
#
# TARGET is photograph, classifier_file, labels_csv or label_FORMAT (FORMAT
# lisa, bosch, driveu, coco or voc: tl-labels' readers); SECONDS (default 3600) the time
# for each worker; WORKERS (default 1) how many run side by side, sharing
# one corpus. Builds build-fuzz-long/ with clang on the first run. The corpus
# grows in build-fuzz-long/corpus/TARGET/ and is kept between runs; a
# finding is written to build-fuzz-long/findings/TARGET/ (crash-*, leak-*,
# oom-*, timeout-*), with each worker's log (fuzz-N.log) beside it. Replay a
# finding with: build-fuzz-long/bin/TARGET_fuzz FILE
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

target=${1:-}
seconds=${2:-3600}
workers=${3:-1}
case $target in
  photograph | classifier_file | labels_csv | label_lisa | label_bosch | label_driveu | \
    label_coco | label_voc) ;;
  *) sed -n '2,14p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
esac

build=$repo/build-fuzz-long
if [[ ! -x $build/bin/${target}_fuzz ]]; then
  CC=clang CXX=clang++ cmake -S "$repo" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTL_SANITIZE=ON -DTL_FUZZ=ON -DTL_BUILD_BENCH=OFF
fi
cmake --build "$build" -j"${CMAKE_BUILD_PARALLEL_LEVEL:-4}" --target "${target}_fuzz" make_seed_corpus

corpus=$build/corpus/$target
findings=$build/findings/$target
seeds=$build/fuzz-corpus/seeds
mkdir -p "$corpus" "$findings"
"$build/bin/make_seed_corpus" "$seeds"

export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/scripts/lsan.supp:print_suppressions=0}
cd "$findings"
echo "fuzz: $target, $workers worker(s) for $seconds s each; logs in $findings"
exec nice "$build/bin/${target}_fuzz" -max_total_time="$seconds" -jobs="$workers" \
  -workers="$workers" -close_fd_mask=1 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$findings/" "$corpus" "$seeds/$target"
