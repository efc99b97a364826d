#!/usr/bin/env bash
# Renders the framework grid (fixed band, a group, a read-only column, the type-ahead
# list), its layout menu and the tree list to PNG files (default folder: build/screenshots). Runs under Xvfb
# when xvfb-run is installed, else on Qt's offscreen platform.
set -euo pipefail
cd "$(dirname "$0")/.."
out="${1:-build/screenshots}"
JOBS="${JOBS:-3}" ./scripts/build.sh >/dev/null
if command -v xvfb-run >/dev/null 2>&1; then
  env -u QT_QPA_PLATFORM xvfb-run -a -s "-screen 0 1024x768x24" ./build/tests/ui_grid_screenshots "$out"
else
  QT_QPA_PLATFORM=offscreen ./build/tests/ui_grid_screenshots "$out"
fi
ls -1 "$out"/grid*.png "$out"/treelist.png
