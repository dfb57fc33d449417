#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs one build's tests with ctest and keeps the output to what needs
# reading: a failing test's result line and its output in full, one line for
# a skipped test with the reason it gave, nothing for a passing one (on a
# terminal, one counter line that keeps being rewritten).
#
#   quiet_ctest.sh BUILD_DIR STAGE [TALLY_FILE] [JOBS] [TEST_REGEX] [LABEL]
#
# With a tally file, appends "STAGE PASSED FAILED SKIPPED LABEL=COUNT..." to
# it for the closing summary; without one, prints
# "N passed, N failed, N skipped" itself.
set -u
build=$1 stage=$2 tally=${3:-} jobs=${4:-$(nproc)} only=${5:-} label=${6:-}
[ -t 1 ] && tty=1 || tty=0

ctest --test-dir "$build" --output-on-failure -j "$jobs" ${only:+-R "$only"} ${label:+-L "$label"} 2>&1 | awk -v tty="$tty" -v build="$build" -v stage="$stage" -v tally="$tally" '
function ClearCounter() { if (tty && counterShown) { printf "\r\033[K"; counterShown = 0 } }
function Print(line) { ClearCounter(); print line; fflush() }
function Counter(result) { if (tty) { printf "\r%s tests: %s", build, result; counterShown = 1; fflush() } }
# The first line of what a skipped test said after "Skipped", from the log
# ctest keeps of every output (complete: ctest has exited once the pipe ends).
function SkipReasons(    logFile, line, name, grab) {
    logFile = build "/Testing/Temporary/LastTest.log"
    while ((getline line < logFile) > 0) {
        if (line ~ /^[0-9]+\/[0-9]+ Test: /) { name = line; sub(/^[^:]*: /, "", name); grab = 0 }
        else if (line ~ /: Skipped$/) grab = 1
        else if (grab) { if (name in skipped && line != "") reason[name] = line; grab = 0 }
    }
    close(logFile)
    for (name in skipped) Print("skipped " name (name in reason ? ": " reason[name] : ""))
}

/^ *Start +[0-9]+: / { inOutput = 0; heldBlanks = 0; next }
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .* +Passed +[0-9.]+ sec$/ {
    inOutput = 0; heldBlanks = 0
    Counter($1)
    next
}
/^ *[0-9]+\/[0-9]+ +Test +#[0-9]+: .*\*\*\*Skipped +[0-9.]+ sec$/ {
    inOutput = 0; heldBlanks = 0
    name = $0; sub(/^[^:]*: /, "", name); sub(/\*\*\*Skipped.*$/, "", name); sub(/ *\.* *$/, "", name)
    skipped[name] = 1; skippedCount++
    Counter($1)
    next
}
# ctest lists the skipped tests again at the end; they have had their line.
/^The following tests did not run:$/ { inNotRun = 1; next }
inNotRun && /^\t/ { next }
{ inNotRun = 0 }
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
    if (!summaryLine) { failed = 1; total = 1; skippedCount = 0; Print(stage ": ctest gave no result") }
    if (skippedCount) SkipReasons()
    # ctest counts a skipped test among those that passed.
    passed = total - failed - skippedCount
    if (tally != "") print stage, passed, failed, skippedCount + 0 labels >> tally
    else print passed " passed, " failed " failed, " skippedCount + 0 " skipped"
    exit failed != 0
}'
statuses=("${PIPESTATUS[@]}")
[ "${statuses[0]}" = 0 ] && [ "${statuses[1]}" = 0 ]
