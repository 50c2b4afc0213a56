#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz") and runs them.
#
#   tools/run-fuzz.sh campaign SECONDS [RUNS]   every target for SECONDS (and at most RUNS runs),
#                                               JOBS of them at once (default 6); the corpus of each
#                                               target grows in build-fuzz/fuzz/corpus/<target>
#   tools/run-fuzz.sh ci                        every target over its seeds and a fixed number of runs
#                                               with a fixed seed (FUZZ_CI_RUNS, default 2000)
#
# TARGETS="a b" limits the run to those targets. A finding (crash, sanitizer report, leak, a broken
# property) is written to build-fuzz/fuzz/findings/<target>/ and makes the script exit with 1; the
# table at the end gives, per target, the runs, the speed, the coverage and the findings.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=$source_dir/build-fuzz
mode=${1:-}
case "$mode" in
  campaign)
    seconds=${2:?"tools/run-fuzz.sh campaign SECONDS [RUNS]"}
    runs=${3:-0}
    jobs=${JOBS:-6}
    ;;
  ci)
    seconds=0
    runs=${FUZZ_CI_RUNS:-2000}
    jobs=${JOBS:-4}
    ;;
  *)
    sed -n '2,12p' "$0" >&2
    exit 2
    ;;
esac

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz

targets=${TARGETS:-$(cd "$build/fuzz" && ls fuzz_* | grep -v '^fuzz_seed_writer$' | sed 's/^fuzz_//' | sort)}
logs=$build/fuzz/logs
mkdir -p "$logs"
scratch_base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && scratch_base=/dev/shm

# Leaks inside system libraries that the program cannot avoid are suppressed by name (see the file).
export LSAN_OPTIONS="suppressions=$source_dir/fuzz/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1"

run_target() {
  local t=$1
  local corpus findings scratch args=()
  findings=$build/fuzz/findings/$t
  scratch=$(mktemp -d "$scratch_base/gvz880-fuzz-$t.XXXXXX")
  mkdir -p "$findings"
  if [ "$mode" = ci ]; then
    corpus=$scratch/corpus
    args+=(-runs="$runs" -seed=1)
  else
    corpus=$build/fuzz/corpus/$t
    args+=(-max_total_time="$seconds")
    [ "$runs" != 0 ] && args+=(-runs="$runs")
  fi
  mkdir -p "$corpus" "$scratch/tmp"
  [ -f "fuzz/dictionaries/$t.dict" ] && args+=(-dict="fuzz/dictionaries/$t.dict")
  local seeds=()
  for d in "fuzz/seeds/$t" "$build/fuzz/seeds/$t"; do [ -d "$d" ] && seeds+=("$d"); done
  local status=0
  TMPDIR=$scratch/tmp XDG_CACHE_HOME=$scratch/cache "$build/fuzz/fuzz_$t" "${args[@]}" -timeout=60 -print_final_stats=1 \
    -artifact_prefix="$findings/" "$corpus" "${seeds[@]}" >"$logs/$t.log" 2>&1 || status=$?
  rm -rf "$scratch"
  echo "$status" >"$logs/$t.status"
}

pids=()
for t in $targets; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  echo "== fuzz_$t"
  run_target "$t" &
  pids+=($!)
done
wait

failed=0
printf '\n%-16s %12s %10s %8s %9s %s\n' target runs exec/s cov findings status
for t in $targets; do
  log=$logs/$t.log
  status=$(cat "$logs/$t.status" 2>/dev/null || echo "?")
  units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  found=$(find "$build/fuzz/findings/$t" -type f 2>/dev/null | wc -l)
  printf '%-16s %12s %10s %8s %9s %s\n' "$t" "${units:-?}" "${speed:-?}" "${cov:-?}" "$found" "$status"
  if [ "$status" != 0 ]; then
    failed=1
    echo "   see $log" >&2
    grep -m3 -E 'ERROR:|runtime error|gvz880 fuzz:' "$log" | sed 's/^/   /' >&2 || true
  fi
done
exit "$failed"
