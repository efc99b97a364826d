#!/usr/bin/env bash
# Configures (once) and builds the project into ./build with CMake and Ninja.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ ! -f build/build.ninja ]; then
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
# Targets may be named (run.sh builds only the server); without any, everything is built.
cmake --build build -j"${JOBS:-$(nproc)}" ${1:+--target "$@"}
