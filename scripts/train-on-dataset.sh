#!/usr/bin/env bash
# Trains a classifier file on a labelled dataset in one command: converts
# its labels (tl-labels), keeps the last part of the photographs out for
# judging, trains on the first part with the part just before the judged
# one for choosing the regularisation (tl-train --validation), and judges
# the file on the photographs kept out (tl-eval).
#
#   scripts/train-on-dataset.sh [OPTIONS] FORMAT LABELS PHOTOS OUT.bin
#
# FORMAT   lisa-box, lisa-bulb, bosch, driveu, coco, voc (as tl-labels), or
#          labels for a labels.csv of this project
# LABELS   the dataset's label file
# PHOTOS   the folder the label file's photograph names are relative to
# OUT.bin  the classifier file to write
#
# Options:
#   --evaluate-share S    share of the photographs, the last ones in label
#                         order, kept out for judging (default 0.5)
#   --validation-share S  share of the rest, its last ones, that choose the
#                         regularisation (default 0.2)
#   --iou T               overlap a Detection needs to match a light in the
#                         judging (default 0.5; 0.3 for LISA's boxes)
#   --work DIR            keep the split folders and the reports in DIR
#                         (default a temporary folder, removed at the end)
#   --bin DIR             where the tools are (default build/bin)
#
# The split keeps neighbouring frames together, but frames of one clip or
# one drive still look alike: judge on photographs of other clips or places
# when you have them.
set -euo pipefail
repository=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

usage() {  # the header above; on standard error and with status 2 after a mistake
  if (($1 == 0)); then
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
  else
    sed -n '2,/^set -euo/{/^set -euo/d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}" >&2
  fi
  exit "$1"
}
fail() {
  echo "train-on-dataset: $*" >&2
  exit 1
}

evaluate_share=0.5
validation_share=0.2
iou=0.5
work=""
bin="$repository/build/bin"
positional=()
while (($#)); do
  case $1 in
    --evaluate-share) evaluate_share=${2:?}; shift 2 ;;
    --validation-share) validation_share=${2:?}; shift 2 ;;
    --iou) iou=${2:?}; shift 2 ;;
    --work) work=${2:?}; shift 2 ;;
    --bin) bin=${2:?}; shift 2 ;;
    -h|--help) usage 0 ;;
    -*) echo "train-on-dataset: unknown option $1" >&2; usage 2 ;;
    *) positional+=("$1"); shift ;;
  esac
done
((${#positional[@]} == 4)) || usage 2
format=${positional[0]} labels=${positional[1]} photos=${positional[2]} out=${positional[3]}
case $format in
  lisa-box|lisa-bulb|bosch|driveu|coco|voc|labels) ;;
  *) echo "train-on-dataset: unknown format $format" >&2; usage 2 ;;
esac
awk -v a="$evaluate_share" -v b="$validation_share" \
  'BEGIN { exit !(a > 0 && a < 1 && b > 0 && b < 1) }' ||
  fail "the shares must lie between 0 and 1"
[[ -f $labels ]] || fail "$labels: no such label file"
[[ -d $photos ]] || fail "$photos: no such folder"
for tool in tl-labels tl-train tl-eval; do
  [[ -x $bin/$tool ]] || fail "$bin/$tool: not built (cmake --build build)"
done
out_dir=$(dirname -- "$out")
[[ -d $out_dir && -w $out_dir ]] || fail "$out: its folder cannot be written"
photos=$(cd "$photos" && pwd)

if [[ -z $work ]]; then
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
else
  mkdir -p "$work"
fi

all="$work/all-labels.csv"
if [[ $format == labels ]]; then
  cp -- "$labels" "$all"
else
  extra=()
  [[ $format == lisa-box || $format == lisa-bulb ]] && extra+=(--base-names)
  "$bin/tl-labels" "$labels" --format "$format" "${extra[@]}" --out "$all"
fi

# The photograph of each row: the first field, quoted or not.
first_field='
  function name(line,   n, i, c, quoted) {
    if (substr(line, 1, 1) != "\"") { n = index(line, ","); return n ? substr(line, 1, n - 1) : line }
    n = ""
    for (i = 2; i <= length(line); i++) {
      c = substr(line, i, 1)
      if (c == "\"") { if (substr(line, i + 1, 1) == "\"") { n = n c; i++ } else break }
      else n = n c
    }
    return n
  }'
# Photographs in order of their first row, each given its part.
mkdir -p "$work/training" "$work/validation" "$work/evaluation"
awk -v a="$evaluate_share" -v b="$validation_share" -v dir="$work" "$first_field"'
  NR == 1 { header = $0; next }
  { sub(/\r$/, ""); f = name($0); if (!(f in seen)) { seen[f] = ++count; order[count] = f } rows[NR] = $0; file[NR] = f }
  END {
    judged = int(count * a + 0.5); if (judged < 1) judged = 1
    rest = count - judged
    held = int(rest * b + 0.5); if (held < 1) held = 1
    trained = rest - held
    if (trained < 1) { print "train-on-dataset: too few photographs to split: " count > "/dev/stderr"; exit 1 }
    for (p = 1; p <= count; p++) part[order[p]] = p <= trained ? "training" : p <= rest ? "validation" : "evaluation"
    print header > (dir "/training/labels.csv")
    print header > (dir "/validation/labels.csv")
    print header > (dir "/evaluation/labels.csv")
    for (r = 2; r <= NR; r++) if (r in rows) print rows[r] > (dir "/" part[file[r]] "/labels.csv")
    for (p = 1; p <= count; p++) print part[order[p]] "\t" order[p] > (dir "/parts.tsv")
    printf "train-on-dataset: %d photographs: %d to train on, %d to choose the regularisation, %d to judge\n", count, trained, held, judged > "/dev/stderr"
  }' "$all"

# Each part's folder links to the photographs, keeping their sub-folders.
while IFS=$'\t' read -r part name; do
  [[ -e $photos/$name ]] || continue  # tl-train and tl-eval name what is missing
  mkdir -p "$work/$part/$(dirname -- "$name")"
  ln -sfn "$photos/$name" "$work/$part/$name"
done <"$work/parts.tsv"

"$bin/tl-train" --data "$work/training" --validation "$work/validation" --out "$out" \
  >"$work/training.txt" 2>&1 || { tail -n 5 "$work/training.txt" >&2; fail "tl-train failed"; }
echo "train-on-dataset: wrote $out (tl-train's report: $work/training.txt)" >&2
"$bin/tl-eval" --data "$work/evaluation" --classifier "$out" --iou "$iou" \
  --json "$work/evaluation.json"
