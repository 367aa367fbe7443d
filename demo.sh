#!/usr/bin/env bash
# Builds tl-detect and runs it on the photographs in demo/test data.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"

scripts/install-deps.sh

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" --target tl-detect

if [[ -n "${DISPLAY:-}" ]]; then
  echo "== Running tl-detect in demo/ (press a key in the window \"detection results\" to finish)"
else
  echo "== Running tl-detect in demo/ (no display: no window)"
fi
status=0
(cd demo && ../build/bin/tl-detect) || status=$?

echo
echo "== Results: demo/result/result.txt and the annotated copies in demo/result/"
exit "$status"
