#!/usr/bin/env bash
# Makes the README's pictures with the built programs and the demo folder's
# classifier file:
#   docs/images/demo-detections.jpg  an annotated copy whose lights are all
#                                    true, boxed and named inside the picture
#   docs/images/demo-curves.png      tl-eval's precision/recall curves on the demo
# and writes what the first one shows into the README's description of it.
#
#   scripts/make-readme-pictures.sh [BIN_DIR]   (default build/bin)
#
# The annotated copy is the best that readme_picture_choice (a helper built
# with the tests) finds among the demo photographs and generated scenes of
# fixed seeds: at least three light types of both colours, every light found
# a true one, every box and label inside the picture and over no other
# light; then the most light types, the fewest lights missed and the largest
# boxes. The scenes make sure that a classifier file trained anew still gets
# a good picture, and the same one on every run.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=${1:-build/bin}
classifier=demo/parm_for_SVM20141113.bin
first_seed=1001
rounds=30  # of 8 scenes each

for program in tl-detect tl-synth tl-eval readme_picture_choice; do
  [[ -x $bin/$program ]] || { echo "no $bin/$program: build the project with its tests" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p docs/images

# Runs tl-detect on the photographs of folder $1 (with labels.csv) in the
# working folder $2 and prints the choices that qualify, as
# "TYPES MISSED AREA ORDER FOLDER NAME", ORDER counting the folders looked at.
order=0
choices_in() {
  local photographs=$1 folder=$2
  mkdir -p "$folder/result"
  ln -s "$(realpath "$photographs")" "$folder/test data"
  cp "$classifier" "$folder/"
  env -u DISPLAY -u WAYLAND_DISPLAY "$bin/tl-detect" "$folder" --detections "$folder/found.csv" \
    >/dev/null 2>&1 || true
  order=$((order + 1))
  "$bin/readme_picture_choice" "$photographs" "$folder/found.csv" |
    awk -v order="$order" -v folder="$folder" \
      '$3 >= 3 && $5 == 2 { printf "%d %d %d %03d %s %s\n", $3, $9, $11, order, folder, $1 }'
}

choices=$(choices_in "demo/test data" "$work/demo")
for ((round = 0; round < rounds; round++)); do
  seed=$((first_seed + round))
  "$bin/tl-synth" --out "$work/scenes-$seed" --seed "$seed" --count 8 -j8 >/dev/null
  choices+=$'\n'$(choices_in "$work/scenes-$seed" "$work/run-$seed")
done
best=$(grep . <<<"$choices" | sort -k1,1nr -k2,2n -k3,3nr -k4,4n | head -1 || true)
[[ -n $best ]] || { echo "no photograph shows three light types of both colours well" >&2; exit 1; }
read -r _ _ _ _ folder name <<<"$best"
cp "$folder/result/$name" docs/images/demo-detections.jpg

# What the picture shows, for the README: "a red round light, two green up
# arrow lights and a green left arrow light".
shown=$(awk -F, -v name="$name" '
  NR > 1 && $1 == name {
    shape = ($4 == "round") ? "round" : $4 " arrow"
    key = $3 " " shape
    if (!(key in count)) order[n++] = key
    count[key]++
  }
  END {
    split("a two three four five six seven eight nine", number, " ")
    for (i = 0; i < n; i++) {
      k = order[i]
      part = number[count[k]] " " k (count[k] > 1 ? " lights" : " light")
      text = (i == 0) ? part : text ((i == n - 1) ? " and " : ", ") part
    }
    print text
  }' "$folder/found.csv")
description="tl-detect's annotated copy of a generated street scene: $shown boxed and named"
sed -i "s|^!\[tl-detect's annotated copy of [^]]*\](docs/images/demo-detections.jpg)\$|![$description](docs/images/demo-detections.jpg)|" README.md
grep -qF "![$description]" README.md || { echo "README.md: no picture line to describe" >&2; exit 1; }

"$bin/tl-eval" --data "demo/test data" --classifier "$classifier" \
  --plot docs/images/demo-curves.png >"$work/eval.txt" 2>/dev/null
case $folder in
  "$work/demo") source="demo/test data/$name" ;;
  *) source="tl-synth --seed ${folder##*-} --count 8, photograph $name" ;;
esac
echo "docs/images/demo-detections.jpg: $source: $shown"
sed -n '/^precision\/recall over/,/^overall/p' "$work/eval.txt"
