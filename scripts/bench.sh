#!/usr/bin/env bash
# Runs every benchmark program of a benchmark build; each reports its own figures.
set -euo pipefail
build=$(cd "$1" && pwd)
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
for b in "$build"/tests-bin/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  (cd "$build/tests-bin" && "$b" --benchmark_min_time=0.2)
done
