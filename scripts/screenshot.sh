#!/usr/bin/env bash
# Remakes the README's pictures offscreen from the staged program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
make build >/dev/null
mkdir -p docs
build/tools/morvia-screenshot build/morvia docs/main-window.png docs/sheet.png docs/print-preview.png \
  docs/bank-window.png
echo "wrote docs/main-window.png, docs/sheet.png, docs/print-preview.png and docs/bank-window.png"
