#!/usr/bin/env bash
# Start-up time of the program, from process start to its first shown window, against its two
# floors: an empty Qt window (floor_empty_window) and the question bank's key derivation alone
# (floor_bank_key: open + key + first read of data/data.db). The goal: the program within 1.5
# times the two together. Three rounds, each timing all three, so that a change in the machine's
# load falls on both sides of a ratio; the median round decides.
#   scripts/startup-bench.sh BENCH_BUILD [RUNS]
set -euo pipefail
build=$(cd "$1" && pwd)
runs=${2:-20}
for tool in hyperfine awk; do
  command -v "$tool" >/dev/null || { echo "startup-bench: $tool is missing (scripts/install-deps.sh)"; exit 1; }
done
program=$build/morvia/morvia
empty=$build/tests-bin/floor_empty_window
bankkey=$build/tests-bin/floor_bank_key
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

printf "%-6s %28s %28s %28s %14s\n" "" "program to first window" "(a) empty Qt window" "(b) bank key derivation" "program/(a+b)"
printf "%-6s %28s %28s %28s %14s\n" "round" "elapsed / processor ms" "elapsed / processor ms" "elapsed / processor ms" "elapsed / proc"
for round in 1 2 3; do
  # The program ends itself right after its first window is painted when MORVIA_STARTUP_PROBE is set.
  MORVIA_STARTUP_PROBE=1 hyperfine -N --style none --warmup 3 --runs "$runs" \
    --export-csv "$tmp/startup.csv" -n program "$program" -n empty-window "$empty" >/dev/null
  read -r keyWall keyCpu < <("$bankkey" "$build/morvia" "$runs")
  # hyperfine's CSV: command,mean,stddev,median,user,system,min,max (seconds).
  awk -F, -v round="$round" -v keyWall="$keyWall" -v keyCpu="$keyCpu" '
    NR > 1 { wall[$1] = $4 * 1000; cpu[$1] = ($5 + $6) * 1000 }
    END {
      printf "%-6s %18.1f / %7.1f %18.1f / %7.1f %18.1f / %7.1f %7.2f / %5.2f\n", round,
        wall["program"], cpu["program"], wall["empty-window"], cpu["empty-window"], keyWall, keyCpu,
        wall["program"] / (wall["empty-window"] + keyWall), cpu["program"] / (cpu["empty-window"] + keyCpu)
    }' "$tmp/startup.csv" | tee -a "$tmp/rounds.txt"
done
# Fields: round, then elapsed "/" processor for each of the three, then the two ratios.
sort -n -k13 "$tmp/rounds.txt" | sed -n 2p |
  awk '{ printf "median round: program / (a + b) = %s elapsed, %s processor (goal: at most 1.50)\n", $11, $13 }'
