#!/usr/bin/env bash
# Builds the project with clang under AddressSanitizer and UndefinedBehaviorSanitizer into
# ./build-asan (a build of its own, beside ./build) and runs every test there with ctest.
# A report makes its test fail: the first error ends the program (halt_on_error), and a
# leak or undefined behaviour counts as an error.
#   scripts/sanitize.sh                 build, then run the whole suite
#   scripts/sanitize.sh -R tst_orders   build, then run the tests ctest selects
# JOBS bounds the compilers and the tests run side by side (default: 3). TEST_TIMEOUT is the
# time limit of one test program in seconds (default: 1200, four times the normal build's:
# the sanitizers slow the programs down, most of all on a loaded machine).
set -euo pipefail
cd "$(dirname "$0")/.."
JOBS="${JOBS:-3}"
TEST_TIMEOUT="${TEST_TIMEOUT:-1200}"
FLAGS="-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined"
LAUNCHER=()
if command -v ccache >/dev/null 2>&1; then
  LAUNCHER=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
if [ ! -f build-asan/build.ninja ]; then
  cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${LAUNCHER[@]}" \
    -DCMAKE_C_FLAGS="$FLAGS" -DCMAKE_CXX_FLAGS="$FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DCMAKE_MODULE_LINKER_FLAGS="-fsanitize=address,undefined" \
    -DKX_TEST_TIMEOUT="$TEST_TIMEOUT"
else
  cmake build-asan -DKX_TEST_TIMEOUT="$TEST_TIMEOUT" >/dev/null
fi
cmake --build build-asan -j"$JOBS"
export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
export LSAN_OPTIONS="${LSAN_OPTIONS:-suppressions=$PWD/scripts/lsan.supp:print_suppressions=0}"
cd build-asan
ctest --output-on-failure -j"$JOBS" "$@"
