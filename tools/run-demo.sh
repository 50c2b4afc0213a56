#!/usr/bin/env bash
# The demo (`make run`): the device simulator on a pseudo-terminal with the demo data's full table,
# and the configurator on it as COM9, with a settings file and a data folder of their own so that the
# user's settings stay untouched. Without a display a command-line read job runs instead and writes
# the device into a file. The simulator is stopped when the program ends.
#
#   GVZ_BUILD_DIR   the build tree (default: build beside this script's folder)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GVZ_BUILD_DIR:-$root/build}
sim=$build/sim/gvz880-sim
table=$build/data/demo/parameters.tsv
com_number=9
baud=115200  # the simulator and the program agree on the fastest rate of the device

program=""
for candidate in "$build/ui/gvz880" "$build/app/gvz880" "$build/gvz880"; do
  if [[ -x $candidate ]]; then program=$candidate; break; fi
done
for needed in "$sim" "$table" "$program"; do
  if [[ -z $needed || ! -e $needed ]]; then
    echo "run-demo: ${needed:-the program gvz880} is missing; build first (make build)" >&2
    exit 1
  fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/gvz880-demo.XXXXXX")
link=$work/ttyGVZ880
sim_pid=""
keep_work=0

stop_simulator() {
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=""
}
finish() {
  stop_simulator
  if [[ $keep_work == 0 ]]; then rm -rf "$work"; fi
}
trap finish EXIT
trap 'exit 130' INT TERM

# The simulator prints its terminal's path once it serves; --link gives it a fixed name.
"$sim" --table "$table" --baud "$baud" --link "$link" </dev/null >"$work/simulator.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do
  [[ -e $link ]] && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "run-demo: the simulator did not start:" >&2
    cat "$work/simulator.log" >&2
    exit 1
  fi
  sleep 0.05
done
if [[ ! -e $link ]]; then
  echo "run-demo: the simulator's terminal did not appear" >&2
  exit 1
fi

# The demo's own settings: COM9 is the simulator, and it is the program's port.
# The simulator needs no RTS switching: the automatic converter (RS485type 1) writes each frame at once.
printf '[Software\\Haldmir\\GVZ880]\nport_number=dword:%08x\nbaud_rate=dword:%08x\nRS485type=dword:00000001\ndatadirectory=sz:%s/\n\n[Software\\Haldmir\\GVZ880\\Ports]\nCOM%d=sz:%s\n' \
  "$com_number" "$baud" "$build/data/demo" "$com_number" "$link" >"$work/gvz880.conf"
chmod 600 "$work/gvz880.conf"
mkdir -p "$work/data"
export GVZ880_CONFIG=$work/gvz880.conf
export XDG_DATA_HOME=$work/data

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  echo "run-demo: simulator on $link (COM$com_number); starting $program"
  set +e
  "$program"
  status=$?
  set -e
  echo "run-demo: the program ended with exit code $status"
  exit "$status"
fi

# No display: the same device read by a command-line job into a file.
out=$work/demo.880
echo "run-demo: no display; reading the simulated device on COM$com_number into a file"
set +e
QT_QPA_PLATFORM=offscreen "$program" "-read/port:$com_number/close" "$out"
status=$?
set -e
keep_work=1
echo "run-demo: file: $out"
echo "run-demo: exit code: $status"
exit "$status"
