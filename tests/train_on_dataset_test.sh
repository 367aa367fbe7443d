#!/usr/bin/env bash
# scripts/train-on-dataset.sh on a small generated folder given as a
# labels.csv: it splits the photographs, trains, writes the file and prints
# tl-eval's report on the photographs kept out; wrong arguments end with 2.
#   train_on_dataset_test.sh BIN_DIR SCRIPT
set -euo pipefail
bin=$1 script=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
fail() { echo "train-on-dataset test: $*" >&2; exit 1; }

"$bin/tl-synth" --out "$scratch/photos" --seed 5 --count 24 --width 640 --height 480 >/dev/null
bash "$script" --bin "$bin" --work "$scratch/work" --iou 0.3 labels "$scratch/photos/labels.csv" \
  "$scratch/photos" "$scratch/out.bin" >"$scratch/report.txt" 2>"$scratch/err.txt" ||
  { cat "$scratch/err.txt"; fail "the script failed"; }
[[ -s $scratch/out.bin ]] || fail "no classifier file written"
grep -q "24 photographs: 10 to train on, 2 to choose the regularisation, 12 to judge" \
  "$scratch/err.txt" || { cat "$scratch/err.txt"; fail "unexpected split"; }
grep -q "^a Detection matches a light at IoU 0.3 or more" "$scratch/report.txt" ||
  fail "no tl-eval report at IoU 0.3"
grep -q "12 evaluated" "$scratch/report.txt" || fail "the judged part is not the last 12"
# The parts hold every photograph once, the judged ones last.
[[ $(cut -f2 "$scratch/work/parts.tsv" | sort -u | wc -l) == 24 ]] || fail "a photograph lost"
[[ $(tail -n 12 "$scratch/work/parts.tsv" | cut -f1 | sort -u) == evaluation ]] ||
  fail "the judged photographs are not the last ones"

for arguments in "labels a b" "--shares 0.5 labels a b c" "nonsense a b c"; do
  status=0
  # shellcheck disable=SC2086
  bash "$script" $arguments >/dev/null 2>&1 || status=$?
  [[ $status == 2 ]] || fail "'$arguments' ended with $status, not 2"
done
bash "$script" --help | grep -q "FORMAT LABELS PHOTOS OUT.bin" || fail "--help prints no usage"
echo "train-on-dataset test: split, trained and judged"
