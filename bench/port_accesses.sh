#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Port accesses a byte, counted from the trace of the real program on the
# simulated board, random data: write, write with verify, read, read
# twice, a pair and a pair with verify, each on a board never calibrated
# and on one that -a found to keep its high-address word. A byte's figure
# is the difference of a short and a long run over the bytes between them,
# so that what a run does once (the park at its end) drops out. Beside
# each, what 128 KB of it takes on a real port: 1 us an access and the
# settle waits at the default unit of 500 ns.
set -eu
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.bash"
BUILD=${BUILD:-build}
romux="$BUILD/romux"
[ -x "$romux" ] || { echo "port_accesses: $romux not built"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
short=4096
long=16384
head -c $((2 * long)) /dev/urandom >"$tmp/pair_long.bin"
head -c $((2 * short)) "$tmp/pair_long.bin" >"$tmp/pair_short.bin"
head -c $long "$tmp/pair_long.bin" >"$tmp/long.bin"
head -c $short "$tmp/long.bin" >"$tmp/short.bin"
export ROMUX_DELAY_NS=0 ROMUX_LPT3=none ROMUX_LPT1="sim:$tmp/board.ram" ROMUX_LPT2="sim:$tmp/odd.ram"

# Accesses on the port whose registers begin with digit (3: LPT1 at 378h,
# 2: LPT2 at 278h) and settle units of all ports, of one traced run.
traced() {  # digit, arguments
    local digit=$1
    shift
    rm -f "$tmp/trace"
    ROMUX_TRACE="$tmp/trace" "$romux" "$@" >/dev/null 2>&1 || { echo "port_accesses: romux $* failed" >&2; exit 1; }
    awk -v d="$digit" 'function hex(t,  v, i) { for (i = 1; i <= length(t); i++) v = v * 16 + index("0123456789abcdef", substr(t, i, 1)) - 1; return v }
                       $1 == "delay" { units += hex($2); next }
                       substr($2, 1, 1) == d { n++ }
                       END { print n + 0, units + 0 }' "$tmp/trace"
}

# The two boards of a profile: calibrated by -a (which overwrites them)
# or never, then holding random data.
prepare() {  # profile
    export XDG_STATE_HOME="$tmp/state-$1"
    if [ "$1" = calibrated ]; then
        "$romux" -a >"$tmp/a1" 2>&1 || { cat "$tmp/a1"; echo "port_accesses: -a failed"; exit 1; }
        "$romux" -a -2 >"$tmp/a2" 2>&1 || { cat "$tmp/a2"; echo "port_accesses: -a -2 failed"; exit 1; }
        grep -q "high address kept between operations: yes" "$tmp/a1" "$tmp/a2" ||
            { echo "port_accesses: the simulated board is not found to keep its high word"; exit 1; }
    fi
    "$romux" "$tmp/pair_long.bin" -p >/dev/null || { echo "port_accesses: filling the boards failed"; exit 1; }
}

status=0
printf '%-26s %9s %9s %8s %12s\n' "" accesses units goal "128 KB, real"
# One row: label, goal, digit and the run's arguments, in which @SIZE@
# stands for short or long and @END@ for the last address of that many.
row() {  # label goal digit arguments...
    local label=$1 goal=$2 digit=$3
    shift 3
    local runs=() size bytes
    for size in short long; do
        local end
        bytes=$([ $size = short ] && echo $short || echo $long)
        end=$(printf '%X' $((bytes - 1)))
        local args=("${@//@SIZE@/$size}")
        runs+=("$(traced "$digit" "${args[@]//@END@/$end}")")
    done
    local figures accesses units seconds
    figures=$(awk -v a="${runs[0]}" -v b="${runs[1]}" -v n=$((long - short)) -v boards="$boards" 'BEGIN {
        split(a, x, " "); split(b, y, " ")
        acc = (y[1] - x[1]) / n; units = (y[2] - x[2]) / n / boards
        printf "%.1f %.1f %.1f", acc, units, 131072 * (acc * 1e-6 + units * 500e-9) }')
    read -r accesses units seconds <<<"$figures"
    bench_judge_exact "$accesses" "<=" "$goal"
    printf '%-26s %9s %9s %8s %10s s  %s\n' "$label" "$accesses" "$units" "<= $goal" "$seconds" "$judged"
}

# Goals: uncalibrated, then calibrated (write, write -v, read, read twice).
declare -A goals=([plain]="114 251 137 274" [calibrated]="64 152 88 176")
for profile in plain calibrated; do
    prepare $profile
    read -r write verified read twice <<<"${goals[$profile]}"
    echo "$([ $profile = plain ] && echo "a board never calibrated" || echo "a board -a found to keep its high word"):"
    boards=1
    row "  write" "$write" 3 "$tmp/@SIZE@.bin"
    row "  write -v" "$verified" 3 "$tmp/@SIZE@.bin" -v
    row "  read (-r)" "$read" 3 -r "$tmp/out.bin" 0 @END@
    row "  read twice (-r -v)" "$twice" 3 -r "$tmp/out.bin" 0 @END@ -v
    boards=2  # the settle waits of both boards are in one trace
    row "  pair (-p), LPT1" "$write" 3 "$tmp/pair_@SIZE@.bin" -p
    row "  pair (-p), LPT2" "$write" 2 "$tmp/pair_@SIZE@.bin" -p
    row "  pair -v, LPT1" "$verified" 3 "$tmp/pair_@SIZE@.bin" -p -v
    row "  pair -v, LPT2" "$verified" 2 "$tmp/pair_@SIZE@.bin" -p -v
done
bench_exit port_accesses
