#!/usr/bin/env bash
# Soak run: tl-detect over a folder of damaged variants of given photographs.
#
#   scripts/soak.sh [-n COUNT] [-s SEED] [-m PEAK_MB] [-j JOBS] [-b BUILD] WORK PHOTO...
#
# Makes WORK ("test data", "result" and the shipped classifier file; WORK
# must not exist yet) with COUNT (default 1000) damaged variants of the
# photographs: cut short, bytes changed, headers zeroed or changed, other
# formats under a .jpg name, and headers claiming huge sizes. Runs
# BUILD/bin/tl-detect (default build/) there and checks that every
# photograph got its timing line or "load image error!", that the report
# equals standard output, that every copy decodes, and that peak memory
# stayed under PEAK_MB (default 3000: photographs of up to the pixel limit
# are in flight on every processor). JOBS is given to tl-detect --jobs
# (default: its own choice). WORK is kept for a look afterwards.
set -euo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

count=1000 seed=1 peak_mb=3000 jobs=() build=$repo/build
while getopts "n:s:m:j:b:" option; do
  case $option in
    n) count=$OPTARG ;;
    s) seed=$OPTARG ;;
    m) peak_mb=$OPTARG ;;
    j) jobs=(--jobs "$OPTARG") ;;
    b) build=$(cd "$OPTARG" && pwd) ;;
    *) sed -n '2,16p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ $# -lt 2 ]]; then
  sed -n '2,16p' "${BASH_SOURCE[0]}" >&2
  exit 2
fi
work=$1
shift
if [[ -e $work ]]; then
  echo "soak: $work exists already; give a new folder" >&2
  exit 2
fi
for tool in "$build/bin/tl-detect" "$build/bin/soak_photographs" /usr/bin/time; do
  [[ -x $tool ]] || { echo "soak: $tool is missing (build the project first)" >&2; exit 2; }
done

mkdir -p "$work/result"
"$build/bin/soak_photographs" damage "$work/test data" "$count" "$seed" "$@"
cp "$repo/demo/parm_for_SVM20141113.bin" "$work/"

echo "soak: tl-detect over $count damaged photographs in $work"
status=0
(cd "$work" && /usr/bin/time -o time.txt -f '%M %e' "$build/bin/tl-detect" "${jobs[@]}" >stdout.txt 2>stderr.txt) ||
  status=$?
read -r peak_kb seconds < <(tail -n 1 "$work/time.txt")
echo "soak: exit status $status, peak memory $((peak_kb / 1024)) MB, $seconds s," \
  "$(wc -l <"$work/stderr.txt") lines on stderr"

failed=0
"$build/bin/soak_photographs" check "$work" "$work/stdout.txt" || failed=1
if [[ $status -ne 0 && $status -ne 1 ]]; then
  echo "soak: tl-detect ended with status $status" >&2
  failed=1
fi
if ((peak_kb / 1024 > peak_mb)); then
  echo "soak: peak memory $((peak_kb / 1024)) MB is above $peak_mb MB" >&2
  failed=1
fi
((failed == 0)) && echo "soak: passed"
exit $failed
