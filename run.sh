#!/usr/bin/env bash
# Installs what is missing, builds, and starts QuorMsgServ on the embedded SQLite default.
set -euo pipefail
cd "$(dirname "$0")"
./scripts/install-deps.sh
./scripts/build.sh QuorMsgServ
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  export QT_QPA_PLATFORM=offscreen
fi
exec ./build/app/QuorMsgServ "$@"
