#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# `romux -r` on the simulated board.
# The port accesses, counted from the trace: a read of N bytes must cost the
# protocol's 178 a byte and nothing more, so two reads of different lengths
# differ by exactly 178 for each byte between them (356 with -v); what is
# the same in both is the one sequence at the end of a run that leaves the
# shift chain holding the last address read with its own byte.
# The time: a 128 KB read against a 128 KB load with verify, as whole
# processes, each round in a new random order; min / median / max of each,
# and the ratio taken round by round. ROMUX_BENCH_CPU pins it (bench_lib.bash).
set -eu
export LC_ALL=C
here=$(cd "$(dirname "$0")" && pwd)
source "$here/bench_lib.bash"
BUILD=${BUILD:-build}
romux="$BUILD/romux"
runs=${RUNS:-15}
[ -x "$romux" ] || { echo "sim_read: $romux not built"; exit 0; }

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
head -c 131072 /dev/urandom >"$tmp/fw.bin"
export XDG_STATE_HOME="$tmp/state" ROMUX_DELAY_NS=0 ROMUX_LPT3=none \
       ROMUX_LPT1="sim:$tmp/board.ram" ROMUX_LPT2="sim:$tmp/odd.ram"
"$romux" "$tmp/fw.bin" >/dev/null || { echo "sim_read: the load that fills the board failed"; exit 1; }

# Port accesses (register writes and reads, no settle delays) of one run on
# the port whose registers begin with that digit (3 for LPT1 at 378h, 2 for
# LPT2 at 278h).
accesses() {  # digit, arguments
    local digit=$1
    shift
    rm -f "$tmp/trace"
    ROMUX_TRACE="$tmp/trace" "$romux" "$@" >/dev/null 2>&1 || { echo "sim_read: $* failed" >&2; exit 1; }
    grep -c -E "^(out|in) $digit" "$tmp/trace"
}

status=0
short=4096
long=16384
# Board addresses short and long bytes long on the port of digit, each byte
# read once (or twice with -v).
count() {  # label, digit, goal, options
    local label=$1 digit=$2 goal=$3
    shift 3
    local a b per_byte rest fixed verdict
    a=$(accesses "$digit" -r "$tmp/out.bin" 0 "$(printf '%X' $((short - 1)))" "$@")
    b=$(accesses "$digit" -r "$tmp/out.bin" 0 "$(printf '%X' $((long - 1)))" "$@")
    per_byte=$(( (b - a) / (long - short) ))
    rest=$(( (b - a) % (long - short) ))
    fixed=$(( a - per_byte * short ))
    verdict=$([ "$per_byte" = "$goal" ] && [ "$rest" = 0 ] && echo met || echo "NOT MET")
    [ "$verdict" = met ] || status=1
    printf '%-14s %5d bytes: %8d port accesses; %5d bytes: %8d\n' "$label" "$short" "$a" "$long" "$b"
    printf '%-14s per byte: %d%s (goal: %d) %s; once a run: %d\n' "" "$per_byte" \
        "$([ "$rest" = 0 ] || echo " and $rest over")" "$goal" "$verdict" "$fixed"
}
count "-r" 3 178
count "-r -v" 3 356 -v
count "-r -p, LPT1" 3 178 -p
count "-r -p, LPT2" 2 178 -p

where=$(bench_pin)
read_ns=()
load_ns=()
ratios=()
for _ in $(seq "$runs"); do
    for side in $(bench_shuffled read load); do
        if [ "$side" = read ]; then
            read_ns+=("$(bench_elapsed_ns "$romux" -r "$tmp/out.bin" 0 1FFFF)")
        else
            load_ns+=("$(bench_elapsed_ns "$romux" "$tmp/fw.bin" -v)")
        fi
    done
    ratios+=("$(awk -v r="${read_ns[-1]}" -v l="${load_ns[-1]}" 'BEGIN { printf "%.4f", r / l }')")
done
cmp -s "$tmp/out.bin" "$tmp/fw.bin" || { echo "sim_read: the read is not what the load wrote"; exit 1; }

read -r _ ratio _ <<<"$(bench_spread "${ratios[@]}")"
echo "128 KB on the simulated board, whole process, $runs rounds in random order, $where"
bench_header
DECIMALS=1 bench_figure "read (-r 0 1FFFF)" "$(bench_spread_ms "${read_ns[@]}")" ms
DECIMALS=1 bench_figure "load with verify" "$(bench_spread_ms "${load_ns[@]}")" ms
DECIMALS=3 bench_figure "read / load, round by round" "$(bench_spread "${ratios[@]}")" x "at most 1.00" \
    "$(bench_verdict "$ratio" "<=" 1.00)"
# The counts are exact, so a count off the goal fails the bench; a time is
# only told, as a busy machine moves it.
exit $status
