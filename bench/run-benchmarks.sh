#!/usr/bin/env bash
# Times tl-detect's whole run against decoding alone, on one core and on all
# the cores this process may use, over a folder of real photographs and a
# generated folder of 1920 x 1080 scenes, and prints the ratios.
#
#   bench/run-benchmarks.sh [--build DIR] [--baseline TL_DETECT] [--repeat N]
#                           [--scenes N] [FOLDER...]
#
# FOLDER defaults to ../shared/realdev/lisa-day beside the repository. Each
# figure is the best of N runs (default 3); peak memory is the largest
# resident size of those runs. --baseline times another tl-detect (an older
# build) the same way on one core, for before/after figures.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

build=$repo/build
baseline=
repeat=3
scenes=100
folders=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --baseline) baseline=$(realpath "$2"); shift 2 ;;
    --repeat) repeat=$2; shift 2 ;;
    --scenes) scenes=$2; shift 2 ;;
    -h | --help) sed -n '6,7p' "$0" | sed 's/^# //'; exit 0 ;;
    *) folders+=("$(realpath "$1")"); shift ;;
  esac
done
[[ ${#folders[@]} -gt 0 ]] || folders=("$(realpath -m "$repo/../shared/realdev/lisa-day")")
tl_detect=$build/bin/tl-detect
for tool in tl-detect tl-synth decode_timing; do
  [[ -x $build/bin/$tool ]] || { echo "run-benchmarks: no $build/bin/$tool; build first" >&2; exit 1; }
done
cores=$(nproc)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
if [[ $scenes -gt 0 ]]; then
  "$build/bin/tl-synth" --out "$scratch/scenes-1920x1080" --seed 1 --count "$scenes" \
    --width 1920 --height 1080 --jobs "$cores" >/dev/null
  folders+=("$scratch/scenes-1920x1080")
fi

# run_detect PROGRAM JOBS FOLDER: best wall seconds, largest peak KiB and
# smallest sum of the timing lines' detection times, over the repeats.
run_detect() {
  local program=$1 jobs=$2 folder=$3 work best=inf peak=0 detection=inf
  work=$(mktemp -d "$scratch/work.XXXX")
  mkdir "$work/result"
  ln -s "$folder" "$work/test data"
  cp "$repo/demo/parm_for_SVM20141113.bin" "$work/"
  for ((r = 0; r < repeat; ++r)); do
    (cd "$work" && env -u DISPLAY OMP_NUM_THREADS="$jobs" /usr/bin/time -f '%e %M' \
      -o "$work/time" nice "$program" >"$work/stdout")
    read -r wall kib <"$work/time"
    local sum
    sum=$(awk -F'total time: ' '/total time: /{split($2, t, "s"); s += t[1]} END {printf "%.3f", s}' \
      "$work/stdout")
    best=$(awk -v a="$best" -v b="$wall" 'BEGIN {print (b < a ? b : a)}')
    detection=$(awk -v a="$detection" -v b="$sum" 'BEGIN {print (b < a ? b : a)}')
    [[ $kib -le $peak ]] || peak=$kib
  done
  rm -rf "$work"
  echo "$best $peak $detection"
}

# best_decode FOLDER: the best decode-only time with cv::imread, with the
# direct decoder, and of encoding the copies alone, over the repeats.
best_decode() {
  local imread=inf direct=inf encode=inf
  for ((r = 0; r < repeat; ++r)); do
    local times
    times=$(nice "$build/bin/decode_timing" "$1" |
      awk '{t[$1] = $2} END {print t["imread"], t["direct"], t["encode"]}')
    read -r i d e <<<"$times"
    imread=$(awk -v a="$imread" -v b="$i" 'BEGIN {print (b < a ? b : a)}')
    direct=$(awk -v a="$direct" -v b="$d" 'BEGIN {print (b < a ? b : a)}')
    encode=$(awk -v a="$encode" -v b="$e" 'BEGIN {print (b < a ? b : a)}')
  done
  echo "$imread $direct $encode"
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}'; }

echo "tl-detect $tl_detect; $cores cores; best of $repeat runs; $(date -u '+%Y-%m-%d %H:%M UTC')"
for folder in "${folders[@]}"; do
  count=$(find "$folder" -maxdepth 1 -iname '*.jpg' | wc -l)
  echo
  echo "== $(basename "$folder") ($count photographs)"
  read -r decode direct encode < <(best_decode "$folder")
  read -r one_wall one_peak one_detection < <(run_detect "$tl_detect" 1 "$folder")
  read -r all_wall all_peak all_detection < <(run_detect "$tl_detect" "$cores" "$folder")
  used=$((cores < 8 ? cores : 8))
  if [[ $used -lt $cores ]]; then
    read -r used_wall used_peak used_detection < <(run_detect "$tl_detect" "$used" "$folder")
  else
    used_wall=$all_wall used_peak=$all_peak used_detection=$all_detection
  fi
  printf '  %-28s %8s s\n' "decode only (cv::imread)" "$decode"
  printf '  %-28s %8s s  encode only %s s\n' "decode only (direct)" "$direct" "$encode"
  printf '  %-28s %8s s  peak %6d MiB  detection %s s\n' "whole run, 1 job" "$one_wall" \
    $((one_peak / 1024)) "$one_detection"
  printf '  %-28s %8s s  peak %6d MiB  detection %s s\n' "whole run, $cores jobs" "$all_wall" \
    $((all_peak / 1024)) "$all_detection"
  if [[ $used -lt $cores ]]; then
    printf '  %-28s %8s s  peak %6d MiB  detection %s s\n' "whole run, $used jobs" "$used_wall" \
      $((used_peak / 1024)) "$used_detection"
  fi
  echo "  whole run 1 job / decode only: $(ratio "$one_wall" "$decode") (target <= 1.50);" \
    "direct decode + encode alone: $(ratio "$(awk -v a="$direct" -v b="$encode" 'BEGIN {print a + b}')" "$decode")"
  # The all-core run must be at least 0.7 x the cores faster, counting
  # no more than 8 cores; the 8-job figure is shown beside it.
  echo "  speed-up on all $cores cores: $(ratio "$one_wall" "$all_wall")" \
    "(target >= $(awk -v c="$used" 'BEGIN {printf "%.2f", 0.7 * c}'));" \
    "on $used jobs: $(ratio "$one_wall" "$used_wall")"
  if [[ -n $baseline ]]; then
    read -r base_wall base_peak base_detection < <(run_detect "$baseline" 1 "$folder")
    printf '  %-28s %8s s  peak %6d MiB  detection %s s\n' "baseline, 1 job" "$base_wall" \
      $((base_peak / 1024)) "$base_detection"
    echo "  baseline whole run / decode only: $(ratio "$base_wall" "$decode")"
    echo "  detection, 1 job / baseline: $(ratio "$one_detection" "$base_detection") (target <= 0.60)"
    echo "  peak on $cores jobs / baseline peak: $(ratio "$all_peak" "$base_peak") (target <= 2.00);" \
      "on $used jobs: $(ratio "$used_peak" "$base_peak")"
  fi
done
