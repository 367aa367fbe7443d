#!/usr/bin/env bash
# Makes demo/parm_wide.bin anew, byte for byte: the wide search's classifier
# file, trained on generated scenes only (tl-synth), so it carries no
# dataset's licence. What it was trained on and how it does is in
# docs/classifier-files.md.
#   scripts/make-wide-classifier.sh [--shapes-only] [OUT]   (default demo/parm_wide.bin)
# The housing classifiers come first, then a step of their own trains the
# shape classifiers, keeps every other entry byte for byte and lets the file
# carry the classic file's five classifiers (demo/parm_for_SVM20141113.bin),
# so that the wide search adds the lights only the classic search finds;
# --shapes-only runs only that step on OUT as it is (whatever housings it
# holds), in about a minute and a half, and is what to run once the classic
# file changes. TL_WIDE_WORK=DIR keeps the generated scenes in
# DIR instead of a temporary folder. About 13 minutes and 12.6 GB on six
# threads (OMP_NUM_THREADS).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
shapes_only=false
if [[ ${1:-} == --shapes-only ]]; then
  shapes_only=true
  shift
fi
out=${1:-demo/parm_wide.bin}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tl-synth tl-train

if [[ -n ${TL_WIDE_WORK:-} ]]; then
  work=$TL_WIDE_WORK
  mkdir -p "$work"
else
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
fi

# One labelled folder FOLDER of the sets named after it, each SEED COUNT
# WIDTH HEIGHT KIND drawn into a subfolder, their labels joined into one
# labels.csv. Every head on a backplate is labelled with it, so the wide
# search's boxes learn to take in the whole head as real labels that box
# whole heads do; a third of the heads glare (narrow black housings whose
# burnt-out lamps bloom past their sides), as overcast dashcam frames show
# many lit heads; and three housings in five run on past their end lamps,
# as real heads hold their lit lamp further in from the box's ends.
make_folder() {
  local folder=$1
  shift
  rm -rf "$folder"
  local sets=()
  while (($#)); do
    local name=$1 seed=$2 count=$3 width=$4 height=$5 kind=$6
    shift 6
    build/bin/tl-synth --out "$folder/$name" --seed "$seed" --count "$count" --width "$width" \
      --height "$height" --scenes "$kind" --label-backplates --glare 0.35 --end-caps 0.6 >/dev/null
    sets+=("$name")
  done
  {
    echo "file,x,y,width,height,colour,shape"
    for name in "${sets[@]}"; do tail -n +2 "$folder/$name/labels.csv" | sed "s|^|$name/|"; done
  } >"$folder/labels.csv"
}

# Streets with lights at 1280 x 960 (housings drawn 15 to 150 pixels tall)
# and at DriveU's wide, low 1024 x 440 with its small housings; as many
# streets in flat, dull light whose lamps are weakly saturated or burnt out
# to white and cyan, on wider heads and backplates, with cars close by;
# streets without any light, crowded with what real false alarms lie on
# (sky through foliage, windows, car and street lamps); heads of three lamps
# in a row.
make_folder "$work/training" \
  lights-large 3001 1400 1280 960 lights \
  lights-wide 3002 450 1024 440 lights \
  washed-out-wide 3010 2150 1024 440 washed-out \
  washed-out-large 3011 750 1280 960 washed-out \
  background-large 3005 950 1280 960 background \
  background-wide 3006 450 1024 440 background \
  side-by-side 3007 250 1280 960 side-by-side
# The shape classifiers learn the training scenes' lamp squares, two copies
# of each shifted and resized by up to a tenth of its sides and three
# scaled about its centre (0.6, 0.8, 1.25): the search names the lamp of a
# light's best accepted box, whose square need not sit on the lamp, and on
# real streets a misnamed lamp's square is often a spot inside it.
# docs/classifier-files.md has the figures.
train_shapes() {
  build/bin/tl-train --search wide --data "$work/training" --housings-from "$1" --seed 1 \
    --lamp-jitters 2 --lamp-jitter 0.1 --lamp-scales 0.6,0.8,1.25 \
    --classic-from demo/parm_for_SVM20141113.bin --out "$2"
}
if $shapes_only; then
  train_shapes "$out" "$work/shapes.bin"
  mv "$work/shapes.bin" "$out"
  exit 0
fi

# Other seeds of the same kinds, never trained on: the accept threshold is
# the lowest score at which the wide search is 0.9 precise on them and names
# at most 0.05 lights a photograph green falsely; the heads of three lamps in
# a row give the rows their own bar at the same precision.
make_folder "$work/validation" \
  lights-large 3003 300 1280 960 lights \
  lights-wide 3004 100 1024 440 lights \
  background-large 3008 100 1280 960 background \
  background-wide 3009 50 1024 440 background \
  side-by-side 3012 100 1280 960 side-by-side

build/bin/tl-train --search wide --data "$work/training" --validation "$work/validation" \
  --seed 1 --negatives 15 --hard-negatives 100 --rounds 4 --out "$work/housings.bin"
train_shapes "$work/housings.bin" "$out"
