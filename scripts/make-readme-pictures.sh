#!/usr/bin/env bash
# Makes the README's pictures from the demo folder with the built programs:
#   docs/images/demo-detections.jpg  the annotated copy of the demo photograph
#                                    with the most kinds of lights found
#   docs/images/demo-curves.png      tl-eval's precision/recall curves on the demo
#
#   scripts/make-readme-pictures.sh [BIN_DIR]   (default build/bin)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
bin=${1:-build/bin}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "demo/test data" demo/parm_for_SVM20141113.bin "$work/"
mkdir -p "$work/result" docs/images

env -u DISPLAY -u WAYLAND_DISPLAY "$bin/tl-detect" "$work" --detections "$work/found.csv" >/dev/null
# The photograph with the most distinct light types (column 5), the first
# by name among equals.
best=$(tail -n +2 "$work/found.csv" | cut -d, -f1,5 | sort -u | cut -d, -f1 | uniq -c |
       sort -k1,1nr -k2,2 | head -1 | awk '{print $2}')
[[ -n $best ]] || { echo "no light found in the demo photographs" >&2; exit 1; }
cp "$work/result/$best" docs/images/demo-detections.jpg

"$bin/tl-eval" --data "demo/test data" --classifier demo/parm_for_SVM20141113.bin \
  --plot docs/images/demo-curves.png >"$work/eval.txt" 2>/dev/null
echo "docs/images/demo-detections.jpg: result/$best"
sed -n '/^precision\/recall over/,/^overall/p' "$work/eval.txt"
