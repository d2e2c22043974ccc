#!/usr/bin/env bash
# One closing line for everything `make test` ran: both CTest runs and the fuzz targets.
set -euo pipefail
passed=0
failed=0
for junit in "$1/junit.xml" "$2/junit.xml"; do
  [ -f "$junit" ] || continue
  tests=$(grep -m1 -o 'tests="[0-9]*"' "$junit" | tr -dc '0-9')
  fails=$(grep -m1 -o 'failures="[0-9]*"' "$junit" | tr -dc '0-9')
  passed=$((passed + tests - fails))
  failed=$((failed + fails))
done
if [ -f "$2/fuzz-results" ]; then
  passed=$((passed + $(grep -c '^pass' "$2/fuzz-results" || true)))
  failed=$((failed + $(grep -c '^fail' "$2/fuzz-results" || true)))
fi
echo "tests: $passed passed, $failed failed"
