#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The unit tests once more, all in one process and in a shuffled order:
# ctest gives each test a process of its own, which hides a test that leans
# on what another left behind (or on being first). The seed is printed with
# any failure, so that the order can be run again.
#
# usage: shuffled_unit.sh BUILD TALLY
set -u
build=$1
tally=$2
log=$build/shuffled-unit.log
seed=$(( (RANDOM << 15 | RANDOM) % 99999 + 1 ))
status=0
"$build/romux_tests" --gtest_shuffle --gtest_random_seed=$seed >"$log" 2>&1 || status=1
passed=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\{0,1\}\..*/\1/p' "$log" | tail -1)
failed=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log" | tail -1)
skipped=$(sed -n 's/^\[  SKIPPED \] \([0-9]*\) tests\{0,1\}, listed below.*/\1/p' "$log" | tail -1)
passed=${passed:-0} failed=${failed:-0} skipped=${skipped:-0}
if [ $status != 0 ]; then
    echo "unit tests in one process, shuffled (--gtest_random_seed=$seed):"
    grep -E '^\[  FAILED  \]|Failure$|^/.*: Failure' "$log" | head -40
    [ "$failed" = 0 ] && failed=1
fi
[ -n "$tally" ] && echo "shuffle $passed $failed $skipped unit=$((passed + failed + skipped))" >>"$tally"
exit $status
