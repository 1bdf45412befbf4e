#!/usr/bin/env bash
# Installs what is missing, builds (optimised, with assertions) and runs every test.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
BUILD=${BUILD_DIR:-build-test}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 900
