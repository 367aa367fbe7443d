#!/usr/bin/env bash
# Rewrites tests/golden/output_digest.txt, the checksums the golden test
# compares every output bit against. Run it only when a change is meant to
# alter outputs, and review the diff: it names the sections that moved.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"${CMAKE_BUILD_PARALLEL_LEVEL:-4}" --target output_digest
# The checksum lines, without the indented counts between them.
build/bin/output_digest /dev/null | grep -v '^ ' >tests/golden/output_digest.txt
git diff --stat -- tests/golden/output_digest.txt
