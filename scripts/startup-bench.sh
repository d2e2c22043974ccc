#!/usr/bin/env bash
# Start-up time of the program, from process start to its first shown window, against its two
# floors: an empty Qt window (floor_empty_window) and the question bank's key derivation alone
# (floor_bank_key: open + key + first read of data/data.db, the median of warm repeats). The goal:
# the program within 1.5 times the two together.
# Each round times all three in turn, so that a change in the machine's load falls on all of them
# alike; the medians over the rounds decide. startup_timer takes each window's time from the
# program's own report of its first paint, so a process's exit is not counted; the elapsed time
# to the process's end is shown beside it.
#   scripts/startup-bench.sh BENCH_BUILD [ROUNDS]
set -euo pipefail
[[ $# -ge 1 && -d $1 ]] || { echo "usage: startup-bench.sh BENCH_BUILD [ROUNDS]"; exit 2; }
build=$(cd "$1" && pwd)
rounds=${2:-40}
[[ $rounds =~ ^[1-9][0-9]{0,4}$ ]] || { echo "startup-bench: ROUNDS is a whole number from 1 to 99999"; exit 2; }
command -v awk >/dev/null || { echo "startup-bench: awk is missing"; exit 1; }
program=$build/morvia/morvia
empty=$build/tests-bin/floor_empty_window
bankkey=$build/tests-bin/floor_bank_key
timer=$build/tests-bin/startup_timer
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
tmp=$(mktemp -d)
mkdir -m 700 "$tmp/runtime"
export XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$tmp/runtime}
trap 'rm -rf "$tmp"' EXIT

"$timer" 3 "$program" "$empty" >/dev/null  # warm-up: caches filled, nothing counted
for ((round = 1; round <= rounds; ++round)); do
  "$timer" 1 "$program" "$empty" | awk '{ print ($1 ~ /floor_empty_window$/ ? "empty" : "program"), $2, $3, $4 }'
  "$bankkey" "$build/morvia" 5 | awk '{ print "key", $1, $2, $1 }'
done >"$tmp/runs.txt"

# Medians per program and field (elapsed to window, processor to window, elapsed to exit).
awk '
  { n[$1]++; for (f = 2; f <= 4; ++f) v[$1, f, n[$1]] = $f }
  function med(name, f,    i, j, k, t, a) {
    k = n[name]
    for (i = 1; i <= k; ++i) a[i] = v[name, f, i]
    for (i = 2; i <= k; ++i) { t = a[i]; for (j = i - 1; j >= 1 && a[j] > t; --j) a[j + 1] = a[j]; a[j + 1] = t }
    return a[int((k + 1) / 2)]
  }
  END {
    for (f = 2; f <= 4; ++f) { p[f] = med("program", f); e[f] = med("empty", f); b[f] = med("key", f) }
    printf "%d rounds, medians in ms   %22s %22s %22s\n", n["program"], "program", "(a) empty Qt window", "(b) bank key derivation"
    printf "elapsed to first window   %22.1f %22.1f %22.1f   program/(a+b) = %.2f (goal: at most 1.50)\n", p[2], e[2], b[2], p[2] / (e[2] + b[2])
    printf "processor to first window %22.1f %22.1f %22.1f   program/(a+b) = %.2f\n", p[3], e[3], b[3], p[3] / (e[3] + b[3])
    printf "elapsed to process end    %22.1f %22.1f %22s   program/(a+b) = %.2f\n", p[4], e[4], "", p[4] / (e[4] + b[2])
  }' "$tmp/runs.txt"
