#!/usr/bin/env bash
# Runs every libFuzzer target of a sanitizer build for a bounded time; any finding fails.
set -euo pipefail
build=$(cd "$1" && pwd)
seconds=${2:-30}
bin="$build/tests-bin"
corpus_root="$(cd "$(dirname "$0")/.." && pwd)/fuzz/corpus"
status=0
results="$build/fuzz-results"
: > "$results"
for f in "$bin"/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  work=$(mktemp -d)
  seeds=()
  [ -d "$corpus_root/$name" ] && seeds=("$corpus_root/$name")
  echo "fuzz: $name for ${seconds}s"
  if ! (cd "$work" && ASAN_OPTIONS=detect_leaks=1 "$f" -max_total_time="$seconds" -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=0 "$work" "${seeds[@]}" > "$work/log" 2>&1); then
    tail -n 60 "$work/log"
    echo "fuzz: $name FAILED"
    echo "fail $name" >> "$results"
    status=1
  else
    grep -E '^(#[0-9]+ *DONE|Done)' "$work/log" | tail -n 1 || true
    echo "pass $name" >> "$results"
  fi
  rm -rf "$work"
done
exit $status
