#!/usr/bin/env bash
# Starts the staged program, or says what was staged when there is no program yet.
set -euo pipefail
build=${1:-build}
stage="$build/morvia"
if [ -x "$stage/morvia" ]; then
  if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: start the window with  xvfb-run -a $stage/morvia"
    exit 0
  fi
  exec "$stage/morvia"
fi
echo "Staged program folder $stage:"
ls -l "$stage"
