#!/usr/bin/env bash
# Figures of whole-table read jobs on a bad line: the program reads the simulated demo device, whose
# replies are dropped, damaged, cut, delayed past the reply timeout or doubled at random, into a file,
# and the file is compared with the device. One line per rate: values read, lost with a status, wrong,
# lost silently, error-log lines, the job's exit code and time, and the job's summary line.
# Not part of CI: at 50 % a job runs for many minutes.
#
#   tools/fault-line-figures.sh [PERCENT[:KINDS]...]   (default: 1 10 50 1:duplicate; seed GVZ_FAULT_SEED)
#   GVZ_BUILD_DIR   the build tree (default: build beside this script's folder)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${GVZ_BUILD_DIR:-$root/build}
tests=$build/tests/gvz_ui_tests
if [[ ! -x $tests ]]; then
  echo "fault-line-figures: $tests is missing; build first (make build)" >&2
  exit 1
fi
rates=("$@")
if [[ ${#rates[@]} == 0 ]]; then rates=(1 10 50 1:duplicate); fi
for rate in "${rates[@]}"; do
  percent=${rate%%:*}
  kinds=""
  if [[ $rate == *:* ]]; then kinds=${rate#*:}; fi
  GVZ_FAULT_PERCENT=$percent GVZ_FAULT_KINDS=$kinds QT_QPA_PLATFORM=offscreen \
    "$tests" --gtest_also_run_disabled_tests --gtest_filter='JobTest.DISABLED_FiguresOfAWholeTableReadJobOnABadLine' |
    grep -E '^fault rate|FAILED|Failure' || true
done
