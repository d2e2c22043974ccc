#!/usr/bin/env bash
# One closing line for everything `make test` ran: both CTest runs and the fuzz targets, with the
# skipped cases counted apart from the passed ones.
set -euo pipefail
passed=0
failed=0
skipped=0
attribute() { grep -m1 -o "$1=\"[0-9]*\"" "$2" | tr -dc '0-9'; }
for junit in "$1/junit.xml" "$2/junit.xml"; do
  [ -f "$junit" ] || continue
  tests=$(attribute tests "$junit")
  fails=$(attribute failures "$junit")
  skips=$(attribute skipped "$junit")
  disabled=$(attribute disabled "$junit")
  passed=$((passed + tests - fails - ${skips:-0} - ${disabled:-0}))
  failed=$((failed + fails))
  skipped=$((skipped + ${skips:-0} + ${disabled:-0}))
done
if [ -f "$2/fuzz-results" ]; then
  passed=$((passed + $(grep -c '^pass' "$2/fuzz-results" || true)))
  failed=$((failed + $(grep -c '^fail' "$2/fuzz-results" || true)))
fi
echo "tests: $passed passed, $failed failed, $skipped skipped"
