#!/bin/bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Prints the closing lines of `make test` from the tally its stages wrote:
# what ran, then "make test: N passed, N failed, N skipped" (a skipped test
# is neither: it could not run here, and said why). Fails when anything
# failed or a stage left no line (it did not get as far as running).
#
# Tally lines:  main|shuffle|asan|tsan PASSED FAILED SKIPPED LABEL=COUNT...
#               fuzz PASSED FAILED SKIPPED SECONDS TARGET...
#               STAGE 0 1 0 build-failed
set -u
tally=$1
[ -f "$tally" ] || : >"$tally"
awk -v expected="main shuffle asan tsan fuzz" '
BEGIN {
    title["main"] = "the tests"; title["asan"] = "the ASan+UBSan pass"; title["fuzz"] = "fuzzing"
    title["tsan"] = "the TSan pass of the pair"; title["shuffle"] = "the shuffled unit pass"
    build["main"] = "test build"; build["asan"] = "ASan+UBSan build"; build["fuzz"] = "fuzz build"
    build["tsan"] = "TSan build"
}
function Labelled(list,    parts, n, i, kv, count, out, order, names) {
    names["unit"] = "unit"; names["e2e"] = "end-to-end"; names["install"] = "install"
    n = split(list, parts, " ")
    for (i = 1; i <= n; i++) { split(parts[i], kv, "="); count[kv[1]] = kv[2] }
    split("unit e2e install", order, " ")
    for (i = 1; i <= 3; i++)
        if (order[i] in count) { out = out (out == "" ? "" : ", ") count[order[i]] " " names[order[i]]; delete count[order[i]] }
    for (label in count) out = out (out == "" ? "" : ", ") count[label] " " label
    return out
}
function Rest(from,    i, out) {
    for (i = from; i <= NF; i++) out = out (i > from ? " " : "") $i
    return out
}
{
    seen[$1] = 1
    passed += $2; failed += $3; skipped += $4
    if ($5 == "build-failed") what = build[$1] " failed"
    else if ($1 == "fuzz") what = "fuzz: " ($2 + $3 + $4) " targets for " $5 " s each (" Rest(6) ")"
    else if ($1 == "asan") what = "under ASan+UBSan: " Labelled(Rest(5))
    else if ($1 == "shuffle") what = "in one process, shuffled: " Labelled(Rest(5))
    else if ($1 == "tsan") what = "the pair under TSan: " (NF > 4 ? Labelled(Rest(5)) : "a race")
    else what = Labelled(Rest(5))
    ran = ran (ran == "" ? "" : "; ") what
}
END {
    n = split(expected, stages, " ")
    for (i = 1; i <= n; i++)
        if (!(stages[i] in seen)) { failed++; ran = ran (ran == "" ? "" : "; ") title[stages[i]] " did not run" }
    print "ran: " ran
    print "make test: " passed " passed, " failed " failed, " skipped + 0 " skipped"
    exit failed != 0
}' "$tally"
