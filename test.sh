#!/usr/bin/env bash
# Installs what is missing, builds (optimised, with assertions) and runs every test.
# ZEMRO_SANITIZE=1 builds and runs them under AddressSanitizer and UndefinedBehaviorSanitizer
# (with float-to-integer overflow checks) instead (use its own BUILD_DIR); any memory fault or
# undefined behaviour fails the run.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
# The game's folders depend only downward; a wrong include fails the run before the build.
tools/check-layers.sh
BUILD=${BUILD_DIR:-build-test}
CONFIG=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
RETRY=()
if [ -n "${ZEMRO_SANITIZE:-}" ]; then
  # GCC's "undefined" leaves out float-cast-overflow: a float too large for the integer it is
  # converted to (a far position turned into a cell index) has to be asked for by name.
  SAN="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"
  CONFIG+=(-DCMAKE_C_FLAGS="$SAN" -DCMAKE_CXX_FLAGS="$SAN" -DCMAKE_EXE_LINKER_FLAGS="$SAN"
    -DCMAKE_SHARED_LINKER_FLAGS="$SAN" -DZEMRO_BENCH=OFF)
  # The build runs its own generators too, so these hold for the build and the tests.
  export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  export LSAN_OPTIONS="suppressions=$PWD/.ci/lsan.supp:print_suppressions=0"
  # Mesa's software rasterizer starts a thread per core in every GL test program; the leak
  # check at exit has to stop them all, and with a dozen programs at once that many threads
  # only slow it down. Two still exercise the driver's threading.
  export LP_NUM_THREADS=2
  # The leak checker's own tracer has been seen to crash at exit once in hundreds of GL test
  # programs, outside our code; a failed test gets one more run. A real fault fails both.
  RETRY=(--repeat until-pass:2)
fi
cmake -S . -B "$BUILD" -G Ninja "${CONFIG[@]}" >/dev/null
cmake --build "$BUILD" --parallel "$(nproc)"
ctest --test-dir "$BUILD" --output-on-failure --parallel "$(nproc)" --timeout 900 "${RETRY[@]}"
