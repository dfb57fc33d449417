#!/bin/bash
# Runs one build's tests with ctest and keeps the output to what needs
# reading: a failing test's result line and its output in full, nothing for a
# passing one (on a terminal, one counter line that keeps being rewritten).
#
#   quiet_ctest.sh BUILD_DIR STAGE [TALLY_FILE] [JOBS]
#
# With a tally file, appends "STAGE PASSED FAILED LABEL=COUNT..." to it for
# the closing summary; without one, prints "N passed, N failed" itself.
set -u
build=$1 stage=$2 tally=${3:-} jobs=${4:-$(nproc)}
[ -t 1 ] && tty=1 || tty=0

ctest --test-dir "$build" --output-on-failure -j "$jobs" 2>&1 | awk -v tty="$tty" -v build="$build" -v stage="$stage" -v tally="$tally" '
function ClearCounter() { if (tty && counterShown) { printf "\r\033[K"; counterShown = 0 } }
function Print(line) { ClearCounter(); print line; fflush() }

/^ *Start +[0-9]+: / { inOutput = 0; heldBlanks = 0; next }
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .* +Passed +[0-9.]+ sec$/ {
    inOutput = 0; heldBlanks = 0
    if (tty) { printf "\r%s tests: %s", build, $1; counterShown = 1; fflush() }
    next
}
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: / { inOutput = 1; heldBlanks = 0; Print($0); next }
/^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+/ {
    inOutput = 0; summaryLine = 1
    failed = $4; total = $NF
    next
}
/^Label Time Summary:$/ { inLabels = 1; next }
inLabels && /^[A-Za-z0-9_-]+ += .*\([0-9]+ tests?\)$/ {
    count = $0; sub(/.*\(/, "", count); sub(/ .*/, "", count)
    labels = labels " " $1 "=" count
    next
}
# Blank lines of a test output are held back, so that none trails it.
inOutput && /^$/ { heldBlanks++; next }
inOutput { while (heldBlanks > 0) { Print(""); heldBlanks-- } Print($0); next }
{ heldBlanks = 0 }
/^$/ || /^Internal ctest changing into directory/ || /^Test project / || /^Total Test time / || /^Errors while running CTest/ || /^Output from these tests are in:/ || /^Use "--rerun-failed/ { inLabels = 0; next }
{ Print($0) }

END {
    ClearCounter()
    if (!summaryLine) { failed = 1; total = 1; Print(stage ": ctest gave no result") }
    passed = total - failed
    if (tally != "") print stage, passed, failed labels >> tally
    else print passed " passed, " failed " failed"
    exit failed != 0
}'
statuses=("${PIPESTATUS[@]}")
[ "${statuses[0]}" = 0 ] && [ "${statuses[1]}" = 0 ]
