#!/usr/bin/env bash
# Start-up time of the program, from process start to its first shown window, against its two
# floors: an empty Qt window (bench_empty_window) and the question bank's key derivation alone
# (bench_bank_key: open + key + first read of data/data.db). The goal: program within 1.5 times
# the two together.
#   scripts/startup-bench.sh BENCH_BUILD [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-30}
for tool in hyperfine awk; do
  command -v "$tool" >/dev/null || { echo "startup-bench: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
program=$build/morvia/morvia
empty=$build/tests-bin/bench_empty_window
bankkey=$build/tests-bin/bench_bank_key
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# The program ends itself right after its first window is painted when MORVIA_STARTUP_PROBE is set.
MORVIA_STARTUP_PROBE=1 hyperfine -N --style basic --warmup 3 --runs "$runs" \
  --export-csv "$tmp/startup.csv" -n program "$program" -n empty-window "$empty"
read -r keyWall keyCpu < <("$bankkey" "$build/morvia" "$runs")

# hyperfine's CSV: command,mean,stddev,median,user,system,min,max (seconds).
awk -F, -v keyWall="$keyWall" -v keyCpu="$keyCpu" '
  NR > 1 { wall[$1] = $4 * 1000; cpu[$1] = ($5 + $6) * 1000 }
  END {
    floorWall = wall["empty-window"] + keyWall
    floorCpu = cpu["empty-window"] + keyCpu
    printf "\n%-28s %10s %10s\n", "start-up (ms)", "elapsed", "processor"
    printf "%-28s %10.1f %10.1f\n", "program, to first window", wall["program"], cpu["program"]
    printf "%-28s %10.1f %10.1f\n", "(a) empty Qt window", wall["empty-window"], cpu["empty-window"]
    printf "%-28s %10.1f %10.1f\n", "(b) bank key derivation", keyWall, keyCpu
    printf "%-28s %10.2f %10.2f   (goal: at most 1.50)\n", "program / (a + b)",
      wall["program"] / floorWall, cpu["program"] / floorCpu
  }' "$tmp/startup.csv"
