#!/usr/bin/env bash
# Draws the street scenes of demo/test data anew (replacing the JPEG files
# there) with tl-demo-photos from the release build.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tl-demo-photos
mkdir -p "demo/test data"
build/bin/tl-demo-photos "demo/test data"
ls -l "demo/test data"
