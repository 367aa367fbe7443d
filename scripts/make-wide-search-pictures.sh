#!/usr/bin/env bash
# Makes the README's pictures of the wide search: one generated street scene
# of DriveU's frame size (1024 x 440) as the classic and the wide search
# annotate it.
#   docs/images/wide-search-classic.jpg  the classic search's copy
#   docs/images/wide-search-wide.jpg     the wide search's copy (demo/parm_wide.bin)
#
#   scripts/make-wide-search-pictures.sh [BIN_DIR]   (default build/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=${1:-build/bin}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bin/tl-synth" --out "$work/scenes" --seed 4242 --count 16 --width 1024 --height 440 >/dev/null
# The scene with the most red and green lights, the first by name among equals.
best=$(tail -n +2 "$work/scenes/labels.csv" | awk -F, '$6 == "red" || $6 == "green" {print $1}' |
       sort | uniq -c | sort -k1,1nr -k2,2 | head -1 | awk '{print $2}')
[[ -n $best ]] || { echo "no light in the generated scenes" >&2; exit 1; }
mkdir -p "$work/run/test data" "$work/run/result" docs/images
cp "$work/scenes/$best" "$work/run/test data/"
cp demo/parm_for_SVM20141113.bin demo/parm_wide.bin "$work/run/"
for search in classic wide; do
  env -u DISPLAY -u WAYLAND_DISPLAY "$bin/tl-detect" "$work/run" --search "$search" | sed 1d
  cp "$work/run/result/$best" "docs/images/wide-search-$search.jpg"
done
echo "docs/images/wide-search-*.jpg: generated scene $best (seed 4242), labels:"
grep "^$best," "$work/scenes/labels.csv"
