#!/usr/bin/env bash
# Runs every benchmark of the default build with its default arguments; each prints its own figures.
set -euo pipefail
cd "$(dirname "$0")/.."

status=0
for bench in build/bench/*_bench; do
  [ -x "$bench" ] || continue
  echo "== $(basename "$bench")"
  "$bench" || { echo "$(basename "$bench") FAILED"; status=1; }
done
exit $status
