#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them; extra arguments go to every benchmark program.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DZEMRO_TESTS=OFF >/dev/null
cmake --build build-bench --parallel "$(nproc)"
for b in build-bench/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
