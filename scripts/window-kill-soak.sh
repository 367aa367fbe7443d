#!/usr/bin/env bash
# Window-kill soak: tl-detect's result window, or its whole X server, killed
# at a random moment while the photographs are still being worked on.
#
#   scripts/window-kill-soak.sh [-n RUNS] [-c COUNT] [-j JOBS] [-d MS] [-b BUILD] WORK
#
# Makes WORK (which must not exist yet) with COUNT (default 40) generated
# street photographs and the shipped classifier file, runs BUILD/bin/tl-detect
# (default build/) once without a display for reference, then RUNS times
# (default 40) under a private Xvfb server, killing, once the window is up
# and after a random part of the reference run's time (or of MS ms), either
# the window's client (xdotool windowkill) or the server itself. The
# toolkit ends the run mostly when the kill falls inside a window call, so a
# short MS (the first photographs' window calls) makes that more frequent
# under a sanitizer build, whose workers keep the run waiting on them
# otherwise. Every run must end within
# a minute with status 0 (the run noticed first and finished without its
# window) or 1 (the window toolkit ended it, saying why on stderr), with
# nothing from a sanitizer on stderr, a report that is a whole-line prefix of
# the reference report (the times aside), the same on standard output, and
# every copy of a reported photograph there, byte for byte the reference's,
# with no other file beside them, and a JSON detections file (--detections)
# that holds the reference's results of exactly the photographs reported.
# Needs Xvfb, xdotool and python3.
set -uo pipefail
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

runs=40 count=40 jobs=2 most_delay_ms= build=$repo/build
while getopts "n:c:j:d:b:" option; do
  case $option in
    n) runs=$OPTARG ;;
    c) count=$OPTARG ;;
    j) jobs=$OPTARG ;;
    d) most_delay_ms=$OPTARG ;;
    b) build=$(cd "$OPTARG" && pwd) ;;
    *) sed -n '2,18p' "${BASH_SOURCE[0]}" >&2; exit 2 ;;
  esac
done
shift $((OPTIND - 1))
if [[ $# -ne 1 ]]; then
  sed -n '2,18p' "${BASH_SOURCE[0]}" >&2
  exit 2
fi
work=$1
if [[ -e $work ]]; then
  echo "window-kill-soak: $work exists already; give a new folder" >&2
  exit 2
fi
for tool in "$build/bin/tl-detect" "$build/bin/tl-synth" Xvfb xdotool python3; do
  command -v "$tool" >/dev/null || { echo "window-kill-soak: $tool is missing" >&2; exit 2; }
done

# The sanitizer build's leak check stays on: it runs at exit, where the fault was.
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:halt_on_error=1:detect_leaks=1}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$repo/scripts/lsan.supp:print_suppressions=0}
unset WAYLAND_DISPLAY QT_QPA_PLATFORM

mkdir -p "$work/ref/result"
ASAN_OPTIONS=detect_leaks=0 "$build/bin/tl-synth" --out "$work/ref/test data" --seed 4 \
  --count "$count" --width 640 --height 360 --jobs "$jobs" >/dev/null
rm -f "$work/ref/test data/labels.csv"
cp "$repo/demo/parm_for_SVM20141113.bin" "$work/ref/"

# The report without its times, which differ from run to run.
timeless() { sed -E 's/total time: [0-9.]+s, argv time:[0-9.]+s/total time, argv time/' "$1" 2>/dev/null; }

start=$(date +%s%N)
(cd "$work/ref" && env -u DISPLAY "$build/bin/tl-detect" --jobs "$jobs" --detections detections.json \
  >stdout.txt 2>stderr.txt)
reference_ms=$((($(date +%s%N) - start) / 1000000))
timeless "$work/ref/result/result.txt" >"$work/ref/report.txt"
echo "window-kill-soak: reference run of $count photographs took $reference_ms ms"
most_delay_ms=${most_delay_ms:-$reference_ms}

# The server picks a free display number itself (-displayfd), anew after each
# kill: another server may have taken the old one meanwhile.
display=
server=
start_server() {
  rm -f "$work/display"
  Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
  server=$!
  for _ in $(seq 1 100); do
    if [[ -s $work/display ]]; then
      display=:$(head -n 1 "$work/display")
      DISPLAY=$display xdotool getdisplaygeometry >/dev/null 2>&1 && return
    fi
    sleep 0.05
  done
  echo "window-kill-soak: Xvfb did not start" >&2
  exit 2
}
stop_server() {
  [[ -n $server ]] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  server=
}
trap stop_server EXIT
start_server

# Checks run folder $1 against the reference; prints what is wrong.
check_run() {
  local run=$1 status=$2 problems=()
  local report=$run/result/result.txt
  if [[ $status -ne 0 && $status -ne 1 ]]; then problems+=("status $status"); fi
  [[ -e $report ]] || problems+=("no report file")
  if grep -qE 'Sanitizer|runtime error|Segmentation' "$run/stderr.txt"; then
    problems+=("sanitizer: $(grep -m1 -E 'Sanitizer|runtime error' "$run/stderr.txt")")
  fi
  if [[ $status -eq 1 ]] && ! grep -q 'detection complete' "$run/stdout.txt" &&
    ! grep -q 'The X11 connection broke' "$run/stderr.txt"; then
    problems+=("ended with 1 mid-run without saying why")
  fi
  if [[ -s $report && $(tail -c 1 "$report" | od -An -c | tr -d ' ') != '\n' ]]; then
    problems+=("the report ends inside a line")
  fi
  local lines
  lines=$(timeless "$report" | wc -l)
  if ! cmp -s <(timeless "$report") <(head -n "$lines" "$work/ref/report.txt"); then
    problems+=("the report is no prefix of the reference")
  fi
  if ! cmp -s <(timeless "$report") <(grep -E "^(current frame:|$(printf '\t') )" "$run/stdout.txt" | timeless /dev/stdin); then
    problems+=("standard output does not hold the report")
  fi
  local name
  for name in $(grep -oE '^current frame:[^;]+' "$report" | cut -d: -f2); do
    if [[ -e $work/ref/result/$name ]] && ! cmp -s "$run/result/$name" "$work/ref/result/$name"; then
      problems+=("copy $name missing or not the reference's")
    fi
  done
  for name in $(ls "$run/result"); do
    [[ -e $work/ref/result/$name ]] || problems+=("stray file $name")
  done
  # The detections file (JSON, kept in memory until the run ends) holds the
  # reference's results of exactly the photographs reported.
  if ! python3 - "$run/detections.json" "$work/ref/detections.json" \
    "$(grep -c '^current frame:' "$report" 2>/dev/null)" <<'PY' 2>/dev/null; then
import json, sys
run = json.load(open(sys.argv[1]))
reference = json.load(open(sys.argv[2]))
reported = int(sys.argv[3])
sys.exit(0 if run == [r for r in reference if r["image_id"] <= reported] else 1)
PY
    problems+=("the detections file is not the reference's for the photographs reported")
  fi
  if [[ ${#problems[@]} -gt 0 ]]; then printf '%s; ' "${problems[@]}"; fi
}

declare -A tally
for i in $(seq 1 "$runs"); do
  run=$work/run-$i
  mkdir -p "$run/result"
  ln -s "$work/ref/test data" "$run/test data"
  cp "$work/ref/parm_for_SVM20141113.bin" "$run/"
  how=$([[ $((RANDOM % 2)) -eq 0 ]] && echo window || echo server)
  delay_ms=$((RANDOM % (most_delay_ms > 0 ? most_delay_ms : 1)))
  (cd "$run" && DISPLAY=$display exec "$build/bin/tl-detect" --jobs "$jobs" \
    --detections detections.json >stdout.txt 2>stderr.txt) &
  pid=$!
  window=
  for _ in $(seq 1 600); do
    window=$(DISPLAY=$display xdotool search --onlyvisible --pid "$pid" --name '^detection results$' \
      2>/dev/null | head -1)
    [[ -n $window ]] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.02
  done
  killed=no
  if [[ -n $window ]]; then
    sleep "$(printf '%d.%03d' $((delay_ms / 1000)) $((delay_ms % 1000)))"
    if kill -0 "$pid" 2>/dev/null; then
      if [[ $how == window ]]; then
        DISPLAY=$display xdotool windowkill "$window" 2>/dev/null && killed=yes
      else
        stop_server && killed=yes
      fi
    fi
  fi
  for _ in $(seq 1 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$pid" 2>/dev/null; then
    kill -9 "$pid"
    wait "$pid"
    verdict="HANG"
    status=hang
  else
    wait "$pid"
    status=$?
    verdict=$(check_run "$run" "$status")
    [[ -z $verdict ]] && verdict=ok
  fi
  reported=$(cat "$run/result/result.txt" 2>/dev/null | grep -c '^current frame:')
  echo "run $i: kill $how after ${delay_ms} ms (killed: $killed), status $status, $reported of $count reported: $verdict"
  tally[$verdict]=$((${tally[$verdict]:-0} + 1))
  [[ $status == 1 ]] && tally[status1]=$((${tally[status1]:-0} + 1))
  [[ -z $server ]] && start_server
  [[ $verdict == ok ]] && rm -rf "$run"
done
stop_server
echo "window-kill-soak: $runs runs: ${tally[ok]:-0} ok, ${tally[status1]:-0} ended by the toolkit (status 1)"
[[ ${tally[ok]:-0} -eq $runs ]]
