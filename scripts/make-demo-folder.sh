#!/usr/bin/env bash
# Makes the demo working folder anew, byte for byte: the default classifier
# file, trained on 1000 generated photographs, and eight other generated
# photographs (another seed, so none was seen in training) to run it on.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tl-synth tl-train

training=$(mktemp -d)
trap 'rm -rf "$training"' EXIT
build/bin/tl-synth --out "$training" --seed 1 --count 1000
build/bin/tl-train --data "$training" --seed 1 --out demo/parm_for_SVM20141113.bin

rm -rf "demo/test data"
build/bin/tl-synth --out "demo/test data" --seed 2 --count 8
