#!/usr/bin/env bash
# Builds tl-detect and runs it on the photographs in demo/test data.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tl-detect

echo "== Running tl-detect in demo/"
echo "   (with a display, press a key in the window \"detection results\" to finish)"
status=0
(cd demo && ../build/bin/tl-detect) || status=$?

echo
echo "== Results: demo/result/result.txt and the annotated copies in demo/result/"
exit "$status"
