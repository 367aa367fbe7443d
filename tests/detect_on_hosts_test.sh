#!/usr/bin/env bash
# A folder split into shards over local job slots gives the report, output
# and copies of one run over the whole folder, timing figures aside; and
# each argv time is the time over the photograph's frame number in the
# whole folder.
#   detect_on_hosts_test.sh TL_DETECT TL_SYNTH SCRIPT CLASSIFIER
set -euo pipefail
tl_detect=$1 tl_synth=$2 script=$3 classifier=$4

command -v parallel >/dev/null || { echo "GNU parallel is not installed"; exit 77; }

root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT
"$tl_synth" --out "$root/data" --seed 3 --count 11 --width 320 --height 240 --jobs 2 >/dev/null
rm "$root/data/labels.csv"
# Entries that fail to load keep their frame numbers for the names after them.
echo "no JPEG" >"$root/data/0004b.jpg"
mkdir "$root/data/0007b.jpg"
cp "$root/data/0002.jpg" "$root/data/0009 and space.JPG"
# tl-detect writes a tab in a name as \t; the merge finds the name all the same.
cp "$root/data/0003.jpg" "$root/data/0010 tab	name.jpg"

for run in one sharded; do
  mkdir -p "$root/$run/result"
  cp -r "$root/data" "$root/$run/test data"
  cp "$classifier" "$root/$run/"
done
# Both end with status 1: two entries cannot be loaded.
one_status=0 sharded_status=0
(cd "$root/one" && env -u DISPLAY "$tl_detect" >stdout.txt 2>/dev/null) || one_status=$?
env -u DISPLAY "$script" -S 4/: --shards 4 "$root/sharded" -- "$tl_detect" --jobs 1 \
  >"$root/sharded/stdout.txt" || sharded_status=$?

without_times() {
  sed -E 's/; total time: [0-9.]+s, argv time:[0-9.]+s $/; total time: Ts, argv time:As /' "$1"
}
failed=0
[[ $one_status -eq 1 && $sharded_status -eq 1 ]] ||
  { echo "FAIL: exit statuses $one_status (one run) and $sharded_status (sharded), not 1"; failed=1; }
for file in result/result.txt stdout.txt; do
  if ! cmp -s <(without_times "$root/one/$file") <(without_times "$root/sharded/$file"); then
    echo "FAIL: $file differs beyond timing figures"
    diff <(without_times "$root/one/$file") <(without_times "$root/sharded/$file") || true
    failed=1
  fi
done
for copy in "$root/one/result/"*; do
  name=$(basename "$copy")
  [[ $name == result.txt ]] && continue
  cmp -s "$copy" "$root/sharded/result/$name" || { echo "FAIL: copy $name differs"; failed=1; }
done
[[ $(ls "$root/one/result" | wc -l) -eq $(ls "$root/sharded/result" | wc -l) ]] ||
  { echo "FAIL: the numbers of files in result differ"; failed=1; }

# Frame numbers count every listed name, in byte order.
(cd "$root/data" && ls -1 | LC_ALL=C sort | sed 's/\t/\\t/g') >"$root/listing"
for report in "$root/one/result/result.txt" "$root/sharded/result/result.txt"; do
  LC_ALL=C awk -v listing="$root/listing" '
    BEGIN { while ((getline name < listing) > 0) frame[name] = ++n }
    match($0, /; total time: [0-9.]+s, argv time:[0-9.]+s $/) {
      name = substr($0, 15, RSTART - 15)
      split(substr($0, RSTART + 14), parts, "s, argv time:")
      expected = sprintf("%f", parts[1] / frame[name])
      if (!(name in frame) || expected "s " != parts[2]) {
        print "FAIL: " FILENAME ": argv time of " name " is not for frame " frame[name]
        bad = 1
      }
      ++lines
    }
    END { if (lines != 13) { print "FAIL: " lines " timing lines"; bad = 1 }; exit bad }
  ' "$report" || failed=1
done
[[ $failed -eq 0 ]] && echo "merged report, output and copies equal one run's"
exit "$failed"
