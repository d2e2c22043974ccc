#!/usr/bin/env bash
# Starts the staged program. Without a display it does the main job all the same: a practice
# sheet with the window's default options, written to build/practice-sheet.pdf.
set -euo pipefail
build=${1:-build}
stage="$build/morvia"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$stage/morvia"
fi
out="$build/practice-sheet.pdf"
"$stage/morvia-admin" export-sheet --count 100 --operands 2 --range 20 --ops 加 --pdf "$out"
echo "No display: wrote a practice sheet (100 questions, two operands, within 20, addition) to $out"
echo "To open the window without a display: xvfb-run -a $stage/morvia"
