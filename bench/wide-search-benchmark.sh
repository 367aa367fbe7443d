#!/usr/bin/env bash
# Times tl-detect's whole run with the wide search against the classic one,
# on one core (one job, one thread), over folders of photographs, and prints
# the ratios of time and of peak memory.
#
#   bench/wide-search-benchmark.sh [--build DIR] [--repeat N] [--wide-classifier FILE] FOLDER...
#
# Each time is the best of N runs (default 3); peak memory is the largest
# resident size of those runs. The classic run reads the demo's classifier
# file, the wide run demo/parm_wide.bin unless told otherwise.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=$repo/build
repeat=3
wide_classifier=$repo/demo/parm_wide.bin
folders=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --wide-classifier) wide_classifier=$(realpath "$2"); shift 2 ;;
    -h | --help) sed -n '5,6p' "$0" | sed 's/^# //'; exit 0 ;;
    *) folders+=("$(realpath "$1")"); shift ;;
  esac
done
[[ ${#folders[@]} -gt 0 ]] || { echo "wide-search-benchmark: name a folder of photographs" >&2; exit 2; }
tl_detect=$build/bin/tl-detect
[[ -x $tl_detect ]] || { echo "wide-search-benchmark: no $tl_detect; build first" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# run SEARCH FOLDER: best wall seconds and largest peak KiB over the repeats.
run() {
  local search=$1 folder=$2 work best=inf peak=0
  work=$(mktemp -d "$scratch/work.XXXX")
  mkdir "$work/result"
  ln -s "$folder" "$work/test data"
  cp "$repo/demo/parm_for_SVM20141113.bin" "$work/"
  cp "$wide_classifier" "$work/parm_wide.bin"
  for ((r = 0; r < repeat; ++r)); do
    (cd "$work" && env -u DISPLAY OMP_NUM_THREADS=1 /usr/bin/time -f '%e %M' -o "$work/time" \
      taskset -c "$(($(nproc) - 1))" "$tl_detect" --jobs 1 --search "$search" >/dev/null)
    read -r wall kib <"$work/time"
    best=$(awk -v a="$best" -v b="$wall" 'BEGIN {print (b < a ? b : a)}')
    [[ $kib -le $peak ]] || peak=$kib
  done
  rm -rf "$work"
  echo "$best $peak"
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

echo "tl-detect $tl_detect; one job on one core; best of $repeat runs; $(date -u '+%Y-%m-%d %H:%M UTC')"
for folder in "${folders[@]}"; do
  count=$(find -L "$folder" -maxdepth 1 -iname '*.jpg' | wc -l)
  read -r classic_wall classic_peak < <(run classic "$folder")
  read -r wide_wall wide_peak < <(run wide "$folder")
  echo
  echo "== $(basename "$folder") ($count photographs)"
  printf '  %-16s %8s s  peak %6d MiB\n' "classic search" "$classic_wall" $((classic_peak / 1024))
  printf '  %-16s %8s s  peak %6d MiB\n' "wide search" "$wide_wall" $((wide_peak / 1024))
  echo "  wide / classic: time $(ratio "$wide_wall" "$classic_wall") (target <= 3.00)," \
    "peak memory $(ratio "$wide_peak" "$classic_peak") (target <= 2.00)"
done
