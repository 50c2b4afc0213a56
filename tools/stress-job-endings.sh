#!/usr/bin/env bash
# Runs many complete command-line read jobs against the device simulator and counts how each ended:
# the ending of a read job once hung now and then (the file saved, the program never exiting). Too
# long for the normal test suite; run it by hand after a change to the end of a job.
#
#   tools/stress-job-endings.sh [RUNS] [PARALLEL]     (default 300 runs, 3 at a time)
#   GVZ_BUILD_DIR   the build tree (default: build beside this script's folder)
#
# Every run has a watchdog (120 s, then SIGKILL); the script fails when any run did not end by itself
# with exit code 0 or did not write its file.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GVZ_BUILD_DIR:-$root/build}
runs=${1:-300}
parallel=${2:-3}
program=$build/ui/gvz880
sim=$build/sim/gvz880-sim
table=$build/data/demo/parameters.tsv
for needed in "$program" "$sim" "$table"; do
  [[ -e $needed ]] || { echo "stress: $needed is missing; build first" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/gvz880-stress.XXXXXX")
trap 'rm -rf "$work"' EXIT

# One worker: its own simulator, settings and folders; runs its share of the jobs one after another.
worker() {
  local id=$1 count=$2 dir=$work/w$1
  mkdir -p "$dir/data" "$dir/run"
  chmod 700 "$dir/run"
  "$sim" --table "$table" --baud 115200 --turnaround-ms 0 --link "$dir/tty" </dev/null >"$dir/sim.log" 2>&1 &
  local simulator=$!
  for _ in $(seq 1 100); do [[ -e $dir/tty ]] && break; sleep 0.05; done
  printf '[Software\\Haldmir\\GVZ880]\nport_number=dword:00000009\nbaud_rate=dword:0001c200\nRS485type=dword:00000001\ndatadirectory=sz:%s/\n\n[Software\\Haldmir\\GVZ880\\Ports]\nCOM9=sz:%s\n' \
    "$build/data/demo" "$dir/tty" >"$dir/gvz880.conf"
  local i status
  for i in $(seq 1 "$count"); do
    rm -f "$dir/out.880"
    set +e
    GVZ880_CONFIG=$dir/gvz880.conf XDG_DATA_HOME=$dir/data XDG_RUNTIME_DIR=$dir/run QT_QPA_PLATFORM=offscreen \
      timeout -s KILL 120 "$program" -read/port:9/close "$dir/out.880" >"$dir/last.txt" 2>&1
    status=$?
    set -e
    if [[ $status == 0 && -s $dir/out.880 ]]; then
      echo ok >>"$dir/results"
    elif [[ $status == 137 ]]; then
      echo hang >>"$dir/results"
      cp "$dir/last.txt" "$work/hang-$id-$i.txt"
    else
      echo "exit-$status" >>"$dir/results"
      cp "$dir/last.txt" "$work/exit-$id-$i.txt"
    fi
  done
  kill "$simulator" 2>/dev/null || true
  wait "$simulator" 2>/dev/null || true
}

started=$(date +%s)
share=$(( (runs + parallel - 1) / parallel ))
left=$runs
pids=()
for id in $(seq 1 "$parallel"); do
  n=$(( left < share ? left : share ))
  (( n > 0 )) || break
  left=$(( left - n ))
  worker "$id" "$n" &
  pids+=($!)
done
for pid in "${pids[@]}"; do wait "$pid"; done

cat "$work"/w*/results | sort | uniq -c | sed 's/^/stress: /'
echo "stress: $runs runs in $(( $(date +%s) - started )) s"
for f in "$work"/hang-* "$work"/exit-*; do
  [[ -e $f ]] || continue
  echo "stress: $(basename "$f"):"; grep -v 'propagateSizeHints\|QStandardPaths' "$f" | tail -5
done
bad=$(cat "$work"/w*/results | awk '$0 != "ok" {n++} END {print n + 0}')
[[ $bad == 0 ]]
