#!/usr/bin/env bash
# Remakes the README's pictures offscreen from a fresh program folder: the staged programs with a
# bank and a template made anew with the default rules, so that no change made in build/morvia
# (a rebuilt or imported bank, a setting) shows in the pictures.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
make build >/dev/null
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
folder="$stage/morvia"
cp -a build/morvia "$folder"
rm -rf "$folder/data" "$folder/Backup" "$folder/muban.qtm" "$folder/morvia.ini"
mkdir "$folder/data"
(cd "$stage" && "$folder/morvia-admin" build-bank "$folder/data/data.db" >/dev/null)
"$folder/morvia-admin" build-template "$folder/muban.qtm"
mkdir -p docs
(cd "$stage" && "$top/build/tools/morvia-screenshot" "$folder" "$top/docs/main-window.png" \
  "$top/docs/sheet.png" "$top/docs/print-preview.png" "$top/docs/bank-window.png")
echo "wrote docs/main-window.png, docs/sheet.png, docs/print-preview.png and docs/bank-window.png"
# The practice window, with records made anew in a scratch data folder (nothing of the user's).
mkdir -p "$stage/data/morvia"
(cd "$stage" && XDG_DATA_HOME="$stage/data" "$top/build/tools/morvia-practice-screenshot" \
  "$folder" "$stage/data/morvia/practice.db" "$top/docs/practice-question.png" \
  "$top/docs/practice-end.png" "$top/docs/practice-mistakes.png" "$top/docs/practice-progress.png")
echo "wrote docs/practice-question.png, docs/practice-end.png, docs/practice-mistakes.png and" \
  "docs/practice-progress.png"
