#!/usr/bin/env bash
# scripts/add-scenes.sh: the photographs of a negative-only set join a
# training folder under their prefix with their rows, tl-train reads the
# result, and a second run with the same prefix changes nothing.
#   add_scenes_test.sh BIN_DIR SCRIPT
set -euo pipefail
bin=$1 script=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "add-scenes test: $*" >&2; exit 1; }

"$bin/tl-synth" --out "$scratch/training" --seed 5 --count 6 --width 640 --height 480 >/dev/null
"$bin/tl-synth" --out "$scratch/negatives" --seed 5 --count 4 --width 640 --height 480 \
  --scenes background >/dev/null
rows=$(wc -l <"$scratch/training/labels.csv")
bash "$script" "$scratch/training" "$scratch/negatives" background 2>/dev/null ||
  fail "the script failed"
[[ $(wc -l <"$scratch/training/labels.csv") == $((rows + 4)) ]] || fail "not four rows added"
for n in 1 2 3 4; do
  grep -qx "background-000$n.jpg,,,,,," "$scratch/training/labels.csv" || fail "no row for photograph $n"
  cmp -s "$scratch/negatives/000$n.jpg" "$scratch/training/background-000$n.jpg" ||
    fail "photograph $n not copied"
done
OMP_NUM_THREADS=2 "$bin/tl-train" --data "$scratch/training" --out "$scratch/out.bin" \
  >/dev/null 2>"$scratch/train.txt" || { cat "$scratch/train.txt"; fail "tl-train failed"; }
grep -q "10 photographs listed" "$scratch/train.txt" || { cat "$scratch/train.txt"; fail "tl-train did not see 10"; }

cp "$scratch/training/labels.csv" "$scratch/before.csv"
status=0
bash "$script" "$scratch/training" "$scratch/negatives" background 2>/dev/null || status=$?
[[ $status == 1 ]] || fail "a name taken twice ended with $status, not 1"
cmp -s "$scratch/before.csv" "$scratch/training/labels.csv" || fail "labels.csv changed on refusal"
for arguments in "a b" "a b c/d"; do
  status=0
  # shellcheck disable=SC2086
  bash "$script" $arguments >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || fail "'$arguments' ended with $status, not 2"
done
echo "add-scenes test: passed"
