#!/usr/bin/env bash
# Runs tl-detect over the photographs of one working folder on many hosts
# with GNU parallel, and merges what comes back into the working folder as
# one run over the whole folder would leave it.
#
#   scripts/detect-on-hosts.sh [-S LOGIN]... [--sshloginfile FILE] [--shards N]
#                              WORKING_FOLDER [-- COMMAND...]
#
# WORKING_FOLDER holds "test data", "result" and the classifier file, as for
# tl-detect. The photographs are split, in name order, into N shards of
# consecutive names (default: one per 50 photographs). Each shard travels to
# a host as one tar file with the classifier file, runs COMMAND (default:
# tl-detect) in a working folder of its own there, and its result folder,
# standard output and standard error come back. The annotated copies land in
# WORKING_FOLDER/result; the reports are joined in name order into
# WORKING_FOLDER/result/result.txt and onto standard output, each timing line
# with the argv time of the photograph's frame number in the whole folder.
# The exit status is the highest of the shards' (0 or 1), or 1 when a shard
# could not be run or merged.
#
# -S and --sshloginfile are GNU parallel's: "8/host" runs 8 shards at once
# on host, ":" is this machine; the default is this machine with one shard
# per processor. COMMAND must be on each host's PATH (or given with its
# path there); tl-detect uses every processor of its host by default, so
# with several shards per host pass "-- tl-detect --jobs 1".
set -euo pipefail

readonly classifier_name=parm_for_SVM20141113.bin
readonly photographs_per_shard=50

usage() {
  sed -n '6,8p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

logins=()
login_file=
shards=0
while [[ $# -gt 0 ]]; do
  case $1 in
    -S | --sshlogin) [[ $# -ge 2 ]] || usage; logins+=("$2"); shift 2 ;;
    --sshloginfile | --slf) [[ $# -ge 2 ]] || usage; login_file=$2; shift 2 ;;
    --shards) [[ $# -ge 2 && $2 =~ ^[1-9][0-9]*$ ]] || usage; shards=$2; shift 2 ;;
    -h | --help) usage ;;
    --) usage ;;
    -*) echo "detect-on-hosts: unknown option $1" >&2; usage ;;
    *) break ;;
  esac
done
[[ $# -ge 1 ]] || usage
work=$(cd "$1" && pwd) || { echo "detect-on-hosts: no working folder \"$1\"" >&2; exit 1; }
shift
command_words=(tl-detect)
if [[ $# -gt 0 ]]; then
  [[ $1 == -- && $# -ge 2 ]] || usage
  shift
  command_words=("$@")
fi

command -v parallel >/dev/null || { echo "detect-on-hosts: GNU parallel is not installed" >&2; exit 1; }
[[ -d "$work/result" ]] || { echo "detect-on-hosts: no folder \"$work/result\"" >&2; exit 1; }
[[ -f "$work/$classifier_name" ]] ||
  { echo "detect-on-hosts: no classifier file \"$work/$classifier_name\"" >&2; exit 1; }

# The names tl-detect lists: every entry ending in ".jpg" in any letter case,
# in byte order.
mapfile -d '' names < <(cd "$work/test data" &&
  find . -mindepth 1 -maxdepth 1 -iname '*.jpg' -printf '%f\0' | LC_ALL=C sort -z)
count=${#names[@]}
[[ $count -gt 0 ]] || { echo "detect-on-hosts: no photograph in \"$work/test data\"" >&2; exit 1; }
[[ $shards -gt 0 ]] || shards=$(((count + photographs_per_shard - 1) / photographs_per_shard))
[[ $shards -le $count ]] || shards=$count

# Shards travel under a name unique to this run, relative to the folder
# parallel starts in, so a host keeps the runs of several clients apart.
staging=$(mktemp -d "${TMPDIR:-/tmp}/tl-shards.XXXXXX")
trap 'rm -rf "$staging"' EXIT
run=$(basename "$staging")
cd "$(dirname "$staging")"

# One name a line, with tl-detect's escapes for control characters.
escape_names() {
  perl -0 -ne 'chop; s/\n/\\n/g; s/\t/\\t/g;
    s/([\x00-\x1f\x7f])/sprintf("\\x%02X", ord $1)/ge; print "$_\n"'
}

shard_file() { printf '%s/shard-%04d' "$run" "$1"; }

offsets=()
for ((s = 0; s < shards; ++s)); do
  first=$((s * count / shards))
  last=$(((s + 1) * count / shards))
  offsets+=("$first")
  folder=$(shard_file "$s").in
  mkdir -p "$folder/test data"
  for ((i = first; i < last; ++i)); do
    name=${names[i]}
    # Anything but a regular file fails to load on every host alike: an
    # empty file stands in for it.
    if [[ -f "$work/test data/$name" ]]; then
      ln -s "$work/test data/$name" "$folder/test data/$name"
    else
      : >"$folder/test data/$name"
    fi
  done
  printf '%s\0' "${names[@]:first:last-first}" | escape_names >"$(shard_file "$s").names"
  ln -s "$work/$classifier_name" "$folder/$classifier_name"
  {
    echo 'mkdir -p result'
    printf 'status=0; '
    printf '%q ' "${command_words[@]}"
    echo '>stdout.txt 2>stderr.txt </dev/null || status=$?'
    echo 'echo "$status" >status'
  } >"$folder/run.sh"
  tar -chf "$(shard_file "$s").tar" -C "$folder" .
  rm -rf "$folder"
done

parallel_options=(--halt never)
remote=false
if [[ -n $login_file ]]; then
  parallel_options+=(--sshloginfile "$login_file")
  remote=true
fi
for login in "${logins[@]}"; do
  parallel_options+=(-S "$login")
  [[ $login =~ ^([0-9]+/)?:$ ]] || remote=true
done
if $remote; then
  parallel_options+=(--transferfile {} --return {.}.out.tar --cleanup)
fi

job='rm -rf {.}.d && mkdir {.}.d && tar -xf {} -C {.}.d && (cd {.}.d && bash run.sh) &&
     tar -cf {.}.out.tar -C {.}.d result stdout.txt stderr.txt status && rm -rf {.}.d'
jobs_failed=0
for ((s = 0; s < shards; ++s)); do printf '%s.tar\n' "$(shard_file "$s")"; done |
  parallel "${parallel_options[@]}" "$job" || jobs_failed=1

# Timing lines name the photograph (control characters escaped as tl-detect
# escapes them) and give its detection time T and T / frame number. The
# shard's frame numbers count from its first name; here they count from the
# folder's. T is printed from whole milliseconds, so the argv time is
# recomputed from those exactly as tl-detect computes it.
# shellcheck disable=SC2016
readonly merge_program='
  BEGIN {
    next_name = 0
    while ((getline name < names_file) > 0) listed[n++] = name
  }
  /^detection complete\. $/ && drop_completion { next }
  match($0, /; total time: [0-9]+\.[0-9]+s, argv time:[0-9]+\.[0-9]+s $/) {
    name = substr($0, 15, RSTART - 15)
    while (next_name < n && listed[next_name] != name) ++next_name
    if (substr($0, 1, 14) != "current frame:" || next_name == n) {
      print "detect-on-hosts: cannot place the timing line of \"" name "\"" > "/dev/stderr"
      failed = 1
      print
      next
    }
    frame = offset + next_name + 1
    ++next_name
    total = substr($0, RSTART + 14)
    total = substr(total, 1, index(total, "s") - 1)
    dot = index(total, ".")
    ms = substr(total, 1, dot - 1) * 1000 + substr(total, dot + 1, 3)
    seconds = ms / 1000
    printf "current frame:%s; total time: %ss, argv time:%fs \n", name, total, seconds / frame
    next
  }
  { print }
  END { exit failed }
'

merge() {  # merge SHARD_INDEX FILE DROP_COMPLETION
  LC_ALL=C awk -v names_file="$(shard_file "$1").names" -v offset="${offsets[$1]}" \
    -v drop_completion="$3" "$merge_program" "$2"
}

report="$work/result/result.txt"
: >"$report"
status=0
for ((s = 0; s < shards; ++s)); do
  out=$(shard_file "$s").out
  if ! mkdir "$out" || ! tar -xf "$out.tar" -C "$out" 2>/dev/null; then
    echo "detect-on-hosts: shard $((s + 1)) of $shards came back without results" >&2
    status=1
    continue
  fi
  # The copies, then the shard's part of the report and of the output.
  (cd "$out/result" && find . -mindepth 1 -maxdepth 1 ! -name result.txt -print0 |
    xargs -0r mv -f -t "$work/result")
  merge "$s" "$out/result/result.txt" 0 >>"$report" || status=1
  merge "$s" "$out/stdout.txt" 1 || status=1
  cat "$out/stderr.txt" >&2
  shard_status=$(cat "$out/status")
  [[ $shard_status -le $status ]] || status=$shard_status
done
echo "detection complete. "
[[ $jobs_failed -eq 0 ]] || status=1
exit "$status"
