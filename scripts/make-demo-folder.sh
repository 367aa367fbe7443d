#!/usr/bin/env bash
# Makes the demo working folder anew, byte for byte: the default classifier
# file, trained on 1000 generated photographs (C by cross-validation over
# them), and twelve more generated photographs (another seed, so none was
# seen in training) to run it on. Only generated scenes go into the file,
# so it carries no dataset's licence. What the file was trained on and how
# it does is in docs/classifier-files.md. The wide search's file,
# demo/parm_wide.bin, is remade by scripts/make-wide-classifier.sh (about
# 17 minutes on four threads).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tl-synth tl-train

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Frames of 1280 x 960, in which housings are drawn 15 to 150 pixels tall;
# for the housing classifiers, about a third of them exposed for a bright
# sky, their shadows crushed to black, as many real frames are (dark
# housings before dark crowns, lamps standing out), and nine housings in
# ten running on past their end lamps, as real ones do.
build/bin/tl-synth --out "$work/housings" --seed 1 --count 1000 --width 1280 --height 960 \
  --crushed-shadows 0.35 --end-caps 0.9
# A Candidate's boxes on a light that fall short of it and are smaller than
# it are negatives (all in the first sampling, then the ones accepted first
# in two rounds), so that the cascade passes over a too-small scale and
# reaches the right one. Boxes that overlap every light by 0.35 or less are
# negatives (0.3 by default): the few between make the cascade pass over a
# box beside a light. docs/classifier-files.md has the figures.
build/bin/tl-train --data "$work/housings" --seed 1 --scale-negatives both \
  --scale-negative-size smaller --rounds 2 --negative-overlap 0.35 \
  --out "$work/housings.bin"
# The shape classifiers learn the lamps of the same streets as the camera
# leaves them (they name real lamps' shapes worse when trained on crushed
# frames); the housing classifiers are kept byte for byte.
build/bin/tl-synth --out "$work/shapes" --seed 1 --count 1000 --width 1280 --height 960
build/bin/tl-train --data "$work/shapes" --housings-from "$work/housings.bin" --seed 1 \
  --out demo/parm_for_SVM20141113.bin
# demo/parm_wide.bin carries these five classifiers for the wide search: once
# this file changes, scripts/make-wide-classifier.sh --shapes-only makes it
# carry the new ones (a test compares the two).

rm -rf "demo/test data"
build/bin/tl-synth --out "demo/test data" --seed 2 --count 12
