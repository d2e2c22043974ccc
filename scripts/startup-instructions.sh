#!/usr/bin/env bash
# Start-up counted in instructions (valgrind's callgrind), from process start to the first shown
# window: a figure that the machine's load does not disturb, for telling whether a change to
# start-up saves work. It gives the program's instructions outside SQLCipher's key derivation
# beside the empty Qt window's. (The key derivation's own count says little about its time:
# under valgrind OpenSSL takes its plain code paths.)
#   scripts/startup-instructions.sh BENCH_BUILD
set -euo pipefail
build=$(cd "$1" && pwd)
for tool in valgrind callgrind_annotate awk; do
  command -v "$tool" >/dev/null || { echo "startup-instructions: $tool is missing"; exit 1; }
done
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} MORVIA_STARTUP_PROBE=1
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
count() {
  valgrind --tool=callgrind --callgrind-out-file="$tmp/$1.out" "$2" >/dev/null 2>&1
  awk '/^summary:/ { print $2 }' "$tmp/$1.out"
}
program=$(count program "$build/morvia/morvia")
empty=$(count empty "$build/tests-bin/floor_empty_window")
derive=$(callgrind_annotate --inclusive=yes --threshold=100 "$tmp/program.out" |
  awk '/sqlcipher_codec_key_derive/ && !n++ { gsub(",", "", $1); print $1 }')
awk -v p="$program" -v e="$empty" -v d="${derive:-0}" 'BEGIN {
  printf "program to first window:        %7.1f M instructions\n", p / 1e6
  printf "  of it SQLCipher key derivation: %7.1f M\n", d / 1e6
  printf "  the rest:                       %7.1f M\n", (p - d) / 1e6
  printf "(a) empty Qt window:              %7.1f M\n", e / 1e6
  printf "the rest beyond (a):              %7.1f M\n", (p - d - e) / 1e6
}'
